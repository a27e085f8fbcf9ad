'! 95 2 String Vars/Func should end with $.
x$ = f(1)
end
functions f(a)
endfunction
