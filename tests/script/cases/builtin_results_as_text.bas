' builtin results inside string expressions: integers as "%.0d" (0 gives nothing)
'= a$ v|1024
'= c$ n2.5      2.507
b$ = "q"
a$ = "v" + getvartype(nosuch) + "|" + ubound(b$)
c$ = "n" + 2.5 + (2.5) + (7)
