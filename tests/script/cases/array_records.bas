' arrays of each kind: whole-array copies are independent of their source in both directions,
' an array passed to a sub is the caller's own (a redim inside resizes the caller's array), a
' split replaces an array, and the page reset frees them all before the body runs again, except
' a "~" array, which keeps its storage
'# reset
'= fc 2.5
'= fa 1.5
'= sc$ copy
'= sa$ grown past its first length of ten characters
'= ic 3
'= n 6
'= v 42
'= w 7
'= parts 3
'= p$ b
'= same 9
'= fn 4
'= kept 2
dimf f(3)
f(1) = 1.5
g = f
g(1) = 2.5
fc = g(1)
fa = f(1)
dim s$(2, 10)
s$(0) = "first"
t$ = s$
t$(0) = "copy"
s$(0) = "grown past its first length of ten characters"
sc$ = t$(0)
sa$ = s$(0)
dimi a(4)
a(3) = 3
call grow(a)
n = ubound(a)
v = a(5)
ic = 3
b = a
redim a(2)
w = b(5) - 35
parts = split(s$, "a,b,c", ",")
p$ = s$(1)
b = b
same = b(5) - 33
fn = resize(g)
if getvartype(~q) <> 2 then
  dimi ~q(2)
endif
~q(1) = ~q(1) + 1
kept = ~q(1)
end
sub grow(x)
  redim x(7)
  x(5) = 42
endsub
function resize(y)
  redim y(5)
  resize = ubound(y)
endfunction
