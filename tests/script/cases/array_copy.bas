' whole-array assignment copies type, dimensions and contents
'= y 7
'= z 1
dim a(3)
a(2) = 7
b = a
a(2) = 1
y = b(2)
z = a(2)
