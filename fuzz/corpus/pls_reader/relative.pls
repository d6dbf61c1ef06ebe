[playlist]
NumberOfEntries=4
File1=first.pls
File2=sub\song.mp3
File4=https://x/y.ogg
Title4=
Length4=245
File3=/etc/hostname
