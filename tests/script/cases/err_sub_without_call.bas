'! 73 2 Syntax Error:Call Missing
hello
end
sub hello
endsub
