'! 8 2 THEN expected
if 1 print 2
endif
