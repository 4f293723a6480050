/*
 * Reads the list of ids kept by CNoNPITbl and supplies the line helpers for "tag: value" files.
 * loadFromFile takes one line at a time, skips comments and passes the upper-cased id to addVal,
 * which keeps the row list and two hash maps in step. matchValue then answers from the upper-case
 * map without a scan.
 */
#include "tables/directive.h"

#include <fstream>

#include "platform/paths.h"
#include "tables/ctlfile.h"
#include "tables/strutil.h"

CNoNPITbl CCNoNPITbl;

namespace {
const char* kDirectiveTruncMsg = "Line in config file reached maximum character allowed per line.  Line is truncated.";
const char* kNoNPIOpenMsg = "Error opening NoNPITbl file.  File ";
}  // namespace

int CDirectiveFiles::getTagID(CString line, CString& tag) const {
    int colon = line.Find(':');
    if (colon >= 0) tag = line.Left(colon);
    return colon;
}

// The comment is cut before the blanks, so " NONE // x" becomes "NONE" and then the empty value.
CString CDirectiveFiles::getTagVal(CString line, int colon) const {
    CString v = line.Mid(colon + 1);
    int comment = v.Find("//");
    if (comment >= 0) v = v.Left(comment);
    v.Trim(' ');
    if (v == "NONE") v.Empty();
    return v;
}

bool CDirectiveFiles::notCommentLine(CString line) const {
    if (line.GetLength() <= 2) return false;
    return !(line[0] == '/' && line[1] == '/');
}

bool CDirectiveFiles::readDirectiveLine(std::istream& in, CString& line) {
    std::string raw;
    bool eol = false;
    if (!readCtlLine(in, raw, eol, kDirectiveTruncMsg)) return false;
    line = CString(std::move(raw));
    return true;
}

void CNoNPITbl::reset() {
    m_count = 0;
    m_fileName.Empty();
    m_value.clear();
    m_exact.clear();
    m_upper.clear();
}

int CNoNPITbl::loadFromFile(CString fileName) {
    std::ifstream in(vq::resolvePath(fileName.str()), std::ios::binary);
    if (!in) {
        outputSystemError(kNoNPIOpenMsg + fileName);
        return -1;
    }
    reset();
    bool full = false;
    CString line;
    while (readDirectiveLine(in, line)) {
        if (!notCommentLine(line)) continue;
        // The id is the text before the first ",", kept as written (no trim,
        // no comment cut): the file is a list of ids, optionally with names.
        int comma = line.Find(',');
        CString id = comma >= 0 ? line.Left(comma) : line;
        id.MakeUpper();
        // With 199 ids held, a repeat of one of them is no overflow, while a new id sets the flag.
        if (m_count >= kCapacity && m_exact.count(id.str()) == 0) full = true;
        addVal(id);
    }
    if (full)
        outputSystemError(CString("NoNPI table is full (") + IntToCString(kCapacity) +
                          " ids).  Further ids are ignored.  File " + fileName);
    m_fileName = fileName;
    return 0;
}

// Both maps take the count before it grows, which is the new row's index. For a new id in a full
// table the result is 199, which is no row for value(). Added directly as "ab" and "AB", an id
// takes two rows, and m_upper keeps the first.
int CNoNPITbl::addVal(CString id) {
    auto it = m_exact.find(id.str());
    if (it != m_exact.end()) return it->second;
    if (m_count >= kCapacity) return m_count;
    m_exact.emplace(id.str(), m_count);
    m_upper.emplace(vq::upper(id.view()), m_count);
    m_value.push_back(id);
    return m_count++;
}

bool CNoNPITbl::matchValue(CString id) const { return m_upper.count(vq::upper(id.view())) != 0; }
