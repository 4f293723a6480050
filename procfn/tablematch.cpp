// Table matching: the pay table (allowed and paid amounts keyed by claim
// values that parameters name), the procedure table (replacement procedure
// and rate codes) and the replacement control and values tables. Patterns
// are always on the table side; every table is searched through the index
// its loader built, and the first matching row in table order wins.
#include "procfn/tablematch.h"

#include <cmath>
#include <cstdint>

#include "config/cfgparam.h"
#include "engine/state.h"
#include "procfn/registry.h"
#include "tables/reftables.h"
#include "tables/strutil.h"
#include "tables/varsub.h"

MatchTbl stMatchTbl;

namespace {

CString param(const char* tag) { return CConfigParam.getVal(tag); }

CString substituted(CString name) {
    doVarSub(name);
    return name;
}

// amount x units, rounded half away from zero to two decimals. Both are
// exact ten-thousandths, so the product is exact before the one rounding.
// A product beyond the range of an amount is not a number, never wrapped.
CString timesUnits(vq::Money amount, vq::Money units) {
    if (!amount.valid() || !units.valid()) return CString(vq::Money::invalid().toString2());
    __int128 p = static_cast<__int128>(amount.units()) * units.units();  // 1e-8 units
    const __int128 kPerCent = 1000000;
    __int128 cents = (p >= 0 ? p + kPerCent / 2 : p - kPerCent / 2) / kPerCent;
    if (cents > INT64_MAX / 100 || cents < -(INT64_MAX / 100)) return CString(vq::Money::invalid().toString2());
    return CString(vq::Money::fromCents(static_cast<std::int64_t>(cents)).toString2());
}

// Finds the pay-table row for the value, building the match keys first
// unless the value asks to reuse them. Returns the row, or -1.
int payTableRow(const CString& value) {
    if (value != "LOOKUP") {
        static const char* const kTags[] = {"PAYMATCH1", "PAYMATCH2", "PAYMATCH3", "PAYMATCH4", "PAYMATCH5"};
        stMatchTbl.count = 0;
        for (auto& k : stMatchTbl.key) k.Empty();
        for (const char* tag : kTags) {
            CString key = param(tag);
            if (key.IsEmpty()) break;
            if (key == "<PAYORID>") key = sSavedIDPayor;
            else doVarSub(key);
            stMatchTbl.key[static_cast<std::size_t>(stMatchTbl.count++)] = key;
        }
    }
    if (stMatchTbl.count == 0) return -1;
    return stPayTbl.firstMatch(stMatchTbl.key, stMatchTbl.count);
}

// The stored amount, multiplied by the bill's units when they exceed one.
// Units are read as atof reads a number ("1,5" is 1, "1e20" is 1e20), and
// taken exactly as that number prints; a count beyond the range of an
// amount is not a number, and neither is the amount it would multiply.
CString payAmount(const CString& stored) {
    double d = CStringToDouble(substituted("<UNITS>"));
    vq::Money units = std::fabs(d) < 9e14 ? vq::Money::fromDouble(d) : vq::Money::invalid();
    if (!units.valid()) return CString(vq::Money::invalid().toString2());
    if (units > vq::Money::fromUnits(10000)) return timesUnits(CStringToMoney(stored), units);
    return stored;
}

void setProcedureCode(CString& v) {
    int r = stProcTbl.firstMatch(v);
    if (r >= 0) v = stProcTbl[r].sReplacement;
}

void setRateCode(CString& v) {
    CString only = param("ONLYRATE");
    if (!only.IsEmpty()) v = only;
    else processRateProcLookup(v, "RATEFOR");
}

void setProcCode(CString& v) {
    CString only = param("ONLYPROC");
    if (!only.IsEmpty()) v = only;
    else processRateProcLookup(v, "PROCFOR");
}

void setLocatorByRplTable(CString& v) { globalReplacementControl("SETLOCATORBYRPLTABLE", v); }
void setNoteHeaderRpl(CString& v) { globalReplacementControl("SETNOTEHEADERRPL", v); }
void setNoteHeaderValue(CString& v) {
    CString entry = "<NOTEHEADER>" + v;
    addVarSubEntry(entry);
}

const ProcFnEntry kFns[] = {
    VQ_PROCFN("SETPROCEDURECODEALLOW", setProcedureCodeAllow, PF_NONE),
    VQ_PROCFN("SETPROCEDURECODEVAL2", setProcedureCodeVal2, PF_NONE),
    VQ_PROCFN("SETPROCEDURECODE", setProcedureCode, PF_NONE),
    VQ_PROCFN("SETRATECODE", setRateCode, PF_NONE),
    VQ_PROCFN("SETPROCCODE", setProcCode, PF_NONE),
    VQ_PROCFN("SETLOCATORBYRPLTABLE", setLocatorByRplTable, PF_NONE),
    VQ_PROCFN("SETNOTEHEADERRPL", setNoteHeaderRpl, PF_NONE),
    VQ_PROCFN("SETNOTEHEADERVALUE", setNoteHeaderValue, PF_NONE),
};

}  // namespace

