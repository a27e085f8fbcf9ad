'! 65 2 } Expected.
call {"f"
