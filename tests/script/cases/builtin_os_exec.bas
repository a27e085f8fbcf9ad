' os_exec: waiting runs report the command's exit status; a run that does not wait reports 0;
' a text after the command is a list of arguments
r1 = os_exec("exit 3", -1, 0, st1)
r2 = os_exec("true", -1, 0, st2)
r3 = os_exec("kill -9 $$", -1, 0, st3)
r4 = os_exec("exit 5", 0, 0, st4)
r5 = os_exec("exit 4", -1)
r6 = os_exec("exit", "6", -1, 0, st6)
r7 = os_exec("exit" + " 2", "", -1, 0, st7)
'= r1 1
'= st1 3
'= r2 1
'= st2 0
'= r3 1
'= st3 137
'= r4 1
'= st4 0
'= r5 1
'= r6 1
'= st6 6
'= st7 2
