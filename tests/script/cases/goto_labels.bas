'= n 3
n = 0
!again
n = n + 1
iff n < 3 then goto !again
