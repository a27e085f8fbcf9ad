' builtins whose overlays or synchronisation are not built yet answer "Unsupported Function."
'! 37 4 Unsupported Function.
x = 1
n = jstate()
