' a string in a numeric context
'! 60 4 Numeric Variable Expected.
y = 1
x = "5"
