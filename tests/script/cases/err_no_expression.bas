'! 2 2 no expression present
x =