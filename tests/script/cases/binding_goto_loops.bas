' goto out of a loop body and back to the loop head, three times: each pass runs the same
' statements under a new loop entry
'= n 3330
'= k 3
dimi i, n, k
!again
for i = 1 to 3
  n = n + i
  if i = 2 then
    goto !skip
  endif
next
!skip
k = k + 1
n = n * 10
if k < 3 then
  goto !again
endif
