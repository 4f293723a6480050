// The connection table of the configuration database: section
// CONNECTIONINFO_TBL of "connectionTable.ctl" holds, on four data lines, the
// data source, the database, the user id and the scrambled password.
//
// The password scramble keeps the file's historical format (every code
// shifted by one amount); the amount is the setting
// vq::settings::connectionPasswordShift, shared with the tool that writes
// the file. The plain password lives only in stSQLConnectionInfoValues and
// is never logged.
#pragma once

#include <string>

#include "platform/CString.h"

struct SQLConnectionInfoValues {
    CString dataSource;  // server, or "SQLITE" for the embedded database
    CString database;    // catalog, or the embedded database's file name in the data folder
    CString userID;      // login; "trusted"/"TRUSTED" asks for integrated security
    CString password;    // already unscrambled
};

extern SQLConnectionInfoValues stSQLConnectionInfoValues;

// Fills stSQLConnectionInfoValues from the file. A file that cannot be
// opened is logged and leaves the values as they were; a section with fewer
// than four values leaves the rest as they were. Of each line only the text
// before its first "," counts, except that a data source "host,port" keeps
// its port; a port that is a number outside 1 to 65535 is logged and left
// out (the driver's default port is used). A file that others may read is
// made owner-only, and that is logged.
void loadConnectionInfoTbl(CString filename);

// The text of a connection table holding v (the password scrambled; none
// for a trusted login).
CString connectionInfoText(const SQLConnectionInfoValues& v);
// Writes the connection table, owner read and write only, replacing the
// file as a whole. Refuses (false, the reason in why, nothing written)
// values the file cannot carry so that they read back unchanged: empty
// values, an empty password for a SQL login, characters the line rules
// would cut, or a data source port outside 1 to 65535.
bool saveConnectionInfoTbl(CString filename, const SQLConnectionInfoValues& v, std::string* why = nullptr);
// The refusals of saveConnectionInfoTbl without writing: true when a table
// holding v reads back as v.
bool connectionInfoCarried(const SQLConnectionInfoValues& v, std::string* why = nullptr);

// The plain text of a scrambled password (at most its first 255 characters).
CString decryptPass(CString scrambled);
// The scrambled form decryptPass reads back (for the tool that writes the file).
CString encryptPass(CString plain);
