' a character written past the text needs room for the end of the string
'! 20 7 Array/String bounds overflow
'= s$ ab x
dim s$(5)
s$ = "ab"
s$(3) = "x"
s$(5) = "y"
