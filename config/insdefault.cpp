/*
 * Keeps a table of parameter values keyed by insurance id and tag, reads it from a directive file
 * and writes it back as text. Rows sit in three parallel vectors in insertion order, while m_index
 * maps the joined key to a row number so a lookup needs no scan. New rows enter through setVal,
 * also when a file is loaded or one insurance is filtered out, which keeps the vectors, the index
 * and m_count in step.
 */
#include "config/insdefault.h"

#include <cstdio>
#include <ctime>
#include <fstream>

#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "tables/ctlfile.h"

CCfgInsDefault CConfigInsDefault;

CCfgInsDefault& CCfgInsDefault::operator=(const CCfgInsDefault& o) {
    if (this == &o) return *this;
    m_count = o.m_count;
    m_insID = o.m_insID;
    m_value = o.m_value;
    m_tag = o.m_tag;
    m_index = o.m_index;
    return *this;
}

// Rows are compared in order, so the same rows added in another order count as different. The file
// name is ignored, and m_index follows from the rows.
bool CCfgInsDefault::operator!=(const CCfgInsDefault& o) const {
    return m_count != o.m_count || m_insID != o.m_insID || m_value != o.m_value || m_tag != o.m_tag;
}

void CCfgInsDefault::reset() {
    m_fileName.Empty();
    m_count = 0;
    m_insID.clear();
    m_value.clear();
    m_tag.clear();
    m_index.clear();
}

// The tag must arrive in upper case: it is stored as given, while getVal looks it up in upper
// case.
int CCfgInsDefault::setVal(const CString& insID, const CString& tag, const CString& value) {
    auto it = m_index.find(key(insID, tag));
    if (it != m_index.end()) {
        m_value[static_cast<std::size_t>(it->second)] = value;
        return it->second;
    }
    if (m_count + 1 >= kSlots) return m_count;
    m_insID.push_back(insID);
    m_tag.push_back(tag);
    m_value.push_back(value);
    // m_count is still the new row's number here; it grows only in the return below.
    m_index.emplace(key(insID, tag), m_count);
    return m_count++;
}

CString CCfgInsDefault::getVal(const CString& insID, const CString& tagIn) const {
    CString tag = tagIn.Upper();
    auto it = m_index.find(key(insID, tag));
    return it == m_index.end() ? CString() : m_value[static_cast<std::size_t>(it->second)];
}

// Rows are renumbered from 0 in the result, so its row numbers don't fit this table.
CCfgInsDefault CCfgInsDefault::getAllInsID(const CString& insID) const {
    CCfgInsDefault t;
    for (int i = 0; i < m_count; ++i)
        if (m_insID[static_cast<std::size_t>(i)] == insID)
            t.setVal(m_insID[static_cast<std::size_t>(i)], m_tag[static_cast<std::size_t>(i)],
                     m_value[static_cast<std::size_t>(i)]);
    return t;
}

CString CCfgInsDefault::getSpecificVal(int row) const {
    return row >= 0 && row < m_count ? m_value[static_cast<std::size_t>(row)] : CString();
}
CString CCfgInsDefault::getSpecificTag(int row) const {
    return row >= 0 && row < m_count ? m_tag[static_cast<std::size_t>(row)] : CString();
}
CString CCfgInsDefault::getSpecificInsID(int row) const {
    return row >= 0 && row < m_count ? m_insID[static_cast<std::size_t>(row)] : CString();
}

// Rows merge into those already held, a later line replacing an earlier one with the same key;
// call reset first for a fresh table.
int CCfgInsDefault::loadFromFile(const CString& fileName) {
    std::ifstream in(vq::resolvePath(fileName.str()), std::ios::binary);
    if (!in) {
        outputSystemError("Error openning Insurance Default file.  File " + fileName);
        return 0;
    }
    CString line;
    while (readDirectiveLine(in, line)) {
        // The whole line is folded, so insurance ids and values lose their case as well as tags.
        line.MakeUpper();
        if (!notCommentLine(line)) continue;
        int comma = line.Find(',');
        if (comma < 0) continue;
        CString insID = line.Left(comma);
        CString rest = line.Mid(comma + 1);
        rest.TrimLeft(' ');
        CString tag;
        int colon = getTagID(rest, tag);
        if (colon < 0) continue;
        CString value = getTagVal(rest, colon);
        bool known = m_index.count(key(insID, tag)) != 0;
        int before = m_count;
        setVal(insID, tag, value);
        if (!known && m_count == before)  // a full table took no new row
            outputSystemError("Ins ID <" + insID + "> Tag <" + tag + "> in config file " + fileName + " is invalid");
    }
    m_fileName = fileName;
    return -1;
}

bool CCfgInsDefault::saveToFile(const CString& fileName) {
    std::tm tm = vq::localTime(vq::now());
    char stamp[64];
    ::asctime_r(&tm, stamp);
    // asctime_r ends its text with a newline, which would break the heading line in two.
    std::string when(stamp);
    if (!when.empty() && when.back() == '\n') when.pop_back();
    std::string text = "// Varnoquiste - Insurance Default Parameters Written on: " + when + "\r\n\r\n";
    for (int i = 0; i < m_count; ++i) {
        auto k = static_cast<std::size_t>(i);
        text += m_insID[k].str() + ", " + m_tag[k].str() + ": " + m_value[k].str() + "\r\n";
    }
    if (!vq::writeFileAtomic(vq::resolvePath(fileName.str()), text)) {
        outputSystemError("Cannot open config param file: " + fileName + "for save.");
        return false;
    }
    return true;
}
