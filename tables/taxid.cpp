/*
 * Fills the tax-id table from one section of a control file and answers lookups by scanning the
 * kept rows in file order. A load empties the table first, so after a failed load getTaxType finds
 * nothing and returns false.
 */
#include "tables/taxid.h"

#include "tables/ctlfile.h"
#include "tables/section_rows.h"
#include "tables/strutil.h"

CTaxIDTbl CCurTaxIDTbl;

void CTaxIDTbl::reset() {
    m_fileName.Empty();
    m_count = 0;
    m_rows.clear();
}

bool CTaxIDTbl::loadFromFile(CString fileName) {
    reset();
    bool anyLine = false, full = false;
    bool opened = vq::forEachSectionLine(fileName, "<START_TAXID_CTL>", "<END_TAXID_CTL>", [&](const CString& line) {
        // Checked before the line is split, so 99 kept rows fit without a message; one more line,
        // even one with an empty first value, sets full and ends the reading.
        if (m_count >= kCapacity) {
            full = true;
            return false;
        }
        // Set before the row is judged: a section whose lines all lack an insurance pattern still
        // returns true, with a count of 0.
        anyLine = true;
        auto v = vq::splitValues<4>(line, ',');
        // A row without an insurance pattern could never be told apart.
        if (v[0].IsEmpty()) return true;
        m_rows.push_back(Row{v[0], v[1], v[2], v[3]});
        ++m_count;
        return true;
    });
    if (!opened) {
        outputSystemError("Cannot open tax id table file " + fileName);
        return false;
    }
    if (full)
        outputSystemError(CString("Tax id table is full (") + IntToCString(kCapacity) +
                          " rows).  Further lines are ignored.  File " + fileName);
    return anyLine;
}

bool CTaxIDTbl::getTaxType(CString insurance, CString provider, CString facility, CString& type) const {
    // At most 99 short patterns: a scan in table order is what decides.
    for (const Row& r : m_rows)
        if (matchWithStars(insurance, r.insurance) && matchWithStars(facility, r.facility) &&
            matchWithStars(provider, r.provider)) {
            type = r.taxIdType;
            return true;
        }
    return false;
}
