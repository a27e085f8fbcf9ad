'! 13 2 RETURN without GOSUB
endsub
