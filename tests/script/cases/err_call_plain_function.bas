'! 74 2 Functions Should be assigned
call f(1)
end
function f(x)
  f = x
endfunction
