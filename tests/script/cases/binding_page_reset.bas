' a page reset between events frees the variables the handler had used; the handler finds the
' new page's variables
'# handler Bump
'# handler Bump
'# reset
'# handler Bump
'= n 1
'= m 10
dimi n, m
m = 10
end
sub Bump
  n = n + 1
endsub
