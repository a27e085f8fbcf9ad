'! 44 2 Infinite Loop Detected.
for i = 1 to 5 step 0
next
