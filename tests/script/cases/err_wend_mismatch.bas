'! 71 2 WHILE/WEND Mismatch
wend
