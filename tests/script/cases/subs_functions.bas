' subs, functions with typed results, by-reference strings
'> hello world
'= r 42
'= s$ abc!
'= t 7
'= q 9
r = twice(21)
s$ = "abc"
call shout(s$)
t = addi(3, 4)
q = sq(3)
call greet("hello" + " world")
end
sub greet(m$)
  print m$
endsub
function twice(x)
  twice = x * 2
endfunction
sub shout(a$)
  a$ = a$ + "!"
end sub
functioni addi(a, b)
  addi = a + b
endfunction
functionf sq(v)
  sq = v * v
end function
