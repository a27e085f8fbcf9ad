'= n 10
'= odd 25
'= k 4
n = 0
odd = 0
while n < 10
  n = n + 1
  if n % 2 = 0 then
    continue
  endif
  odd = odd + n
wend
for k = 1 to 10
  if k = 4 then
    break
  endif
next
