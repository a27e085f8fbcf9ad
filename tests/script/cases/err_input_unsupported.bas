'! 100 2 Unsupported In This Version 
a$ = input$(1)
