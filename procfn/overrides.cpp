// Value overrides for rules of a practice or payer: the physical practice
// name and address on 5010 files, the line note some procedure codes
// require, the family-planning and EPSDT indicators, a line authorisation or
// facility code that repeats the claim's, and the facility indicator.
#include "config/cfgparam.h"
#include "engine/claimtests.h"
#include "procfn/registry.h"
#include "tables/reftables.h"
#include "tables/varsub.h"

namespace {

CString param(const char* tag) { return CConfigParam.getVal(tag); }

void setVar(const char* name, const CString& value) {
    CString entry = CString(name) + value;
    addVarSubEntry(entry);
}

// The parameter replaces the practice system's physical address field on
// 5010 files; an empty parameter keeps the billing file's value.
void overrideFrom(CString& v, const char* tag) {
    if (!is5010File()) return;
    CString ovr = param(tag);
    if (!ovr.IsEmpty()) v = ovr;
}

void setPhysNameOverride(CString& v) { overrideFrom(v, "PHYSICALNAME"); }
void setPhysAddress1Override(CString& v) { overrideFrom(v, "PHYSICALADD1"); }
// The second line goes with the first: an overridden first line with no
// second one empties the billing file's second line.
void setPhysAddress2Override(CString& v) {
    if (is5010File() && !param("PHYSICALADD1").IsEmpty()) v = param("PHYSICALADD2");
}
void setPhysCityOverride(CString& v) { overrideFrom(v, "PHYSICALCITY"); }
void setPhysStateOverride(CString& v) { overrideFrom(v, "PHYSICALSTATE"); }
void setPhysZipOverride(CString& v) { overrideFrom(v, "PHYSICALZIP"); }

// Error text of a line whose procedure code needs a note the bill lacks.
constexpr const char* kNoNote = "error - no note found for CPT that requires it ";

void setCPTInfo(CString& v) {
    if (!is5010File()) return;
    if (stCPTInfoDefTbl.firstMatch(varValue("<CPT>")) < 0) return;
    v = varIsSet("<DETNOTE>") ? varValue("<DETNOTE>") : CString(kNoNote);
}

void setFamilyPlanningYN(CString& v) {
    if (varValue("<BILLCUST7>") == "F") v = "Y";
}

void setEPSDTYN(CString& v) {
    if (varIsSet("<EPSDTREFER>") || varValue("<MOD1>") == "EP" || varValue("<MOD2>") == "EP") v = "Y";
}

// A line authorisation equal to the claim's is dropped with its segment.
// Both numbers must be known: two absent variables prove nothing, and
// dropping the line's authorisation then would lose it.
void deleteIfSameAuth(CString& v) {
    if (!varIsPresent("<DETLVLAUTHNO>") || !varIsPresent("<CLMLVLAUTHNO>")) return;
    if (varValue("<DETLVLAUTHNO>") == varValue("<CLMLVLAUTHNO>")) v = "<<";
}

void saveClaimFacl(CString& v) { setVar("<CLAIMFACL>", v); }
void clearIfSameFacl(CString& v) {
    if (v == varValue("<CLAIMFACL>")) v.Empty();
}

void setFacInd(CString& v) { setVar("<FACIND>", (v == "11" || v == "12") ? CString("   ") : CString("FAC")); }

const ProcFnEntry kFns[] = {
    VQ_PROCFN("SETPHYSNAMEOVERRIDE", setPhysNameOverride, PF_NONE),
    VQ_PROCFN("SETPHYSADDRESS1OVERRIDE", setPhysAddress1Override, PF_NONE),
    VQ_PROCFN("SETPHYSADDRESS2OVERRIDE", setPhysAddress2Override, PF_NONE),
    VQ_PROCFN("SETPHYSCITYOVERRIDE", setPhysCityOverride, PF_NONE),
    VQ_PROCFN("SETPHYSSTATEOVERRIDE", setPhysStateOverride, PF_NONE),
    VQ_PROCFN("SETPHYSZIPOVERRIDE", setPhysZipOverride, PF_NONE),
    VQ_PROCFN("SETCPTINFO", setCPTInfo, PF_NONE),
    VQ_PROCFN("SETFAMILYPLANNINGYN", setFamilyPlanningYN, PF_NONE),
    VQ_PROCFN("SETEPSDTYN", setEPSDTYN, PF_NONE),
    VQ_PROCFN("DELETEIFSAMEAUTH", deleteIfSameAuth, PF_SKIP_IN_REMIT_ADJUST),
    VQ_PROCFN("SAVECLAIMFACL", saveClaimFacl, PF_NONE),
    VQ_PROCFN("CLEARIFSAMEFACL", clearIfSameFacl, PF_NONE),
    VQ_PROCFN("SETFACIND", setFacInd, PF_NONE),
};

}  // namespace

std::span<const ProcFnEntry> overrideFns() { return kFns; }
