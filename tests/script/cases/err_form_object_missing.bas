'! 23 2 Form Object Not Found - #nosuch 
x = #nosuch
