'! 28 2 syntax error
x = 1 ? 2
