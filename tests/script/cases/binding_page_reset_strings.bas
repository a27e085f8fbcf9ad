' a page reset between events frees the string the handler had read; the handler finds the new
' page's string
'# handler Bump
'# handler Bump
'# reset
'# handler Bump
'= n 1
'= c$ xyz
dim n
c$ = "xyz"
end
sub Bump
  n = n + len(c$ + "") - 2
endsub
