'= r 6765
r = fib(20)
end
functioni fib(n)
  if n < 2 then
    fib = n
  else
    fib = fib(n - 1) + fib(n - 2)
  endif
endfunction
