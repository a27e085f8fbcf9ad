' print formats numbers with no decimals and pads with ;
'> 4       x
'> 1
print 3.7; "x"
print 1
