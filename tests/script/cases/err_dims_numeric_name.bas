'! 95 2 String Vars/Func should end with $.
dims a
