# Installation settings of this data folder, read at start-up by the desktop
# program and by vqrun, vqremit and vqconntable. One "Key: value" a line;
# lines beginning with "#" or "//" are comments. Remove the "#" to change a
# setting from its default (shown).
#
# ODBC driver of server databases: a name registered with unixODBC or the
# path of a driver library (psqlODBC: /usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so).
# OdbcDriver: FreeTDS
#
# Login of the practice-management database.
# PracticeDbLogin: Report
#
# Shift that unscrambles the password of connectionTable.ctl (vqconntable
# uses the same one).
# ConnectionPasswordShift: 253
#
# Serial device of the modem.
# ModemDevice: /dev/ttyS0
# The modem's init string, sent before each dial (empty: none).
# ModemInit: ATZ
#
# ERA conversion: the remittance sender (ISA06, nine characters) whose
# transaction sets of one group stay in one part; none by default.
# RemitExemptSender: 123456789
#
# ERA conversion: claim numbers, separated by ";", whose blanks become "-"
# rather than "_" when REMITCHARTREPLACE is YES; none by default.
# RemitHyphenBillNumbers: AB 12 3; XY 9 8
