// Claim adjustment and replacement: the claim frequency code ("1" new, "7"
// replacement, "8" void), remembered as <CLAIMADJUSTCODE> for the rest of
// the claim, and the replaced claim's reference numbers. None of these runs
// while adjustment claims made from a remittance are converted: those
// already carry their codes and references.
#include "procfn/claim_adjust.h"

#include "config/cfgparam.h"
#include "engine/claimtests.h"
#include "procfn/registry.h"
#include "tables/tcn.h"
#include "tables/varsub.h"

namespace {

bool param(const char* tag) { return CConfigParam.getVal(tag) == "Y"; }

// A replacement or void must name the claim it replaces. When the source the
// parameters choose holds no number, the element gets a text the keyword
// check rejects, rather than an empty reference or "NOT FOUND" sent to the
// payer as a claim number.
CString referenceFrom(const char* name) {
    if (varIsSet(name)) return getVarValue(name);
    CString n(name);
    return "Original reference number missing (" + n.Mid(1, n.GetLength() - 2) + ")";
}

void setClaimAdjustType(CString& v) {
    const bool noCustOrigRef = param("NOCUSTORIGREF");
    CString code;
    if (getVarValue("<BILLCUST4>") == "V") code = "8";
    else if (param("NOADJALLOWED")) code = "1";
    else if (noCustOrigRef && varIsSet("<CLMLVLORIGREFNO>")) code = "7";
    else if (!noCustOrigRef && varIsSet("<CLMLVLDETCUST4>")) code = "7";
    else code = "1";
    v = code;
    CString entry = "<CLAIMADJUSTCODE>" + code;
    addVarSubEntry(entry);
    // A new claim may carry the frequency code the practice typed; the
    // claim still counts as new for the reference functions.
    if (code == "1" && param("FREQUENCYCODE") && varIsSet("<BILLCUST6>")) v = getVarValue("<BILLCUST6>");
}

// The reference segment of a new claim is dropped.
void deleteIfNotClaimAdjust(CString& v) {
    if (getVarValue("<CLAIMADJUSTCODE>") == "1") v = "<<";
}

void setClaimAdjustRef(CString& v) {
    if (getVarValue("<CLAIMADJUSTCODE>") == "1") return;
    v = referenceFrom(param("NOCUSTORIGREF") ? "<CLMLVLORIGREFNO>" : "<CLMLVLDETCUST4>");
}

void setDetailAdjustRef(CString& v) {
    if (getVarValue("<CLAIMADJUSTCODE>") == "1") return;
    v = referenceFrom(param("USEORIGREF") ? "<DETLVLORIGREFNO>" : "<DETLVLDETCUST4>");
}

const ProcFnEntry kFns[] = {
    VQ_PROCFN("SETCLAIMADJUSTTYPE", setClaimAdjustType, PF_SKIP_IN_REMIT_ADJUST),
    VQ_PROCFN("DELETEIFNOTCLAIMADJUST", deleteIfNotClaimAdjust, PF_SKIP_IN_REMIT_ADJUST),
    VQ_PROCFN("SETCLAIMADJUSTREF", setClaimAdjustRef, PF_SKIP_IN_REMIT_ADJUST),
    VQ_PROCFN("SETDETAILADJUSTREF", setDetailAdjustRef, PF_SKIP_IN_REMIT_ADJUST),
};

}  // namespace

CString getTCNValue(CString& sMember, CString& sDOS) {
    int row = stTCNTbl.find(sMember, sDOS);
    if (row >= 0) return stTCNTbl.rows[static_cast<std::size_t>(row)].tcn;
    return "ERROR - no TCN to match member " + sMember + " for DOS " + sDOS;
}

std::span<const ProcFnEntry> claimAdjustFns() { return kFns; }
