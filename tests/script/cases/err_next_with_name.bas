' no variable name follows next
'! 3 4 unknown identifier
for i = 1 to 2
next i
