' functions with string parameters and string results called from resolved expressions: values
' passed by value, a bare name by reference, recursion with its own parameter, and the same
' results as the token path (execcode) gives
'= total 55
'= all$ daa,aba,hba,eca,bda,
'= a$ x!
'= b$ x!
'= c$ x!
'= r$ dcba
'= same 5
dim w$(5, 8)
total = 0
same = 0
for i = 0 to 4
  w$(i) = word$(i * 7 + 3)
  total = total + score(w$(i) + "")
  execcode("m = score(w$(i) + \"\")")
  iff m = score(w$(i) + "") then same = same + 1
  all$ = all$ + w$(i) + ","
next
a$ = "x"
b$ = bump$(a$ + "")
c$ = bump$(a$)
r$ = rev$("abcd" + "")
end
function word$(k)
  word$ = chr$(97 + k % 10) + chr$(97 + (k \ 10) % 10) + chr$(97 + (k \ 100) % 10)
endfunction
function score(s$)
  score = len(s$) * 3 + asc(s$) % 5
endfunction
function bump$(t$)
  t$ = t$ + "!"
  bump$ = t$
endfunction
function rev$(t$)
  if len(t$) <= 1 then
    rev$ = t$
  else
    rev$ = rev$(mid$(t$, 1, 99)) + left$(t$, 1)
  endif
endfunction
