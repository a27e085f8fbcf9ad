' the same program run from its stored two-byte-code form
'# stored
'> 6
'= t$ ab
total = 0
for i = 1 to 3
  total = total + i
next
print total
t$ = "a" + "b"
