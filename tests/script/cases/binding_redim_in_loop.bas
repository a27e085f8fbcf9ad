' an array redimensioned inside a loop: the element reads and writes of the loop body see the
' new storage on every pass
'= total 20
'= last 8
dimi a(2), i, total, last
for i = 1 to 4
  redim a(i + 1)
  a(i) = i * 2
  total = total + a(i)
  last = a(i)
next
