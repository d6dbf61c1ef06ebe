[other]
a=b
[PlayList]
numberofentries=0x3
file01=x
FILE1=http://a/b
file3= http://c/d 
title3=  Blanks  
[playlist]
File2=http://dup
