'= a 12
'= b 1
'= c 2.5
'= d 8
'= e 2
dimi a, b, d, e
a = 10
a += 4
a -= 2
b = 1
b++
b--
c = 5.0
c /= 2
d = 2
d ^= 3
e = 17
e %= 5
