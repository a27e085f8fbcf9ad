' print items, separators and padding
'> a       b
'> 3
'>- x       12
print "a"; "b"
print 1 + 2
print "x"; 
print 12,
