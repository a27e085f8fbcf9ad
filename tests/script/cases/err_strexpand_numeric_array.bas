' strexpand takes strings and string arrays only
'! 15 4 String Expected
dimi a(3)
n = strexpand(a, 5)
