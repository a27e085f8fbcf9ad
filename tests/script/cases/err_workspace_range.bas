'! 25 2 Workspace Out of range 
x = @z.name
