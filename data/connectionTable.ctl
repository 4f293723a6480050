// Where the configuration database is: data source, database, user id and
// scrambled password, one value a line (only the text before a "," counts;
// a data source "host,port" keeps its port). Write it with build/bin/vqconntable,
// which asks for the password and scrambles it.
// The data source "SQLITE" names the embedded database: the database is then
// a file in this folder, created with the demo practice on first use from
// configSeed.ctl. Any other data source is a server reached through ODBC.
<START_CONNECTIONINFO_TBL>
SQLITE
VarnoquisteConfig.db
demo
ghpr
<END_CONNECTIONINFO_TBL>
