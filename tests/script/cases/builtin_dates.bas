' dates: months and years keep the day inside the new month, differences by unit, checks
'> 20240229
'> 20250228
'> 20240201
'> 20231231
'> 20240430
'> 20240131
print dateadd(20240131, 1, 1)
print dateadd(20240229, 1, 2)
print dateadd(20240131, 1)
print dateadd(20240101, -1, 0)
print dateadd(20240331, 1, 1)
print dateadd(20240131, 1, 7)
'> 2
'> 1
'> 1
'> 0
print datediff(20240228, 20240301)
print datediff(20231215, 20240115, 1)
print datediff(20231231, 20240101, 2)
print datediff(20231231, 20240101, 5)
'> 1
'> 0
'> 0
'> 1
print chkdate(20240229)
print chkdate(20230229)
print chkdate(2024022)
print dayofweek(20240101)
d = date()
t = time()
valid = chkdate(d)
timeok = t >= 0 and t < 240000
slept = sleep(1)
ticks = getticks()
'= valid 1
'= timeok 1
'= slept 1
