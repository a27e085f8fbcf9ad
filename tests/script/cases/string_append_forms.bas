' appends to a string variable give what the general evaluation gives
'= a$ ab1x2.5      2.50
'= b$ xyxy
'= c 1
'= d$ q5
'= e 0
a$ = "a"
a$ = a$ + "b" + 1 + "x" + 2.5 + (2.5)
b$ = "xy"
b$ = b$ + b$
c$ = "m"
c = c$ + "n" = "mn"
d$ = "q"
len5 = 5
d$ = d$ + len5
e = 0
