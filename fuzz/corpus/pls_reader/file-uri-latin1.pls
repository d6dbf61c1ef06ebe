[playlist]
File1=file:///tmp/a%20b.mp3
Title1=Jürgen
File2=file://localhost/x/%FC.mp3
NumberOfEntries=2
; für
