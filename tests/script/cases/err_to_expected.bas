'! 9 2 TO expected
for i = 1 step 2
next
