' literals: escapes, hexadecimal and binary
'= a$ xA
'= h 255
'= b 5
'= f 1500
a$ = "x\x41"
h = &HFF
b = &b101
f = 1.5e3
