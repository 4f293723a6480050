/*
 * Reads and writes the control file section that says how to reach the configuration database.
 * Loading fills one shared record; saving takes a record from the caller and never touches the
 * shared one. Both directions go through readSection, so the line order written by
 * connectionInfoText must stay the order that readSection expects. The password is held plain in
 * memory and shifted byte by byte in the file.
 */
#include "tables/connection_info.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/settings.h"
#include "tables/ctlfile.h"

// Fields for which the file gives no value keep what they held before the load.
SQLConnectionInfoValues stSQLConnectionInfoValues;

namespace {
// The historical limit of the unscrambling buffer.
constexpr int kMaxPasswordLength = 255;
constexpr const char* kStartTag = "<START_CONNECTIONINFO_TBL>";
constexpr const char* kEndTag = "<END_CONNECTIONINFO_TBL>";

// Adds shift to each byte modulo 256, so the length stays the same and two shifts that sum to 256
// cancel out.
CString shifted(const CString& text, int shift) {
    std::string out = text.str();
    for (char& c : out)
        c = static_cast<char>((static_cast<unsigned char>(c) + static_cast<unsigned>(shift)) & 0xFFu);
    return CString(std::move(out));
}

// Tells a port from the label after the comma: "1433" passes, "data source" does not. The number's
// range is not checked.
bool isPort(const CString& text) {
    if (text.IsEmpty() || text.GetLength() > 5) return false;
    for (char c : text.view())
        if (c < '0' || c > '9') return false;
    return true;
}

// The section's values, read into v under the rules of loadConnectionInfoTbl.
void readSection(std::istream& in, SQLConnectionInfoValues& v) {
    bool notFound = readStartTag(in, kStartTag);
    CString line;
    int n = 0;
    while (n < 4 && readFileWithTagNoUpper(in, notFound, kEndTag, line)) {
        // Only the text before the first "," counts, except that a data
        // source written "host,port" keeps its port.
        int comma = line.Find(',');
        CString value = comma >= 0 ? line.Left(comma) : line;
        stripSpace(value);
        // A blank value does not advance n, so the next value would take its slot;
        // saveConnectionInfoTbl therefore refuses empty values.
        if (value.IsEmpty()) continue;
        // "host,1433, data source" gives "host,1433", while "host, data source" gives "host".
        if (n == 0 && comma >= 0) {
            CString rest = line.Mid(comma + 1);
            int next = rest.Find(',');
            CString port = next >= 0 ? rest.Left(next) : rest;
            stripSpace(port);
            if (isPort(port)) value += "," + port;
        }
        switch (n++) {
            case 0: v.dataSource = value; break;
            case 1: v.database = value; break;
            case 2: v.userID = value; break;
            default: v.password = decryptPass(value); break;
        }
    }
}

// Only these two spellings match; "Trusted" counts as an ordinary user id and needs a password.
bool isTrustedUser(const CString& user) { return user == "trusted" || user == "TRUSTED"; }

}  // namespace

CString decryptPass(CString scrambled) {
    return shifted(scrambled.Left(kMaxPasswordLength), vq::settings::connectionPasswordShift());
}

// The complement of decryptPass's shift: were the setting 3, 'd' (100) plus 253 is 353, stored as
// 97, and decryptPass adds 3 to get 100 again.
CString encryptPass(CString plain) {
    return shifted(plain.Left(kMaxPasswordLength), 256 - (vq::settings::connectionPasswordShift() & 0xFF));
}

void loadConnectionInfoTbl(CString filename) {
    std::ifstream in(filename.str(), std::ios::binary);
    if (!in) {
        outputSystemError("Cannot open Connection Info Control File Defintion control file " + filename);
        return;
    }
    // The file holds a password: nobody but its owner may read it.
    struct stat st;
    // The mask picks the group and other bits: 0644 leaves 044 and is tightened, 0600 leaves 0.
    // Either outcome is only reported, and loading continues.
    if (::stat(filename.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        if (::chmod(filename.c_str(), 0600) == 0)
            outputSystemError("Connection table " + filename + " was readable by others (mode " + mode +
                              "); its mode is now owner read and write only");
        else
            outputSystemError("Connection table " + filename + " is readable by others (mode " + mode +
                              ") and its mode cannot be changed");
    }
    readSection(in, stSQLConnectionInfoValues);
}

CString connectionInfoText(const SQLConnectionInfoValues& v) {
    // Every value is followed by "," and its name, so a value of one or two
    // characters makes a line long enough to be read; "host,port" keeps its
    // port through the rule of the data source.
    CString text = "// Varnoquiste - connection of the configuration database (written by vqconntable)\r\n";
    text += CString(kStartTag) + "\r\n";
    text += v.dataSource + ", data source\r\n" + v.database + ", database\r\n" + v.userID + ", user id\r\n";
    // A trusted user's section ends after three values, so the reader never reaches the password
    // slot.
    if (!isTrustedUser(v.userID)) text += encryptPass(v.password) + ", password (scrambled)\r\n";
    text += CString(kEndTag) + "\r\n";
    return text;
}

// On failure returns false and, if why is not null, puts the reason there; the checks all run
// before anything is written.
bool saveConnectionInfoTbl(CString filename, const SQLConnectionInfoValues& v, std::string* why) {
    auto fail = [&](const std::string& reason) {
        if (why) *why = reason;
        return false;
    };
    const bool trusted = isTrustedUser(v.userID);
    if (v.dataSource.IsEmpty() || v.database.IsEmpty() || v.userID.IsEmpty())
        return fail("the data source, the database and the user id must not be empty");
    if (!trusted && v.password.IsEmpty()) return fail("the file cannot hold an empty password");
    if (v.password.GetLength() > kMaxPasswordLength) return fail("the password is longer than 255 characters");
    // What the file would hold must read back as the same values.
    CString text = connectionInfoText(v);
    // Reading the text back catches what the format would alter: a database "a,b" would return as
    // "a" and is refused.
    std::istringstream back(text.str());
    SQLConnectionInfoValues read;
    readSection(back, read);
    if (read.dataSource != v.dataSource) return fail("the data source cannot be written to the file as it is");
    if (read.database != v.database) return fail("the database name cannot be written to the file as it is");
    if (read.userID != v.userID) return fail("the user id cannot be written to the file as it is");
    if (!trusted && read.password != v.password)
        return fail("the password holds characters the file cannot carry (control characters, or ones its "
                    "scrambled form turns into \",\", \"//\" or blanks at its ends)");
    std::string error;
    if (!vq::writeFileAtomic(filename.str(), text.view(), 0600, &error)) return fail(error);
    return true;
}
