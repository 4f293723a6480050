// NDC drug data of a service line. The line's drug values are claim
// variables: the save functions store a value of the billing file under its
// variable while the variable is still missing, the set functions write a
// held variable into the element. A value already held therefore wins over
// a later value of the file.
#include "engine/claimtests.h"
#include "procfn/registry.h"
#include "tables/strutil.h"
#include "tables/varsub.h"

namespace {

// Not held, or held with the empty text.
bool missing(const char* name) { return !varIsSet(name); }

bool missingOrZero(const char* name) {
    CString v = getVarValue(name);
    return missing(name) || v == "0";
}

bool missingOrZeroPrice(const char* name) {
    CString v = getVarValue(name);
    return missing(name) || v == "0" || v == "0.00";
}

void store(const char* name, const CString& value) {
    CString entry = CString(name) + value;
    addVarSubEntry(entry);
}

// A drug value saved from the billing file belongs to its line: the next
// line and the next claim see the variable as it stood before the save
// (a value the bill itself sent stays).
struct Saved {
    const char* name;
    bool active = false;
    bool held = false;  // the variable was held before the save
    CString before;
};
Saved gSaved[] = {{"<NDCUNITS>", false, false, {}}, {"<NDCMEASURE>", false, false, {}}, {"<NDCUNITPRICE>", false, false, {}}};

void saveFromFile(int which, const CString& value) {
    Saved& s = gSaved[which];
    if (!s.active) {
        s.held = getVarStored(s.name, s.before);
        s.active = true;
    }
    store(s.name, value);
}

// Procedures whose drug segment needs the NDC code itself; custom drug data
// alone does not do for them.
bool needsNDCCode(const CString& cpt) {
    for (const char* c : {"J0881", "J0882", "J0885", "J0886", "Q4081"})
        if (cpt == c) return true;
    return false;
}

// The drug segment is written when the line has an NDC code, or custom drug
// data and a procedure that does not need the code itself.
void deleteIfNotDrug(CString& v) {
    bool noCust = missing("<DETCUST3>"), noCode = missing("<NDCCODE>");
    if (noCust && noCode) v = "<<";
    else if (!noCust && noCode && needsNDCCode(getVarValue("<CPT>"))) v = "<<";
}

void setNDCCode(CString& v) {
    if (!missing("<NDCCODE>")) v = getVarValue("<NDCCODE>");
}
void setNDCPresc(CString& v) {
    if (!missing("<NDCPRESC>")) v = getVarValue("<NDCPRESC>");
}
void setNDCMeasure(CString& v) {
    if (!missing("<NDCMEASURE>")) v = getVarValue("<NDCMEASURE>");
}
void setNDCUnits(CString& v) {
    if (!missingOrZero("<NDCUNITS>")) v = getVarValue("<NDCUNITS>");
}
// The price always goes out as a number with two decimals; a text that does
// not begin with a number reads as 0.
void setNDCUnitPrice(CString& v) {
    if (!missingOrZeroPrice("<NDCUNITPRICE>")) v = getVarValue("<NDCUNITPRICE>");
    // Exact: rounded once from the digits of the text, never through binary
    // floating point (every digit, as every amount is read).
    v = doubleToCString(vq::Money::parseCents(v.view()));
}

void saveAsNDCUnits(CString& v) {
    if (missingOrZero("<NDCUNITS>") && !v.IsEmpty()) saveFromFile(0, v);
}
void saveAsNDCMeasure(CString& v) {
    if (missing("<NDCMEASURE>") && !v.IsEmpty()) saveFromFile(1, v);
}
void saveAsNDCUnitPrice(CString& v) {
    if (missingOrZeroPrice("<NDCUNITPRICE>") && !v.IsEmpty()) saveFromFile(2, v);
}

const ProcFnEntry kFns[] = {
    VQ_PROCFN("DELETEIFNOTDRUG", deleteIfNotDrug, PF_SKIP_IN_REMIT_ADJUST),
    VQ_PROCFN("SETNDCCODE", setNDCCode, PF_NONE),
    VQ_PROCFN("SETNDCPRESC", setNDCPresc, PF_NONE),
    VQ_PROCFN("SETNDCMEASURE", setNDCMeasure, PF_NONE),
    VQ_PROCFN("SETNDCUNITS", setNDCUnits, PF_NONE),
    VQ_PROCFN("SETNDCUNITPRICE", setNDCUnitPrice, PF_NONE),
    VQ_PROCFN("SAVEASNDCUNITS", saveAsNDCUnits, PF_NONE),
    VQ_PROCFN("SAVEASNDCMEASURE", saveAsNDCMeasure, PF_NONE),
    VQ_PROCFN("SAVEASNDCUNITPRICE", saveAsNDCUnitPrice, PF_NONE),
};

}  // namespace

std::span<const ProcFnEntry> drugDataFns() { return kFns; }

void forgetSavedDrugValues(bool tableEmptied) {
    for (Saved& s : gSaved) {
        if (s.active && !tableEmptied) {
            if (!s.held) {
                removeVarSubEntry(s.name);
            } else if (auto it = stVarSubTbl.index.find(s.name); it != stVarSubTbl.index.end()) {
                stVarSubTbl.value[static_cast<std::size_t>(it->second)] = s.before;
            }
        }
        s.active = false;
        s.held = false;
        s.before.Empty();
    }
}
