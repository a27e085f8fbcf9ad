'! 29 3 String Variable Expected
a = 1
x = concat(a, "x")
