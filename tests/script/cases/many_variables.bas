' a page with many distinct variables (the table grows; lookups stay short)
'= n 30000
'= v29999 29999
'= v0 0
'= total 449985000
dimi i, total
for i = 0 to 29999
  execcode("v" + i + " = " + i)
next
n = i
total = 0
for i = 0 to 29999
  execcode("total = total + v" + i)
next
