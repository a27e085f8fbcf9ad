'! 39 3 NEXT Expected.
for i = 1 to 0
x = 1
