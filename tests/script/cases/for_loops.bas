' for loops: skipped body, negative step, float loop
'= count 3
'= skipped 0
'= total 6
'= f 2
count = 0
skipped = 0
for i = 1 to 0
  skipped = skipped + 1
next
for i = 3 to 1 step -1
  count = count + 1
  total = total + i
next
dimf f
for f = 0.5 to 2 step 0.5
next
f = f - 0.5
