'= n 4
'= f 2.5
'= w 9
dimi a(2)
redim a(5)
n = ubound(a)
dimf g(2)
redim g(3)
g(1) = 2.5
f = g(1)
dims s$(2)
redim s$(10)
w = ubound(s$, 0)
