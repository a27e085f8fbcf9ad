'! 38 3 WEND Expected.
while 0
x = 1
