'! 37 2 Unsupported Function.
dimo x
