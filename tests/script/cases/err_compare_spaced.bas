' a two-character operator needs its characters together
'! 3 4 unknown identifier
a = 1 : b = 2
if a < = b then
endif
