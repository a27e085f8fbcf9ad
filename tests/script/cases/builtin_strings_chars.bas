' lengths and characters
'> 3
'> 0
'> 65
'> 0
'> -56
'> 1
print len("abc")
print len("")
print asc("A")
print asc("")
print asc(chr$(200))
print len(chr$(200))
'> [A][A][][   ][ ][ ][]
print "[" + chr$(65) + "][" + chr$(321) + "][" + chr$(0) + "][" + space$(3) + "][" + space$(-1) + "][" + space$(5000) + "][" + space$(0) + "]"
'> 1000
print len(space$(1000))
