'! 55 5 ENDSUB/ENDFUNCTION expected
'# handler h
x = 1
sub h
x = 2
