'! 48 2 IF Mismatch
endif
