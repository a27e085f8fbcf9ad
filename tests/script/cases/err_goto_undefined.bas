'! 7 2 undefined label
goto !nowhere
