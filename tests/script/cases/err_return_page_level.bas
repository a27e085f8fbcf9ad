'! 13 4 RETURN without GOSUB
return
sub a
endsub
