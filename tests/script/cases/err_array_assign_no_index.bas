'! 63 3 ( Expected for Array Variable.
dim a(3)
a = 5
