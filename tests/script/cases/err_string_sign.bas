'! 88 2 Unknown String Operator.
a$ = -5
