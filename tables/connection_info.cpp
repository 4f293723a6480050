#include "tables/connection_info.h"

#include <fstream>

#include "platform/settings.h"
#include "tables/ctlfile.h"

SQLConnectionInfoValues stSQLConnectionInfoValues;

namespace {
// The historical limit of the unscrambling buffer.
constexpr int kMaxPasswordLength = 255;

CString shifted(const CString& text, int shift) {
    std::string out = text.str();
    for (char& c : out)
        c = static_cast<char>((static_cast<unsigned char>(c) + static_cast<unsigned>(shift)) & 0xFFu);
    return CString(std::move(out));
}
}  // namespace

CString decryptPass(CString scrambled) {
    return shifted(scrambled.Left(kMaxPasswordLength), vq::settings::connectionPasswordShift());
}

CString encryptPass(CString plain) {
    return shifted(plain.Left(kMaxPasswordLength), 256 - (vq::settings::connectionPasswordShift() & 0xFF));
}

void loadConnectionInfoTbl(CString filename) {
    std::ifstream in(filename.str(), std::ios::binary);
    if (!in) {
        outputSystemError("Cannot open Connection Info Control File Defintion control file " + filename);
        return;
    }
    bool notFound = readStartTag(in, "<START_CONNECTIONINFO_TBL>");
    CString line;
    int n = 0;
    while (n < 4 && readFileWithTagNoUpper(in, notFound, "<END_CONNECTIONINFO_TBL>", line)) {
        // Only the text before the first "," counts.
        int comma = line.Find(',');
        CString value = comma >= 0 ? line.Left(comma) : line;
        stripSpace(value);
        if (value.IsEmpty()) continue;
        switch (n++) {
            case 0: stSQLConnectionInfoValues.dataSource = value; break;
            case 1: stSQLConnectionInfoValues.database = value; break;
            case 2: stSQLConnectionInfoValues.userID = value; break;
            default: stSQLConnectionInfoValues.password = decryptPass(value); break;
        }
    }
}
