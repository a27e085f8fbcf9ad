' string references bound on a first pass: a redim of the string array inside the loop, a local
' string created by execcode that hides the page's, and each recursive call's own local
'= total 10
'= seen 34
'= s$ c(b(a()a)b)c
dim t$(1), x$
x$ = "a"
seen = 0
total = 0
for i = 1 to 4
  redim t$(i + 1)
  t$(i) = left$("abcd", i)
  total = total + len(t$(i))
next
call s
s$ = spell$(3)
end
sub s
  for i = 1 to 2
    seen = seen * 10 + len(x$ + "bb")
    iff i = 1 then execcode("dim x$ : x$ = \"xx\"")
  next
endsub
function spell$(k)
  dim own$, rest$
  own$ = chr$(96 + k)
  iff k > 1 then rest$ = spell$(k - 1)
  spell$ = own$ + "(" + rest$ + ")" + own$
endfunction
