# korvalix.dat: one line, the installation directory, CR LF. Written beside
# and renamed into place, like every file the build makes.
string(ASCII 13 cr)
string(ASCII 10 lf)
file(WRITE ${OUT}.tmp "C:\\KORVALIX${cr}${lf}")
file(RENAME ${OUT}.tmp ${OUT})
