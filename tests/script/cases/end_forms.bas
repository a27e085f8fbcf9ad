' two-word end forms and end followed by another statement
'> a
'> b
call s
if 1 then
  print "b"
end if
end
sub s
  print "a"
end sub
