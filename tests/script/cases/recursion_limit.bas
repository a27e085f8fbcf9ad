' calls nest 24 deep from the page level; the 25th fails
'! 12 12 too many nested GOSUBs
'= depth 24
depth = 0
call down(24)
depth = 0
call down(25)
end
sub down(n)
  depth = depth + 1
  if n > 1 then
    call down(n - 1)
  endif
endsub
