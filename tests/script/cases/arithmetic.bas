' integer and float arithmetic in their contexts
'= a 3
'= b 3.5
'= c 3
'= d -1
'= e 1
'= f 2
'= g 9
'= h 512
'= k 2
'= m 8
'= n 1
dimi a, c, d, e, f, g, h
a = 7 / 2
b = 7.0 / 2
c = 7 \ 2.0
d = -7 % 3
e = 2 ^ 0
f = 2 ^ -1
g = 3 ^ 2
h = 2 ^ 3 ^ 2
k = 1.5 ^ 2
m = 2 ^ 2.5
n = 1 + 2 * 3 - 6
