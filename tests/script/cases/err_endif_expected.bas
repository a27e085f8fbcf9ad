'! 40 3 ENDIF Expected.
if 0 then
x = 1
