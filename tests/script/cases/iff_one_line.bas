'= a 1
'= b 0
a = 0 : b = 0
iff 1 then a = 1
iff 0 then b = 1
