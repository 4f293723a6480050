// Scrub rules: procedures an insurance rejects on the same bill as another
// procedure ("CANT_HAVE"), or accepts there only with a modifier
// ("NEED_MOD"). The rules live per insurance and test procedure in table
// scrubRulesToEnforce of the configuration database; CHECKSCRUBBER, bound
// to a line's procedure code, asks the practice database whether each
// rule's other procedure is printed on the same bill and appends an error
// text for every rule the bill breaks.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "engine/binding.h"
#include "platform/CString.h"

namespace ConfigParam {

// One rule: the first nine columns of its row, in column order, as text
// (a NULL column reads ""). Column 2 is the rule type, 7 the procedure to
// compare, 8 the needed modifier; the others are kept but not read.
struct ScrubRuleRow {
    static constexpr int kColumns = 9;
    std::array<CString, kColumns> col;
};

// The rules of one insurance and one test procedure, loaded from the
// configuration database when constructed. Lives for one check.
class ScrubRules {
public:
    // Stores both texts and loads the rules; the load's result is kept in
    // loadFailed(), not returned.
    ScrubRules(const CString& insurance, const CString& procedure);
    ScrubRules(const ScrubRules&) = delete;
    ScrubRules& operator=(const ScrubRules&) = delete;

    // 0 when rules were loaded, -1 otherwise (no rule, no connection, or a
    // failed query; the rules held before are then unchanged).
    int loadFromFile(const CString& insurance, const CString& procedure);
    int getSize() const { return count_; }
    // Column 2, 7 or 8 of rule i (0 to getSize() - 1); "" for any other i.
    CString getRuleType(int i) const { return column(i, 2); }
    CString getCompareProcedure(int i) const { return column(i, 7); }
    CString getNeededMod(int i) const { return column(i, 8); }
    // Drops the rules and both texts.
    void reset();
    // True when the last load could not reach the rules at all (connection
    // or query failure), as opposed to finding none.
    bool loadFailed() const { return loadFailed_; }
    const CString& insurance() const { return insurance_; }
    const CString& procedure() const { return procedure_; }

    // Texts are already 8-bit in the code page the table holds.
    static std::string convertToStdString(const CString& s) { return s.str(); }

    // Column c (0 to 8) of rule i; "" for a rule or column out of range.
    CString column(int i, int c) const;

private:

    std::vector<ScrubRuleRow> rows_;
    CString insurance_, procedure_;
    int count_ = 0;
    bool loadFailed_ = false;
};

}  // namespace ConfigParam

std::span<const ProcFnEntry> scrubFns();
