'! 85 2 Database Fields are Readonly.
@a = 1
