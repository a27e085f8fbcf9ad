' block if with elseif, else and two-word end if
'> two
'> else
'> nested
a$ = "x"
n = 5
if n = 1 then
  print "one"
elseif n = 5 then
  print "two"
else
  print "other"
endif
if n < 0 then
  print "neg"
else
  print "else"
end if
if a$ = "x" and n > 3 then
  if n >= 5 then
    print "nested"
  endif
endif
