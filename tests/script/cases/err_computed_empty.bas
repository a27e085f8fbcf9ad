'! 74 2 Functions Should be assigned
call {""}
