' builtins with a fixed answer on this platform, and the database message text
p = ping("example.org", 3)
w = powerfunc("x", 1)
s$ = powerenum$("keep" + "me")
l = msglistener("me")
m = sendmessage("you", "hi")
k = setformres(5, 5000)
t = windowontop()
'= p 0
'= w 0
'= s$ keepme
'= l 0
'= m 0
'= k 1
'= t 0
e$ = db_error$()
'= e$
