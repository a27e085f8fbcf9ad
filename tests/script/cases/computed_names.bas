' computed names for goto and call
'> in target
'> jumped
t$ = "Target"
call {t$}
goto !{"!done"}
print "not here"
!done
print "jumped"
end
sub Target
  print "in target"
endsub
