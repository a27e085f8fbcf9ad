'! 57 2 Sub/Func Param Count Mismatch.
call f("a")
end
sub f(a)
endsub
