' strings meeting numbers
'= a$ n=5
'= b$ v      1.50
'= c$ 4
'= d$ 12
'= x 2
v = 3.7
a$ = "n=" + 5
b$ = "v" + (1.5)
c$ = "" + v
d$ = 1 + 2
x = 2 + "5"
