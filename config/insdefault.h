// Insurance defaults: parameter values kept per insurance id (and for the
// pseudo insurance "SYSTEM") in "insDefault.ctl" of the data folder.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/CString.h"
#include "tables/directive.h"

class CCfgInsDefault : public CDirectiveFiles {
public:
    // 999 slots, of which at most 998 rows are used (a row is added only
    // while count + 1 is below 999).
    static constexpr int kSlots = 999;

    CCfgInsDefault() { reset(); }
    ~CCfgInsDefault() override = default;
    CCfgInsDefault(const CCfgInsDefault& o) { *this = o; }
    // Copies the rows; the file name is not copied.
    CCfgInsDefault& operator=(const CCfgInsDefault& o);
    bool operator!=(const CCfgInsDefault& o) const;

    void reset();
    // -1 when the file was read, 0 when it cannot be opened (rows kept).
    int loadFromFile(const CString& fileName);
    // Written to a temporary file and renamed into place.
    bool saveToFile(const CString& fileName);
    // Sets or adds the row of (insID, tag); returns its index (the count
    // when the table is full and the row is new).
    int setVal(const CString& insID, const CString& tag, const CString& value);
    CString getVal(const CString& insID, const CString& tag) const;
    CString getVal(const char* insID, const char* tag) const { return getVal(CString(insID), CString(tag)); }
    CCfgInsDefault getAllInsID(const CString& insID) const;
    CString getSpecificVal(int row) const;
    CString getSpecificTag(int row) const;
    CString getSpecificInsID(int row) const;
    int getTotalEntries() const { return m_count; }
    const CString& fileName() const { return m_fileName; }

private:
    static std::string key(const CString& insID, const CString& tag) { return insID.str() + '\x1f' + tag.str(); }

    CString m_fileName;
    int m_count = 0;
    std::vector<CString> m_insID, m_value, m_tag;
    std::unordered_map<std::string, int> m_index;  // (insurance id, tag) -> row
};

// The insurance defaults of the program; starts empty.
extern CCfgInsDefault CConfigInsDefault;
