'! 19 2 ',' Expected 
call f(1 2)
end
sub f(a, b)
endsub
