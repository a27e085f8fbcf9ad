'! 14 2 Variable Not Found - nosuch 
y = nosuch + 1
