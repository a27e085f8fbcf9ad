'! 57 2 Sub/Func Param Count Mismatch.
call f(1)
end
sub f(a, b)
endsub
