'! 37 2 Unsupported Function.
cls
