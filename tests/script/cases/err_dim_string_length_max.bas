' a string whose length leaves no room for its terminator is too large, not an overflow
'! 69 4 Memory Not available for DIM.
dim a$(10)
dim s$(2147483647)
