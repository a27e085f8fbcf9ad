' a stored script scrambled with the runtime key
'# scrambled
'> scrambled ok
if 1 = 1 then
  print "scrambled ok"
endif
