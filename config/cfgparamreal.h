// Legacy parameter files: a practice and insurance's "TAG: value" file read
// into the fixed list of known tags, overlaid with the insurance defaults,
// and written into the configuration database as level-"c" rows.
#pragma once

#include <array>

#include "platform/CString.h"
#include "tables/directive.h"

namespace ConfigParamreal {

class CCfgParamreal : public CDirectiveFiles {
public:
    static constexpr int kSlots = 110;

    CCfgParamreal();
    ~CCfgParamreal() override = default;

    void reset();
    // Index of the slot named tag (exact); kSlots when there is none.
    int setVal(const CString& tag, const CString& value);
    // -1 when the file was read, 0 when it cannot be opened.
    int loadFromFile(const CString& fileName);
    // Sets the defaults of one insurance id from CConfigInsDefault; 0.
    int loadFromInsDefaultTbl(const CString& insID);
    // Every non-empty slot as a configuration row of practice and the
    // insurance in INSDIR, in one transaction. False on any failure (a
    // connection failure is kept for the caller to show).
    bool saveToSql(const CString& practice);

    const CString& value(int slot) const { return m_value[static_cast<std::size_t>(slot)]; }
    const CString& tagName(int slot) const { return m_tag[static_cast<std::size_t>(slot)]; }
    CString getVal(const CString& tag) const;

private:
    CString m_fileName;
    std::array<CString, kSlots> m_value, m_tag;
};

}  // namespace ConfigParamreal
