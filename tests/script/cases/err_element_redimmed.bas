' a function called for the value redimensions the string array: the element it names is gone
'! 20 4 Array/String bounds overflow
dim s$(3, 10)
s$(2) = shrink$()
end
function shrink$()
  redim s$(1)
  shrink$ = "x"
endfunction
