'! 3 2 unknown identifier
x = --1
