' strexpand: the capacity of a string, cutting to n characters, enlarging array elements
s$ = "hello"
cut = strexpand(s$, 3)
cap = strexpand(s$)
neg = strexpand(s$, -1)
'= cut 4
'= cap 4
'= neg 0
h$ = s$
'= h$ hel
s$ = "longer text"
'= s$ longer text
dims a$(3)
grown = strexpand(a$, 2000)
zero = strexpand(a$, 0)
'= grown 2001
'= zero 0
ua = ubound(a$, 1)
'= ua 2000
