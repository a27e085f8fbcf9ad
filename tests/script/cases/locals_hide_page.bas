' dim inside a sub makes a local that hides the page variable
'= i 5
'= seen 1
i = 5
seen = 0
call work
end
sub work
  dim i
  i = 99
  seen = 1
endsub
