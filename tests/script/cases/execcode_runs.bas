' execcode runs code text at the current frame
'> from code 3
x = 1
execcode("x = x + 2 : print \"from code \", x")
