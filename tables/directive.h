// Directive files and the NoNPI list.
//
// A directive file is a plain text file of "tag: value" lines (insurance
// defaults, legacy parameter files, the NoNPI list); CDirectiveFiles holds
// the line helpers its readers share. Directive files have no sections.
#pragma once

#include <istream>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/CString.h"

class CDirectiveFiles {
public:
    virtual ~CDirectiveFiles() = default;

    // Index of the first ":" with the text before it (untrimmed) in tag, or
    // -1 when the line has no ":" (tag unchanged).
    int getTagID(CString line, CString& tag) const;
    // Text after the ":" at colon up to the first "//" after it, trimmed of
    // blanks; "NONE" (exactly) stands for the empty value.
    CString getTagVal(CString line, int colon) const;
    // False for an empty line, one of 2 characters or fewer, or one that
    // begins with "//". A line of blanks is a data line here.
    bool notCommentLine(CString line) const;

protected:
    // Next physical line (a last line without a line end included), cut to
    // kMaxCtlLine characters with the directive files' own log message.
    static bool readDirectiveLine(std::istream& in, CString& line);
};

// Provider ids billed without an NPI, from the file named by parameter
// NONPITBL. Ids are held upper case, in file order, without duplicates.
class CNoNPITbl : public CDirectiveFiles {
public:
    // One row short of the historical 200-row array: an id is added only
    // while count + 1 is below it.
    static constexpr int kCapacity = 199;

    CNoNPITbl() { reset(); }
    ~CNoNPITbl() override { reset(); }
    CNoNPITbl(const CNoNPITbl&) = delete;
    CNoNPITbl& operator=(const CNoNPITbl&) = delete;

    void reset();
    // 0 after a load; -1 when the file cannot be opened (logged, the ids
    // held so far stay).
    int loadFromFile(CString fileName);
    // Index of an equal id (exact comparison) or of the new row; an id that
    // does not fit is not stored and the count is returned.
    int addVal(CString id);
    // True when id, ignoring case, equals a held id.
    bool matchValue(CString id) const;

    int count() const { return m_count; }
    const CString& value(int i) const { return m_value[static_cast<std::size_t>(i)]; }
    const CString& fileName() const { return m_fileName; }

private:
    int m_count = 0;
    CString m_fileName;
    std::vector<CString> m_value;
    std::unordered_map<std::string, int> m_exact;  // id as stored -> row
    std::unordered_map<std::string, int> m_upper;  // id upper-cased -> first row
};

extern CNoNPITbl CCNoNPITbl;
