'! 37 2 Unsupported Function.
functiono f(x)
endfunction
