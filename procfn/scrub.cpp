// Scrub rules from the configuration database, checked against the bill in
// the practice database.
#include "procfn/scrub.h"

#include "config/cfgparam.h"
#include "config/lytecsql.h"
#include "config/vqsql.h"
#include "engine/claimtests.h"
#include "procfn/registry.h"
#include "tables/strutil.h"

namespace ConfigParam {

namespace {
// The nine columns of a rule in the table's column order; the keys compare
// as the table's collation does (case aside).
const char* const kSelectRules =
    "SELECT insuranceCompany, testProcedure, ruleType, ruleDescription, startDate, endDate, comments, "
    "compareProcedure, neededModifier FROM scrubRulesToEnforce WHERE insuranceCompany = ? AND testProcedure = ?";
}  // namespace

ScrubRules::ScrubRules(const CString& insurance, const CString& procedure)
    : insurance_(insurance), procedure_(procedure) {
    loadFromFile(insurance, procedure);
}

int ScrubRules::loadFromFile(const CString& insurance, const CString& procedure) {
    vq::db::Rows rows;
    try {
        VqSQLHandler h = VqSQLHandler::getHandler();
        h.connect();
        rows = vq::db::query(h.getConnection(), kSelectRules,
                             {convertToStdString(insurance), convertToStdString(procedure)});
    } catch (const VqConnectionError&) {
        loadFailed_ = true;
        return -1;
    } catch (const vq::db::DbError&) {
        loadFailed_ = true;
        return -1;
    }
    loadFailed_ = false;
    reset();
    if (rows.empty()) return -1;
    insurance_ = insurance;
    procedure_ = procedure;
    rows_.reserve(rows.size());
    for (const auto& r : rows) {
        ScrubRuleRow row;
        for (int c = 0; c < ScrubRuleRow::kColumns && c < static_cast<int>(r.size()); ++c)
            row.col[static_cast<std::size_t>(c)] = CString(r[static_cast<std::size_t>(c)]);
        rows_.push_back(std::move(row));
    }
    count_ = static_cast<int>(rows_.size());
    return 0;
}

void ScrubRules::reset() {
    rows_.clear();
    count_ = 0;
    insurance_.Empty();
    procedure_.Empty();
}

CString ScrubRules::column(int i, int c) const {
    if (i < 0 || i >= count_ || c < 0 || c >= ScrubRuleRow::kColumns) return CString();
    return rows_[static_cast<std::size_t>(i)].col[static_cast<std::size_t>(c)];
}

}  // namespace ConfigParam

namespace {

bool blankText(CString t) { return t.Trim().IsEmpty(); }

// What is wrong with a rule that cannot be applied as it stands, or "":
// without a procedure to compare it would never fire, a modifier rule
// without its modifier would pass any line, and a rule without a type has
// nothing to enforce.
CString brokenRule(const ConfigParam::ScrubRules& rules, int i) {
    if (blankText(rules.getCompareProcedure(i))) return "has no procedure to compare";
    const CString type = rules.getRuleType(i);
    if (blankText(type)) return "has no rule type";
    if (type == "NEED_MOD" && blankText(rules.getNeededMod(i))) return "needs a modifier but names none";
    return "";
}

// "scrub rule 2 of ACME for 99213 (description)": the rule as the practice
// finds it in its table.
CString ruleName(const ConfigParam::ScrubRules& rules, int i, const CString& insurance, const CString& testProc) {
    CString name = "scrub rule " + IntToCString(i + 1) + " of " + insurance + " for " + testProc;
    CString description = rules.column(i, 3);
    if (!blankText(description)) name += " (" + description + ")";
    return name;
}

// Bound to a service line's procedure code: every rule of the claim's
// insurance and that procedure whose other procedure is printed on the
// same bill adds its error text. Texts accumulate in rule order.
void checkScrubber(CString& v) {
    const CString testProc = v;
    if (CConfigParam.getVal("SCRUBBER") != "Y") return;
    const CString insurance = varValue("<INSNAME>");
    ConfigParam::ScrubRules rules(insurance, testProc);
    if (rules.loadFailed()) {
        // Rules that cannot be read must not let the bill pass unscrubbed.
        v += " : ERROR " + testProc + " problem with scrubber reading its rules";
        return;
    }
    const CString bill = varValue("<BILLNO>");
    for (int i = 0; i < rules.getSize(); ++i) {
        const CString other = rules.getCompareProcedure(i);
        const CString type = rules.getRuleType(i);
        // A broken rule holds the bill back whatever the bill holds.
        if (CString broken = brokenRule(rules, i); !broken.IsEmpty()) {
            v += " : ERROR " + testProc + " " + ruleName(rules, i, insurance, testProc) + " " + broken;
            continue;
        }
        CString msg;
        if (!sqlMgr.findProcedureInBill(bill, other, msg)) {
            // "OK ..." means the other procedure is not on the bill.
            if (msg.Left(2) != "OK")
                v += " : ERROR " + testProc + " problem with scrubber not connecting to Lytec";
            continue;
        }
        if (type == "CANT_HAVE") {
            v += " : ERROR " + testProc + " cannot exist on the same bill as " + other;
        } else if (type == "NEED_MOD") {
            const CString needed = rules.getNeededMod(i).Left(2);
            bool has = false;
            for (const char* m : {"<MOD1>", "<MOD2>", "<MOD3>", "<MOD4>"})
                if (varValue(m).Left(2) == needed) {
                    has = true;
                    break;
                }
            if (!has)
                v = "ERROR " + v + " needs a modifier of " + rules.getNeededMod(i) + " when on the same bill as " +
                    other;
        } else {
            v += " : ERROR " + testProc + " problem with scrubber having invalid rule type of " + type;
        }
    }
}

const ProcFnEntry kFns[] = {
    VQ_PROCFN("CHECKSCRUBBER", checkScrubber, PF_NONE),
};

}  // namespace

std::span<const ProcFnEntry> scrubFns() { return kFns; }
