// Segment and element deletion rules. Each function decides for the one
// segment or element it is bound to: the value stays when it belongs on the
// claim, "<<" drops the segment (bound to element 1 or 3), "" empties only
// the element. None reads the value it is given.
//
// Claim variables are read by lookup: one the bill does not hold reads
// "NOT FOUND" and so counts as not empty, which several rules rely on.
#include "procfn/deletion.h"

#include "config/cfgparam.h"
#include "engine/claimtests.h"
#include "engine/state.h"
#include "procfn/registry.h"
#include "tables/ctlfile.h"
#include "tables/varsub.h"

CString sSupervisingSegBase;

namespace {

bool notEmpty(const char* name) { return !varValue(name).IsEmpty(); }
bool isClinic() { return insType() == "MCDC"; }
CString trimmedVar(const char* name) {
    CString v = varValue(name);
    stripSpace(v);
    return v;
}

void dropUnless(CString& v, bool keep) {
    if (!keep) v = "<<";
}
void clearUnless(CString& v, bool keep) {
    if (!keep) v.Empty();
}

bool isBillGroup() {
    return insType() == "MCDP" && notEmpty("<PRACTPROVID>") && varValue("<INSPROCTYPE>") != "OP" && !is5010File();
}
void deleteIfNotBillGroup(CString& v) { dropUnless(v, isBillGroup()); }
void deleteIfNotBillGroupORPayTo(CString& v) { dropUnless(v, isBillGroup()); }

void deleteIfNoReferring(CString& v) {
    CString specProc = varValue("<SPECPROC>");
    bool keep = (!trimmedVar("<REFPROVCODE>").IsEmpty() && specProc != "REF" && specProc != "OVRR") ||
                (specProc == "REF" && notEmpty("<REFPROVID>") && isMedicaid()) ||
                (specProc == "REF" && notEmpty("<REFPROVID1>") && !isMedicaid());
    dropUnless(v, keep);
}

// A clinic claim loses the attending provider only when the practice
// provider is named, is not "GROUP" and is the billing provider.
void deleteIfNoAttending(CString& v) {
    CString type = insType();
    CString pract = varValue("<PRACTPROVID>");
    bool keep = (!isMedicaid() && !pract.IsEmpty()) ||
                (type == "MCDC" && (pract.IsEmpty() || pract != varValue("<BILLPROVID>") || pract == "GROUP")) ||
                (type == "MCDP" && varValue("<INSPROCTYPE>") == "OP") ||
                (type == "MCDP" && is5010File() && !pract.IsEmpty());
    dropUnless(v, keep);
}

// The loop the supervising provider comes from, or "" when the segment has
// none; the referring-provider source is not open to the id segments.
CString supervisingBase(bool allowReferring) {
    if (notEmpty("<SUPERCODE>")) return "SUPER";
    if (allowReferring && !isMedicaid() && varValue("<SPECPROC>") == "SPVR") {
        CString last = trimmedVar("<LASTCONSULT>");
        if (!last.IsEmpty() && last != "////") return "REFER";
    }
    if (isMedicaid() && varValue("<PROVCUST8>") == "SUPERVISED") return "PROVIDER";
    return CString();
}
void keepIfSupervised(CString& v, bool allowReferring) {
    CString base = supervisingBase(allowReferring);
    if (base.IsEmpty())
        v = "<<";
    else
        sSupervisingSegBase = base;
}
void deleteIfNoSupervising(CString& v) { keepIfSupervised(v, true); }
void deleteIfNoSupervisingID(CString& v) { keepIfSupervised(v, false); }

void DeleteIfNot5010OrMedicare(CString& v) { dropUnless(v, is5010File() || !isMedicaid()); }
void deleteIf5010(CString& v) { dropUnless(v, !is5010File()); }
void deleteIf4010(CString& v) { dropUnless(v, !is4010File()); }
void deleteIfClinicNot5010(CString& v) { dropUnless(v, !isClinic() || is5010File()); }
void deleteIfClinic5010(CString& v) { dropUnless(v, !isClinic() || !is5010File()); }
void deleteIfNotClinic(CString& v) { dropUnless(v, isClinic()); }
void deleteIf5010withNPI(CString& v) { dropUnless(v, !is5010File() || bNoNPI || isWorkersCompClaim()); }
// Empties the element only: bound to element 1 it does not drop the segment.
void deleteIf5010NoNPI(CString& v) { clearUnless(v, !bNoNPI || !is5010File()); }
// A note held with an empty value still keeps its segment; the taxonomy
// needs a value.
void deleteIfNoNote(CString& v) { dropUnless(v, varIsPresent("<DETNOTE>")); }
void deleteIfNoTaxonomy(CString& v) { dropUnless(v, varIsSet("<PRVTAXONOMY>")); }
void DeleteIfDME(CString& v) { dropUnless(v, CConfigParam.getVal("DME") != "Y"); }
void deleteIfPodiatryNotMedicare(CString& v) {
    CString type = insType();
    dropUnless(v, type == "MCAR" || type == "COMM" || varValue("<PROVCUST1>") != "POD");
}
void clearIf5010(CString& v) { clearUnless(v, !is5010File()); }
void clearIf5010Medicaid(CString& v) { clearUnless(v, !is5010File() || !isMedicaid()); }
void clearIfBlue(CString& v) {
    CString type = insType();
    clearUnless(v, type == "MCDC" || type == "MCDP" || type == "COMM" || type == "MCAR");
}
void clearIfComm(CString& v) { clearUnless(v, insType() != "COMM"); }
// Kept so control tables that bind it still load; it has no effect.
void turnPayToOff(CString&) {}

constexpr unsigned R = PF_SKIP_IN_REMIT_ADJUST;

const ProcFnEntry kFns[] = {
    VQ_PROCFN("DELETEIFNOTBILLGROUP", deleteIfNotBillGroup, R),
    VQ_PROCFN("DELETEIFNOTBILLGROUPORPAYTO", deleteIfNotBillGroupORPayTo, R),
    VQ_PROCFN("DELETEIFNOREFERRING", deleteIfNoReferring, R),
    VQ_PROCFN("DELETEIFNOATTENDING", deleteIfNoAttending, R),
    VQ_PROCFN("DELETEIFNOSUPERVISING", deleteIfNoSupervising, R),
    VQ_PROCFN("DELETEIFNOSUPERVISINGID", deleteIfNoSupervisingID, R),
    VQ_PROCFN("DELETEIFNOT5010ORMEDICARE", DeleteIfNot5010OrMedicare, R),
    VQ_PROCFN("DELETEIF5010", deleteIf5010, R),
    VQ_PROCFN("DELETEIF4010", deleteIf4010, R),
    VQ_PROCFN("DELETEIFCLINICNOT5010", deleteIfClinicNot5010, R),
    VQ_PROCFN("DELETEIFCLINIC5010", deleteIfClinic5010, R),
    VQ_PROCFN("DELETEIFNOTCLINIC", deleteIfNotClinic, R),
    VQ_PROCFN("DELETEIF5010WITHNPI", deleteIf5010withNPI, R),
    VQ_PROCFN("DELETEIF5010NONPI", deleteIf5010NoNPI, PF_NONE),
    VQ_PROCFN("DELETEIFNONOTE", deleteIfNoNote, R),
    VQ_PROCFN("DELETEIFNOTAXONOMY", deleteIfNoTaxonomy, R),
    VQ_PROCFN("DELETEIFDME", DeleteIfDME, R),
    VQ_PROCFN("DELETEIFPODIATRYNOTMEDICARE", deleteIfPodiatryNotMedicare, PF_NONE),
    VQ_PROCFN("CLEARIF5010", clearIf5010, R),
    VQ_PROCFN("CLEARIF5010MEDICAID", clearIf5010Medicaid, PF_NONE),
    VQ_PROCFN("CLEARIFBLUE", clearIfBlue, PF_NONE),
    VQ_PROCFN("CLEARIFCOMM", clearIfComm, PF_NONE),
    VQ_PROCFN("TURNPAYTOOFF", turnPayToOff, PF_NONE),
};

}  // namespace

std::span<const ProcFnEntry> deletionFns() { return kFns; }
