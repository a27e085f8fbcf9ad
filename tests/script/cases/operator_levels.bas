' every operator level in one expression: read token by token (strings, builtins, execcode) and resolved
'= a 1
'= b 0
'= c 514
'= d$ abc6
'= e 1
'= f 1
'= g 1
'= h 1
a = len("ab") + 2 * 3 ^ 2 ^ 1 = 20 and 1 < 2
b = len("a") - 1 or 0 > 1
c = 2 ^ 3 ^ 2 + len("") + 2
d$ = "abc" + (3 * 2)
e = "b" > "a" and "a" + "b" = "ab"
execcode("f = 7 - 2 - 1 = 4 and 8 / 2 / 2 = 2")
g = 7 - 2 - 1 = 4 and 8 / 2 / 2 = 2
execcode("h = (1 + 1) * (3 - 2) ^ 5 <> 3 + 1 * (2 >= 2)")
