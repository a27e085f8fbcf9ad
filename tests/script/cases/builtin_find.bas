' find: first and last match, starts outside the text
'> 0
'> 4
'> -1
'> 2
'> 0
'> -1
'> -1
'> 3
print find("a,b,a", "a")
print find("a,b,a", "a", 0, 1)
print find("abc", "z")
print find("abc", "c", 1)
print find("abc", "a", -3)
print find("abc", "c", 99)
print find("abc", "c", 2147483647, 1)
print find("abc", "", 3)
