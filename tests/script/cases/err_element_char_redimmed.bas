' a function called for the value redimensions the string array: the character is not written
' into the freed element
'! 20 6 Array/String bounds overflow
dim s$(3, 10)
s$(1) = "abc"
s$(1, 1) = shrink$()
end
function shrink$()
  redim s$(1)
  shrink$ = "x"
endfunction
