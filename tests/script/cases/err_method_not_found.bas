'! 41 2 Method not Found.
a.b = 1
