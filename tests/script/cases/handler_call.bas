' handlers called from outside with and without arguments
'# handler Save(7)
'# handler Check
'> save 7
'> check
x = 0
end
sub Save(n)
  print "save ", n
endsub
sub Check
  print "check"
endsub
