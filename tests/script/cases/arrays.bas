' arrays: element addressing, string arrays and characters
'= x 7
'= s$ abcdefgh
'= u 5
'= last$ x
'= ch$ x
'= t 6
dim a(3, 4)
a(2, 3) = 7
x = a(2, 3)
dim s$(5)
u = ubound(s$)
s$ = "abcdefgh"
dim t$(10, 20)
t$(9) = "x"
last$ = t$(9)
ch$ = t$(9, 0)
t = getvartype(t$)
