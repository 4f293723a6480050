// Parameter defaults for elements the practice system leaves empty:
// submitter and receiver ids, contact data, the X12 version id, practice
// identifiers. Only the empty text counts as empty; a blank is a value.
#include "config/cfgparam.h"
#include "engine/state.h"
#include "procfn/registry.h"
#include "tables/ctlfile.h"
#include "tables/varsub.h"

namespace {

void fillFromParamIfEmpty(CString& v, const char* tag) {
    if (v.IsEmpty()) v = CConfigParam.getVal(tag);
}

void gs02IfNull(CString& v) { fillFromParamIfEmpty(v, "SENDNAME_GS02"); }
void GS03ifNull(CString& v) {
    fillFromParamIfEmpty(v, "RECNAME_GS03");
    // The receiver of the group is the payer of the bill, whatever filled it.
    sSavedIDPayor = v;
}
void etinIfNull(CString& v) { fillFromParamIfEmpty(v, "SENDID_ISA06"); }
void specIDIfNull(CString& v) { fillFromParamIfEmpty(v, "SPECID"); }
void techNameIfNull(CString& v) { fillFromParamIfEmpty(v, "CONTACTNAME"); }
void techPhoneIfNull(CString& v) { fillFromParamIfEmpty(v, "CONTACTPHONE"); }
void medicaidPracIDIfNull(CString& v) { fillFromParamIfEmpty(v, "INSGRPPRACT"); }
void setSubmitterNameIfNull(CString& v) { fillFromParamIfEmpty(v, "SUBMITTER_NAME"); }
void setInsPayorNameIfNull(CString& v) { fillFromParamIfEmpty(v, "INS_PAYOR_NAME"); }
void setPracticeTaxTypeIfNull(CString& v) { fillFromParamIfEmpty(v, "PRACTICE_TAX_TYPE"); }
void setTaxonomy(CString& v) { fillFromParamIfEmpty(v, "TAXONOMY"); }

// Text left in a revenue code that neither the parameter nor the bill could
// fill. "missing" makes the keyword check reject the bill instead of sending
// a made-up revenue code to the payer.
constexpr const char* kRevenueCodeMissing = "Revenue code missing";

void setRevenueCode(CString& v) {
    fillFromParamIfEmpty(v, "REVENUECODE");
    if (!v.IsEmpty()) return;
    CString rev = getVarValue("<REVENUE>");
    v = rev == "NOT FOUND" ? CString(kRevenueCodeMissing) : rev;
}

void saExceptionIfNull(CString& v) {
    CString sa = getVarValue("<SAEXCPT>");
    if (!sa.IsEmpty() && sa != "NOT FOUND") v = sa;
    fillFromParamIfEmpty(v, "SAEXCP");
}

void useVQShortNameIfFound(CString& v) {
    CString shortName = CConfigParam.getVal("RECNAME_SHORT");
    if (!shortName.IsEmpty()) v = shortName;
}

// "CFSUB" + tag: the parameter tag names a claim variable whose value goes
// into the element. A value left as "CFSUB..." is caught by its own check.
void setParmValue(CString& v) {
    if (v.Left(5) != "CFSUB") return;
    CString text = CConfigParam.getVal(v.Mid(5));
    CString before = text;
    doVarSub(text);
    if (text == before) return;
    stripSpace(text);
    v = text;
}

const ProcFnEntry kFns[] = {
    VQ_PROCFN("GS02IFNULL", gs02IfNull, PF_NONE),
    VQ_PROCFN("GS03IFNULL", GS03ifNull, PF_NONE),
    VQ_PROCFN("ETINIFNULL", etinIfNull, PF_NONE),
    VQ_PROCFN("SPECIDIFNULL", specIDIfNull, PF_NONE),
    VQ_PROCFN("TECHNAMEIFNULL", techNameIfNull, PF_NONE),
    VQ_PROCFN("TECHPHONEIFNULL", techPhoneIfNull, PF_NONE),
    VQ_PROCFN("MEDICAIDPRACIDIFNULL", medicaidPracIDIfNull, PF_NONE),
    VQ_PROCFN("SETSUBMITTERNAMEIFNULL", setSubmitterNameIfNull, PF_NONE),
    VQ_PROCFN("SETINSPAYORNAMEIFNULL", setInsPayorNameIfNull, PF_NONE),
    VQ_PROCFN("SETPRACTICETAXTYPEIFNULL", setPracticeTaxTypeIfNull, PF_NONE),
    VQ_PROCFN("SETTAXONOMY", setTaxonomy, PF_NONE),
    VQ_PROCFN("SETREVENUECODE", setRevenueCode, PF_NONE),
    VQ_PROCFN("SAEXCEPTIONIFNULL", saExceptionIfNull, PF_NONE),
    VQ_PROCFN("USEVQSHORTNAMEIFFOUND", useVQShortNameIfFound, PF_NONE),
    VQ_PROCFN("SETPARMVALUE", setParmValue, PF_NONE),
};

}  // namespace

std::span<const ProcFnEntry> paramDefaultFns() { return kFns; }
