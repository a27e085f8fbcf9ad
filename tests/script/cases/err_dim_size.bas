'! 21 2 Dim size error
dim a(0)
