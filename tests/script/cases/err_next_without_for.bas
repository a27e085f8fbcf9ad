'! 11 3 NEXT without FOR
x = 1
next
