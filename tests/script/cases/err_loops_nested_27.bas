'! 10 8 too many nested FOR loops
for a = 1 to 1 : for b = 1 to 1 : for c = 1 to 1 : for d = 1 to 1 : for e = 1 to 1
for f = 1 to 1 : for g = 1 to 1 : for h = 1 to 1 : for i = 1 to 1 : for j = 1 to 1
for k = 1 to 1 : for l = 1 to 1 : for m = 1 to 1 : for o = 1 to 1 : for p = 1 to 1
for q = 1 to 1 : for r = 1 to 1 : for s = 1 to 1 : for t = 1 to 1 : for u = 1 to 1
for v = 1 to 1 : for w = 1 to 1 : for x = 1 to 1 : for y = 1 to 1 : for z = 1 to 1
while 1
while 1
wend
wend
