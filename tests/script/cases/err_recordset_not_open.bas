'! 43 2 RecordSet Not Open.
x = @a.name
