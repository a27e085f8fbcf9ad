' a scalar redimensioned into an array after its name was read as a number
'! 16 5 ( Expected
dimi x, y, i
for i = 1 to 2
  y = x + 1
  redim x(3)
next
