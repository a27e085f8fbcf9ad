'! 58 3 Array Expected.
x = 1
y = x(1)
