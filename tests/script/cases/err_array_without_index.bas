'! 16 3 ( Expected
dim a(3)
x = a + 1
