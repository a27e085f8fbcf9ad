'! 75 1 Event Handlers should be SUB
'# handler f(1)
x = 1
end
function f(a)
f = a
endfunction
