#include "engine/newline_rules.h"

#include <algorithm>
#include <bitset>

#include "config/cfgparam.h"
#include "engine/claimtests.h"
#include "engine/loop.h"
#include "engine/report.h"
#include "engine/state.h"
#include "tables/directive.h"
#include "tables/newline.h"
#include "tables/strutil.h"
#include "tables/varsub.h"

namespace {

NewLineRuleHooks gHooks;

// Segment ids that some rule looks at. Every other segment is answered at
// once (unless a deleted patient-responsibility line is pending), so the
// loop pays for the rules only where they can match.
const std::bitset<kMaxSegIDs> kTriggerIds = [] {
    std::bitset<kMaxSegIDs> b;
    for (int id : {11, 12, 51, 57, 62, 76, 78, 79, 80, 90, 93, 100, 254}) b.set(static_cast<std::size_t>(id));
    return b;
}();

// The adjustment line of a zero-filled or under-allowed service line:
// record 23 when <PSTLEVEL> is "S" and <PRIMFLAG> is "T", else record 4.
int pstLevelPrimFlagRecord() {
    return getVarValue("<PSTLEVEL>") == "S" && getVarValue("<PRIMFLAG>") == "T" ? 23 : 4;
}

bool param(const char* tag, const char* value) { return CConfigParam.getVal(tag) == value; }

// The parameters the trigger rules read, looked up again only when the
// parameters change: the rules run for many segments of every bill.
struct TriggerParams {
    const ConfigParam::CCfgParam* owner = nullptr;
    unsigned long gen = 0;
    bool dme = false, npi = false, noNpiTable = true, fiveTen = false, medicaid = false, suppressAdjudDate = false;
    CString npiRef, insType;
};

const TriggerParams& triggerParams() {
    static TriggerParams p;
    const unsigned long gen = CConfigParam.generation();
    if (p.owner == &CConfigParam && p.gen == gen && gen != 0) return p;
    p.owner = &CConfigParam;
    p.gen = gen;
    p.dme = param("DME", "Y");
    p.npi = param("NPI", "Y");
    p.npiRef = CConfigParam.getVal("NPIREF");
    p.noNpiTable = CConfigParam.getVal("NONPITBL").IsEmpty();
    p.fiveTen = is5010File();
    p.medicaid = isMedicaid();
    p.insType = insType();
    p.suppressAdjudDate = CConfigParam.getVal("SUPPRESSADJUDDATE") == "Y";
    return p;
}

void storeVar(const char* name, const CString& value) {
    CString entry = CString(name) + value;
    addVarSubEntry(entry);
}

// Today as CCYYMMDD, from the report header's date text (" - CCYYMMDD hh:mm ")
// when a run has built it, else from the clock directly.
CString todayCCYYMMDD() {
    if (sTodayDate.GetLength() >= 11) return sTodayDate.Mid(3, 8);
    return fmtDate().Left(8);
}

bool lineHook(int record, int seq, Segment& seg) {
    return processNewLineRecord(seg, IntToCString(record), IntToCString(seq));
}

}  // namespace

void setNewLineRuleHooks(NewLineRuleHooks hooks) { gHooks = hooks; }

namespace {
// The record a segment that may trigger one triggers (known: its id is one
// of the trigger ids), or 0.
[[gnu::noinline]] int newLineRecordOf(const Segment& seg, bool known) {
    const int id = seg.iSegID;
    const TriggerParams& cfg = triggerParams();
    int record = 0;
    if (id == 100 && cfg.fiveTen && bZeroFill) record = pstLevelPrimFlagRecord();
    if (id == 93 && getVarValue("<HEADERNOTE>") == "LN ADJUST") record = 21;
    if (id == 100 || bDeletedDetailPR) {
        if (!cfg.medicaid || cfg.fiveTen) {
            CString diff = getVarValue("<DIFFCHARGEALLOW>");
            if (diff != "NOT FOUND" && CStringToDouble(diff) != 0.0) record = pstLevelPrimFlagRecord();
        }
    }
    bDeletedDetailPR = false;
    if (!known) return record;

    const bool dme = cfg.dme;
    if (id == 62 && dme && getVarValue("<NDCCODE>").IsEmpty()) record = 22;
    else if (id == 254 && dme) record = 22;

    const bool npi = cfg.npi;
    const CString& npiRef = cfg.npiRef;
    if (npi && npiRef == "B") {
        if (id == 57 || id == 78 || id == 79 || id == 80 || id == 90) {
            record = 2;
        } else if (id == 76) {
            CString refNpi;
            if (gHooks.findRefProvNPIValue && gHooks.findRefProvNPIValue(refNpi) && !useReferNPIonly) record = 2;
        }
    }
    if ((id == 78 || id == 79 || id == 80) && npi && npiRef == "A") record = 3;
    if (id == 78 && npi && npiRef == "T" && !cfg.noNpiTable &&
        CCNoNPITbl.matchValue(getVarValue("<BILLPROVID>")) && !(cfg.insType == "MCDC" && cfg.fiveTen))
        record = 3;

    if (id == 100 && dRemainingCoIns > Money()) {
        record = 17;
        storeVar("<COINSAFTERDED>", doubleToCString(dRemainingCoIns));
        bDeductPlusCoins = true;
    }
    if (id == 51 && cfg.insType == "MCDC" && !cfg.suppressAdjudDate) {
        record = 16;
        CString date;
        if (!gHooks.getClinicAdjudDateSQL || !gHooks.getClinicAdjudDateSQL(date)) date = todayCCYYMMDD();
        storeVar("<ADJUDDATE>", date);
    }
    if (id == 11 && getVarValue("<INSCUST10>") == "AM") record = 40;
    if (id == 12 && getVarValue("<INSCUST10>") == "WC" && cfg.insType == "WCMP") record = 41;
    return record;
}
}  // namespace

// Runs for every segment: most are none of the trigger ids.
int checkNewLineTrigger(const Segment& seg) {
    const int id = seg.iSegID;
    const bool known = id >= 0 && id < kMaxSegIDs && kTriggerIds.test(static_cast<std::size_t>(id));
    if (!known && !bDeletedDetailPR) return 0;
    return newLineRecordOf(seg, known);
}

bool processNewLineRecord(Segment& seg, CString sTriggerNo, CString sSeq) {
    // The whole segment is emptied, not just the part a table is expected
    // to use: text the previous segment left in a high element would
    // otherwise reappear in the inserted one.
    seg.clearFields();
    const std::vector<int>& rows = stNewLineTbl.rowsOf(sTriggerNo, sSeq);
    for (int r : rows) {
        const NewLineRow& row = stNewLineTbl.rows[static_cast<std::size_t>(r)];
        int field = CStringToInt(row.field), sub = CStringToInt(row.subfield);
        // The loader refuses numbers above the segment's limits; a negative
        // one would address no position either.
        if (field < 0 || field > kMaxElements || sub < 0 || sub > kMaxComponents) continue;
        CString value = row.value;
        processNewLineField(value, row.type);
        if (field == 0) {
            seg.sSegTag = value;
            continue;
        }
        seg[field][sub] = value;
        // Counts cover every position a row set, whatever the row order.
        seg.iLastField = std::max(seg.iLastField, field);
        seg[field].iLastSubField = std::max(seg[field].iLastSubField, sub);
    }
    return !rows.empty();
}

void installNewLineHooks() { setNewLineHooks({checkNewLineTrigger, lineHook}); }
