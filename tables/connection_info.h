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
// than four values leaves the rest as they were.
void loadConnectionInfoTbl(CString filename);

// The plain text of a scrambled password (at most its first 255 characters).
CString decryptPass(CString scrambled);
// The scrambled form decryptPass reads back (for the tool that writes the file).
CString encryptPass(CString plain);
