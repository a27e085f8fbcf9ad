'! 1 2 unbalanced parentheses
x = (1 + 2
