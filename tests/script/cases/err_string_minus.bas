'! 88 2 Unknown String Operator.
a$ = "a" - "b"
