' character assignment on strings and string arrays
'= s$ aXc
'= e$ hYllo
s$ = "abc"
s$(1) = "X"
dim t$(2, 10)
t$(0) = "hello"
t$(0, 1) = "Y"
e$ = t$(0)
