' option switches the default type; dim with sizes is an integer array
'= a 1
'= b 2
'= r 2
'= c 4
r = option(1)
x = 7 / 2
a = getvartype(x)
dim n(10)
b = getvartype(n)
r = option(2)
dimf f(10)
c = getvartype(f)
