[playlist]
File1=http://example/‹È.mp3
Title1=“ú–{Œê
NumberOfEntries=1
