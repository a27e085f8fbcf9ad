'! 3 2 unknown identifier
x =
y = 1
