'! 18 3 Variable Redeclaration
dim x
dim x
