' "~" variables survive a page reset; page variables do not
'# reset
'= ~count 2
'= plain 1
~count = ~count + 1
plain = plain + 1
