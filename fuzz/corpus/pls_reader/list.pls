[playlist]
File1=http://radio.example/live
Title1=Mr. Jones
Length1=-1
File2=ftp://host/a.mp3
NumberOfEntries=2
Version=2
