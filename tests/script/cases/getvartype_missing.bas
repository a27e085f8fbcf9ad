'= t 0
'= u 5
s$ = "x"
t = getvartype(nosuch)
u = getvartype(s$)
