'! 6 4 duplicate label
!top
x = 1
!TOP
