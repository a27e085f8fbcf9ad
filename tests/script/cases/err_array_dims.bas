'! 83 3 Array Dims Do not Match.
dim a(3, 4)
x = a(1)
