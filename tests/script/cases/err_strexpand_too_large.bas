' a size the interpreter cannot hold is error 69
'! 69 4 Memory Not available for DIM.
s$ = "x"
n = strexpand(s$, 2147483647)
