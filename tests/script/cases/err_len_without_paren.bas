'! 16 2 ( Expected
x = len "abc"
