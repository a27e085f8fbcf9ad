'! 14 3 Variable Not Found - x 
option(4)
x = 1
