' an element outside its string array on the third pass of a resolved loop: the error on its own
' line, after the passes before it ran
'! 20 8 Array/String bounds overflow
'= w$ -a-b
dim w$, u$, t$(3, 5)
t$(1) = "a" : t$(2) = "b"
for i = 1 to 3
  u$ = w$ + "-" + t$(i)
  w$ = u$
next
