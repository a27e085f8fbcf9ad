'! 60 2 Numeric Variable Expected.
dimi a$
