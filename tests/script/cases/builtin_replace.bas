' replace in a variable: overlapping occurrences are counted, the replacement scans on after each
' inserted text, and the variable grows as needed without ever shrinking
a$ = "aaa"
n = replace(a$, "aa", "b")
'= n 2
'= a$ ba
b$ = "ab"
m = replace(b$, "a", "aa")
'= m 1
'= b$ aab
c$ = "x"
k = replace(c$, "", "y")
'= k 0
'= c$ x
u$ = space$(1000)
cnt = replace(u$, " ", "xyz")
'= cnt 1000
lu = len(u$)
'= lu 3000
v$ = "banana"
big = strexpand(v$, 5000)
gone = replace(v$, "a", "")
after = strexpand(v$)
'= big 5001
'= gone 3
'= v$ bnn
'= after 5001
none = replace(v$, "zz", "y")
'= none 0
' repl$ works on a copy and grows its result
'> [a--b--c][abc][abc]
print "[" + repl$("a.b.c", ".", "--") + "][" + repl$("abc", "", "z") + "][" + repl$("abc", "x", "z") + "]"
t$ = repl$(space$(1000), " ", "ab")
lt = len(t$)
'= lt 2000
