// X12-version and clinic element rules: elements that take another code on
// a 5010 file, or another form for a Medicaid clinic (INSTYPE "MCDC") on a
// 5010 file. Each acts only when its condition holds and otherwise leaves
// the value as it is.
#include "config/cfgparam.h"
#include "engine/claimtests.h"
#include "engine/state.h"
#include "procfn/provnpi.h"
#include "procfn/registry.h"
#include "tables/directive.h"
#include "tables/reftables.h"
#include "tables/varsub.h"

namespace {

CString param(const char* tag) { return CConfigParam.getVal(tag); }

bool isClinic5010() { return insType() == "MCDC" && is5010File(); }

// The billing provider of a clinic claim on a 5010 file is on the no-NPI
// list, and a list is in use.
bool isNoNPIClinicClaim() {
    return CCNoNPITbl.matchValue(varValue("<BILLPROVID>")) && !param("NONPITBL").IsEmpty() && isClinic5010();
}

void setToDif5010(CString& v) {
    if (is5010File()) v = "D";
}
void settoDNif5010(CString& v) {
    if (is5010File()) v = "DN";
}
void setFacNM1Code(CString& v) {
    if (is5010File()) v = "77";
}
void setFacCodeQualif(CString& v) {
    if (is5010File()) v = param("FACCODEQUALIF");
}
void setPatientSigSource(CString& v) {
    if (is5010File()) v = param("PATSIGSOURCE");
}
// The group's receiver id becomes the interchange receiver's for the two
// payers that want it, or for any receiver when GS03 is not checked.
void GS03Reset5010Val(CString& v) {
    if (is5010File() && (v == "MMISNYDOH" || v == "BS803" || param("RECNAME_GS03") == "NCHK"))
        v = param("RECNAME_ISA08");
}
void setToRD8IfClinic5010(CString& v) {
    if (isClinic5010()) v = "RD8";
}
// A single date becomes the range from that date to itself, the form the
// qualifier "RD8" announces.
void setToDateRangeIfClinic5010(CString& v) {
    if (isClinic5010() && v.Find('-') < 0) v = v + "-" + v;
}
void setToNullIfClinic5010(CString& v) {
    if (isClinic5010()) v.Empty();
}
void setHCIfClinic5010(CString& v) {
    if (isClinic5010()) v = "HC";
}
void setLUasG2(CString& v) {
    if (isNoNPIClinicClaim()) v = "G2";
}
// The legacy id goes directly in front of the locator, without a separator.
// Without one the value says what is missing (the lookup's error text, or
// the version-table entry), never the bare key "FINDLEGPROV" as an id.
void resetLocatorProvID(CString& v) {
    if (!isNoNPIClinicClaim()) return;
    CString id = "FINDLEGPROV";
    // The version-table lookup of the provider family.
    if (!getNPIVal(id) && id == "FINDLEGPROV") {
        v = npiLookupResult(id);
        return;
    }
    v = id + v;
}

constexpr unsigned R = PF_SKIP_IN_REMIT_ADJUST;

const ProcFnEntry kFns[] = {
    VQ_PROCFN("SETTODIF5010", setToDif5010, PF_NONE),
    VQ_PROCFN("SETTODNIF5010", settoDNif5010, R),
    VQ_PROCFN("SETFACNM1CODE", setFacNM1Code, PF_NONE),
    VQ_PROCFN("SETFACCODEQUALIF", setFacCodeQualif, PF_NONE),
    VQ_PROCFN("SETPATIENTSIGSOURCE", setPatientSigSource, PF_NONE),
    VQ_PROCFN("GS03RESET5010VAL", GS03Reset5010Val, PF_NONE),
    // The one key that is not its function's name: one T.
    VQ_PROCFN("SETORD8IFCLINIC5010", setToRD8IfClinic5010, R),
    VQ_PROCFN("SETTODATERANGEIFCLINIC5010", setToDateRangeIfClinic5010, R),
    VQ_PROCFN("SETTONULLIFCLINIC5010", setToNullIfClinic5010, PF_NONE),
    VQ_PROCFN("SETHCIFCLINIC5010", setHCIfClinic5010, PF_NONE),
    VQ_PROCFN("SETLUASG2", setLUasG2, PF_NONE),
    VQ_PROCFN("RESETLOCATORPROVID", resetLocatorProvID, PF_NONE),
};

}  // namespace

std::span<const ProcFnEntry> versionRuleFns() { return kFns; }
