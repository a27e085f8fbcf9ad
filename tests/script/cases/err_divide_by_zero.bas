'! 91 2 Divide By Zero.
x = 5 / 0
