# korvalix.dat: one line, the installation directory, CR LF.
string(ASCII 13 cr)
string(ASCII 10 lf)
file(WRITE ${OUT} "C:\\KORVALIX${cr}${lf}")
