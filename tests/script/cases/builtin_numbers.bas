' numeric builtins: truncation and rounding, huge values saturate, bit operations, text to number
i1 = int(-2.5)
i2 = int(2.99)
r1 = round(-2.5)
r2 = round(2.5)
r3 = round(0.49)
'= i1 -2
'= i2 2
'> 2147483647
'> -2147483648
print int(1e300)
print int(-1e300)
'= r1 -3
'= r2 3
'= r3 0
'> -4
'> 2
'> 8
'> 14
'> 6
'> -1
'> -2147483648
print shr(-8, 1)
print shl(1, 33)
print andb(12, 10)
print orb(12, 10)
print xorb(12, 10)
print notb(0)
print shl(1, 31)
a1 = abs(-2.25)
s1 = sqrt(16)
p1 = pow(2, 10)
l1 = log10(1000)
e1 = log(1)
t1 = atan(0) + sin(0) + tan(0)
c1 = cos(0)
f1 = atof("2.5e1x")
'= a1 2.25
'= s1 4
'= p1 1024
'= l1 3
'= e1 0
'= t1 0
'= c1 1
'= f1 25
'> 255
'> 5
'> 12
'> -7
'> 2147483647
print atol("&HFF")
print atol("&b101")
print atol("12x")
print atol(" -7")
print atol("99999999999")
r = rand()
ok = r >= 0
'= ok 1