void setProcedureCodeAllow(CString& v) {
    int r = payTableRow(v);
    v = r < 0 ? CString("NotOnPayTable ") : "ALLOW" + payAmount(stPayTbl[r].sAllowed);
}

void setProcedureCodeVal2(CString& v) {
    int r = payTableRow(v);
    v = r < 0 ? CString("NotOnPayTable: ") : payAmount(stPayTbl[r].sPaid);
}

void processRateProcLookup(CString& value, CString prefix) {
    static const char* const kTags[] = {"RATEMATCH1", "RATEMATCH2", "RATEMATCH3", "RATEMATCH4", "RATEMATCH5"};
    CString key = prefix;
    for (const char* tag : kTags) key += substituted(param(tag));
    int r = stProcTbl.firstMatch(key);
    if (r >= 0) value = stProcTbl[r].sReplacement;
}

void readReplacementControl(CString name, RplCtlRow& row, bool& found) {
    int r = stRplCtlTbl.find(name);
    found = r >= 0;
    if (found) row = stRplCtlTbl.rows[static_cast<std::size_t>(r)];
}

void searchReplacementTable(int codeCount, RplValuesRow& probe, bool& found) {
    int r = stRplValuesTbl.find(probe.tableName, probe.code, codeCount);
    found = r >= 0;
    if (found) probe.value = stRplValuesTbl.rows[static_cast<std::size_t>(r)].value;
}

void globalReplacementControl(CString name, CString& value) {
    if (param("RPLCTLTBL").IsEmpty() && !bUsesSystemWideReplacement) return;
    RplCtlRow ctl;
    bool found = false;
    readReplacementControl(name, ctl, found);
    if (!found) return;
    const int n = CStringToInt(ctl.valueNumber);
    if (n < 1 || n > 3) {
        value = "ERROR function " + name + " has replacement value " + ctl.valueNumber +
                " on replacement control table.";
        return;
    }
    RplValuesRow probe;
    int codeCount = 0;
    for (int slot = 0; slot < 3; ++slot) {
        const CString& codeName = ctl.codeName[static_cast<std::size_t>(slot)];
        if (codeName.IsEmpty()) continue;
        CString code = substituted(codeName);
        if (code == codeName) {
            value = "ERROR function " + name + " replacement control table has invalid codename " + codeName;
            return;
        }
        probe.code[static_cast<std::size_t>(slot)] = code;
        codeCount = slot + 1;
    }
    probe.tableName = ctl.valuesTableName;
    searchReplacementTable(codeCount, probe, found);
    if (found) {
        const CString& replacement = probe.value[static_cast<std::size_t>(n - 1)];
        value = substituted(replacement);
        // A value naming a variable the bill lacks is reported, never sent
        // as the name.
        if (replacement.GetLength() > 2 && replacement[0] == '<' && replacement.Right(1) == ">" &&
            stVarSubTbl.index.find(replacement.str()) == stVarSubTbl.index.end())
            value = "Replacement value " + replacement + " missing (function " + name + ")";
        return;
    }
    if (ctl.mustFind == "Y") value = "ERROR function " + name + " replacement value not found";
}

std::span<const ProcFnEntry> tableMatchFns() { return kFns; }
