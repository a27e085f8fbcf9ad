'! 20 4 Array/String bounds overflow
dim a(3, 4)
x = a(1, 1)
x = a(3, 0)
