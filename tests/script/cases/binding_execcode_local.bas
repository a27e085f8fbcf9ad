' execcode declaring a local that hides a page variable: the loop body's reference, bound to the
' page variable on the first pass, finds the local on the second
'= seen 17
'= x 1
x = 1
seen = 0
call s
end
sub s
  for i = 1 to 2
    seen = seen * 10 + x
    iff i = 1 then execcode("dim x : x = 7")
  next
endsub
