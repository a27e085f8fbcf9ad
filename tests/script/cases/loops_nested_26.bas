' 26 nested loops are allowed
'= n 1
n = 0
for a = 1 to 1 : for b = 1 to 1 : for c = 1 to 1 : for d = 1 to 1 : for e = 1 to 1
for f = 1 to 1 : for g = 1 to 1 : for h = 1 to 1 : for i = 1 to 1 : for j = 1 to 1
for k = 1 to 1 : for l = 1 to 1 : for m = 1 to 1 : for o = 1 to 1 : for p = 1 to 1
for q = 1 to 1 : for r = 1 to 1 : for s = 1 to 1 : for t = 1 to 1 : for u = 1 to 1
for v = 1 to 1 : for w = 1 to 1 : for x = 1 to 1 : for y = 1 to 1 : for z = 1 to 1
while n = 0
n = n + 1
wend
next : next : next : next : next : next : next : next : next : next
next : next : next : next : next : next : next : next : next : next
next : next : next : next : next
