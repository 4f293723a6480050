// Workers' compensation and auto accident rules. On a workers' compensation
// claim (<INSCUST10> "WC" and INSTYPE "WCMP") the employer takes the
// insured's place, the related cause is employment and the patient's social
// security number and an authorisation number are required; an auto
// accident claim (<INSCUST10> "AM") carries the accident cause and state.
// INCREMENTWCREQ counts the workers' compensation items of a claim for the
// check that wants exactly one.
#include "config/cfgparam.h"
#include "engine/claimtests.h"
#include "engine/state.h"
#include "procfn/registry.h"
#include "tables/varsub.h"

namespace {

// Texts written where the bill lacks the variable an element is taken from,
// in place of the lookup's "NOT FOUND": "missing" makes the keyword check
// reject the bill instead of sending a made-up name or state to the payer.
constexpr const char* kEmployerMissing = "Employer name missing";
constexpr const char* kAutoStateMissing = "Auto accident state missing";
constexpr const char* kInsNameMissing = "Insurance name missing";

CString valueOrMissing(const char* name, const char* missingText) {
    CString v = varValue(name);
    return v == "NOT FOUND" ? CString(missingText) : v;
}

void setVar(const char* name, const char* text) {
    CString entry = CString(name) + text;
    addVarSubEntry(entry);
}

void resetInsuredEntity(CString& v) {
    if (isWorkersCompClaim()) v = "2";  // non-person entity: the employer
}
void resetInsuredName(CString& v) {
    if (isWorkersCompClaim()) v = valueOrMissing("<EMPNAME>", kEmployerMissing);
}
void resetInsuredType(CString& v) {
    if (isWorkersCompClaim()) v.Empty();
}
void resetToBlankForWC(CString& v) {
    if (isWorkersCompClaim()) v.Empty();
}
void resetRelatedCauses(CString& v) {
    if (isWorkersCompClaim())
        v = "EM";
    else if (isAutoAccidentClaim())
        v = "AA";
}
void resetAddStateForAuto(CString& v) {
    if (isAutoAccidentClaim()) v = valueOrMissing("<AUTOSTATE>", kAutoStateMissing);
}
void resetDateType(CString& v) {
    if (isWorkersCompClaim()) v = "431";
}
// Only the exact "N" asks for the practice system's payer name; any other
// value, "" included, keeps the billing file's.
void resetInsName(CString& v) {
    if (CConfigParam.getVal("USEVQPAYORNAME") == "N") v = valueOrMissing("<INSNAME>", kInsNameMissing);
}
void deleteIfWC(CString& v) {
    if (isWorkersCompClaim()) v = "<<";
}
void setSSDefault(CString&) {
    if (isWorkersCompClaim() && !varIsSet("<PATIENTSS>")) setVar("<PATIENTSS>", "999999999");
}
void setAuthDefault(CString&) {
    if (isWorkersCompClaim() && !varIsSet("<CLMLVLAUTHNO>")) setVar("<CLMLVLAUTHNO>", "UNKNOWN");
}
void incrementWCReq(CString&) { iCountWCReq += 1; }
void setPrimaryID(CString& v) {
    CString entry = CString("<CLMINSUREDID>") + (v.IsEmpty() ? CString("UNKNOWN") : v);
    addVarSubEntry(entry);
}

const ProcFnEntry kFns[] = {
    VQ_PROCFN("RESETINSUREDENTITY", resetInsuredEntity, PF_NONE),
    VQ_PROCFN("RESETINSUREDNAME", resetInsuredName, PF_NONE),
    VQ_PROCFN("RESETINSUREDTYPE", resetInsuredType, PF_NONE),
    VQ_PROCFN("RESETTOBLANKFORWC", resetToBlankForWC, PF_NONE),
    VQ_PROCFN("RESETRELATEDCAUSES", resetRelatedCauses, PF_NONE),
    VQ_PROCFN("RESETADDSTATEFORAUTO", resetAddStateForAuto, PF_NONE),
    VQ_PROCFN("RESETDATETYPE", resetDateType, PF_NONE),
    VQ_PROCFN("RESETINSNAME", resetInsName, PF_NONE),
    VQ_PROCFN("DELETEIFWC", deleteIfWC, PF_SKIP_IN_REMIT_ADJUST),
    VQ_PROCFN("SETSSDEFAULT", setSSDefault, PF_NONE),
    VQ_PROCFN("SETAUTHDEFAULT", setAuthDefault, PF_NONE),
    VQ_PROCFN("INCREMENTWCREQ", incrementWCReq, PF_NONE),
    VQ_PROCFN("SETPRIMARYID", setPrimaryID, PF_NONE),
};

}  // namespace

std::span<const ProcFnEntry> wcAutoFns() { return kFns; }
