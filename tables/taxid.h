// The tax-id table: which tax-id type a provider is billed with, by
// insurance, provider and facility code patterns ("*" any run, case
// ignored). Read from section TAXID_CTL of the file named by parameter
// TAXIDTBL; the first matching row wins, so specific rows come first.
#pragma once

#include <vector>

#include "platform/CString.h"

class CTaxIDTbl {
public:
    // Rows a tax-id file may hold; the historical table had 99 slots.
    static constexpr int kCapacity = 99;

    struct Row {
        CString insurance, provider, facility, taxIdType;
    };

    CTaxIDTbl() { reset(); }
    ~CTaxIDTbl() { reset(); }
    CTaxIDTbl(const CTaxIDTbl&) = delete;
    CTaxIDTbl& operator=(const CTaxIDTbl&) = delete;

    void reset();
    // True when at least one data line was read from the section; false for
    // a file that cannot be opened (logged) or has no data lines. The table
    // is emptied first either way.
    bool loadFromFile(CString fileName);
    // The type of the first row whose three patterns match; false (type
    // unchanged) when none does.
    bool getTaxType(CString insurance, CString provider, CString facility, CString& type) const;

    int count() const { return m_count; }
    const Row& row(int i) const { return m_rows[static_cast<std::size_t>(i)]; }
    const CString& fileName() const { return m_fileName; }

private:
    CString m_fileName;  // emptied at each load and not set again
    int m_count = 0;
    std::vector<Row> m_rows;
};

extern CTaxIDTbl CCurTaxIDTbl;
