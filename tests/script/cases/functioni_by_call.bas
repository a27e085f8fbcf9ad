' call on a functioni runs it and drops the result
'= hits 1
hits = 0
call f(1)
end
functioni f(x)
  hits = hits + x
  f = 5
endfunction
