' format$ and ftoa$: dates, times, hexadecimal and number patterns
'> [Saturday, July 30, 2005][][07/30/2005][30 Jul 2005][February 03, 2005][Fri, Jul 29, 2005]
print "[" + format$("date5", 20050730) + "][" + format$("date0", 20051330) + "][" + format$("date0", 20050730) + "][" + format$("date6", 20050730) + "][" + format$("DATE3", 20050203) + "][" + format$("date4", 20050729) + "]"
'> [09:30:05][ff][   3.142][2.50][-0.50][date9]
print "[" + format$("time", 93005) + "][" + format$("x", 255) + "][" + format$("8.3", 3.14159) + "][" + ftoa$(2.5) + "][" + ftoa$(-0.5) + "][" + format$("date9", 20050730) + "]"
'> [7fffffff][      3.14]
print "[" + format$("x", 1e300) + "][" + format$("%s", 3.14159) + "]"
