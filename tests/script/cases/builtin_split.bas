' split: a piece per delimiter plus one, empty pieces kept; a piece longer than 1024 characters
' is kept whole
n = split(p$, "1;22;;3", ";")
'= n 4
'> [1][22][][3]
print "[" + p$(0) + "][" + p$(1) + "][" + p$(2) + "][" + p$(3) + "]"
one = split(q$, "abc", ";")
'= one 1
empty = split(r$, "", ";")
'= empty 1
nodelim = split(s$, "a;b", "")
'= nodelim 1
long$ = space$(1000) + space$(1000)
two = split(w$, long$ + ";x", ";")
'= two 2
lw = len(w$(0))
'= lw 2000
' the array can be split again and its elements assigned
again = split(p$, "x,y", ",")
'= again 2
p$(1) = "zz"
'> [x][zz]
print "[" + p$(0) + "][" + p$(1) + "]"
