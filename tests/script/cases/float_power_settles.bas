' real powers with huge exponents end at once: the stepwise value settles (fixed, swinging,
' zero or infinite) and the remaining steps are known
'= a 1
'= b 1
'= c inf
'= d 0
'= e 5
'= f -3
'= g -1
'= h 1
'= k inf
'= m -inf
a = 1.1 ^ 1e15
b = -1.1 ^ 1e15
c = 2.5 ^ 1e15
d = 0.5 ^ 1e300
e = 1.9 ^ 3
f = -1.5 ^ 3
g = -1.1 ^ 3
h = -1.1 ^ 4
k = -2.5 ^ 1e15
m = -2.5 ^ 1000000000000001
