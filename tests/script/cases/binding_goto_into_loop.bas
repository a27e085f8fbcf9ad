' goto into the body of a loop that is running, from a branch inside it
'= n 9
'= hits 2
dimi i, n, hits
for i = 1 to 3
  !body
  n = n + i
  if n = 3 then
    hits = hits + 1
    n = n + 1
    goto !body
  endif
  iff n = 6 then hits = hits + 1
next
