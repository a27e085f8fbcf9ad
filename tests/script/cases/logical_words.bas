'= a 1
'= b 0
'= c 1
a = 1 = 1 and 2 = 2
b = 1 = 2 or 3 = 4
c = 0 or 5
