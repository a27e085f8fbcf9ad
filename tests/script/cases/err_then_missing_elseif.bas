'! 8 3 THEN expected
if 0 then
elseif 1
endif
