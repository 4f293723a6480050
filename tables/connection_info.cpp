#include "tables/connection_info.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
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

// Ports are 1 to 65535.
constexpr long kMaxPort = 65535;

bool allDigits(const CString& text) {
    if (text.IsEmpty()) return false;
    for (char c : text.view())
        if (c < '0' || c > '9') return false;
    return true;
}

bool isPort(const CString& text) {
    if (!allDigits(text) || text.GetLength() > 5) return false;
    long n = std::strtol(text.c_str(), nullptr, 10);
    return n >= 1 && n <= kMaxPort;
}

// The text after the first "," of a data source line when it is written as
// a number, the port: "host,1433" gives "1433"; "" when it is none.
CString portPart(const CString& line) {
    int comma = line.Find(',');
    if (comma < 0) return "";
    CString rest = line.Mid(comma + 1);
    int next = rest.Find(',');
    CString port = next >= 0 ? rest.Left(next) : rest;
    stripSpace(port);
    return allDigits(port) ? port : CString();
}

// The section's values, read into v under the rules of loadConnectionInfoTbl.
// A data source whose port is a number out of range is read without it, and
// the port goes into badPort.
void readSection(std::istream& in, SQLConnectionInfoValues& v, CString* badPort = nullptr) {
    bool notFound = readStartTag(in, kStartTag);
    CString line;
    int n = 0;
    while (n < 4 && readFileWithTagNoUpper(in, notFound, kEndTag, line)) {
        // Only the text before the first "," counts, except that a data
        // source written "host,port" keeps its port.
        int comma = line.Find(',');
        CString value = comma >= 0 ? line.Left(comma) : line;
        stripSpace(value);
        if (value.IsEmpty()) continue;
        if (n == 0) {
            CString port = portPart(line);
            if (isPort(port)) value += "," + port;
            else if (!port.IsEmpty() && badPort) *badPort = port;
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
    CString badPort;
    readSection(in, stSQLConnectionInfoValues, &badPort);
    if (!badPort.IsEmpty())
        outputSystemError("Connection table " + filename + ": the port " + badPort + " of data source " +
                          stSQLConnectionInfoValues.dataSource +
                          " is not a port (1 to 65535); the data source is used without it");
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

bool saveConnectionInfoTbl(CString filename, const SQLConnectionInfoValues& v, std::string* why) {
    if (!connectionInfoCarried(v, why)) return false;
    std::string error;
    if (!vq::writeFileAtomic(filename.str(), connectionInfoText(v).view(), 0600, &error)) {
        if (why) *why = error;
        return false;
    }
    return true;
}

bool connectionInfoCarried(const SQLConnectionInfoValues& v, std::string* why) {
    auto fail = [&](const std::string& reason) {
        if (why) *why = reason;
        return false;
    };
    const bool trusted = isTrustedUser(v.userID);
    if (v.dataSource.IsEmpty() || v.database.IsEmpty() || v.userID.IsEmpty())
        return fail("the data source, the database and the user id must not be empty");
    if (!trusted && v.password.IsEmpty()) return fail("the file cannot hold an empty password");
    if (v.password.GetLength() > kMaxPasswordLength) return fail("the password is longer than 255 characters");
    if (CString port = portPart(v.dataSource); !port.IsEmpty() && !isPort(port))
        return fail(("the port " + port + " of the data source is not a port (1 to 65535)").str());
    // What the file would hold must read back as the same values.
    CString text = connectionInfoText(v);
    std::istringstream back(text.str());
    SQLConnectionInfoValues read;
    readSection(back, read);
    if (read.dataSource != v.dataSource) return fail("the data source cannot be written to the file as it is");
    if (read.database != v.database) return fail("the database name cannot be written to the file as it is");
    if (read.userID != v.userID) return fail("the user id cannot be written to the file as it is");
    if (!trusted && read.password != v.password)
        return fail("the password holds characters the file cannot carry (control characters, or ones its "
                    "scrambled form turns into \",\", \"//\" or blanks at its ends)");
    return true;
}
