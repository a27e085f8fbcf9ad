' string expressions, string comparisons and builtin calls give on every pass of a loop what the
' token path gives for the same text (execcode reads it token by token)
'= a$ c-C-cc
'= n 29
'= hits 3
'= same 6
'= w$ abx
dim t$(4, 10)
t$(1) = "a" : t$(2) = "bb" : t$(3) = "c"
for i = 1 to 3
  a$ = t$(i) + "-" + ucase$(t$(i)) + "-" + left$(t$(i) + t$(i), 2)
  execcode("b$ = t$(i) + \"-\" + ucase$(t$(i)) + \"-\" + left$(t$(i) + t$(i), 2)")
  iff a$ = b$ then same = same + 1
  n = n + len(a$) + asc(t$(i)) % 3 + len(mid$("abcdef", i, 2))
  execcode("m = len(a$) + asc(t$(i)) % 3 + len(mid$(\"abcdef\", i, 2))")
  iff m = len(a$) + asc(t$(i)) % 3 + len(mid$("abcdef", i, 2)) then same = same + 1
  if t$(i) < "bc" and t$(i) + "x" <> "ax" or t$(i) >= "c" then
    hits = hits + 1
  endif
  iff t$(i) = "a" then hits = hits + 1
next
w$ = t$(1) + t$(2, 0) + chr$(asc("w") + 1)
