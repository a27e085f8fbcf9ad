'! 7 2 undefined label
call nothere
