' return from inside a for loop in a sub returns normally
'= found 3
'= after 1
found = 0
call search
after = 1
end
sub search
  for i = 1 to 10
    if i = 3 then
      found = i
      return
    endif
  next
  found = -1
endsub
