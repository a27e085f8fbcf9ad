' each call of a recursive function has its own parameter, local and result
'= r 720
'= depth 0
'= s 21
dimi depth
r = fact(6)
s = sum(6)
end
function fact(n)
  dim own
  own = n
  if n <= 1 then
    fact = 1
  else
    fact = n * fact(n - 1)
  endif
  iff own <> n then depth = depth + 1
endfunction
functioni sum(k)
  sum = k
  iff k > 1 then sum = sum + sum(k - 1)
endfunction
