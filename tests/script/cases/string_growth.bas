' strings grow on assignment; ubound follows the capacity
'= before 5
'= after 1032
'= c$ c
dim s$(5)
before = ubound(s$)
s$ = "abcdefgh"
after = ubound(s$)
c$ = s$(2)
