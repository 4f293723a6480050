// Provider and facility codes of the billing file translated through the
// provider and facility tables; the billing provider's entity type and
// name; id qualifiers that the newer exports carry in claim variables; and
// names and ids passed through the replacement tables.
#include "procfn/provids.h"

#include "config/cfgparam.h"
#include "engine/claimtests.h"
#include "engine/state.h"
#include "procfn/payer.h"
#include "procfn/tablematch.h"
#include "procfn/provnpi.h"
#include "procfn/registry.h"
#include "tables/reftables.h"


namespace {

CString param(const char* tag) { return CConfigParam.getVal(tag); }

// The saved qualifier follows the licence-id type, as SAVEIDTYPE would.
void saveQualifier(const CString& v) {
    if (v != "<<") sSavedIDType = v;
}

// A code without a row stays in the element, so a billing file may carry
// the id itself; a row with an empty column empties it.
void providerColumn(CString& v, bool referring, CString stProvider::*column) {
    if (const stProvider* row = findProvider(v, referring)) v = row->*column;
}

void findTaxIDType(CString& v) {
    if (!v.IsEmpty()) providerColumn(v, false, &stProvider::sTaxIDType);
}
void findTaxID(CString& v) {
    if (!v.IsEmpty()) providerColumn(v, false, &stProvider::sTaxID);
}
void findLicIDType(CString& v) {
    if (v.IsEmpty()) v = param("PROVIDTYPE");
    else providerColumn(v, false, &stProvider::sLicIDType);
    saveQualifier(v);
}
void findLicID(CString& v) {
    if (!v.IsEmpty()) providerColumn(v, false, &stProvider::sLicID);
}

void findReferTaxIDType(CString& v) {
    if (!v.IsEmpty()) providerColumn(v, true, &stProvider::sTaxIDType);
    CString npi;
    if (isNPIMode() && findRefProvNPIValue(npi)) v = "XX";
}
void findReferTaxID(CString& v) {
    if (!v.IsEmpty()) providerColumn(v, true, &stProvider::sTaxID);
}
void findReferLicIDType(CString& v) {
    if (v.IsEmpty()) v = param("PROVIDTYPE");
    else providerColumn(v, true, &stProvider::sLicIDType);
    saveQualifier(v);
}
// The newer exports name the referring provider's legacy code through the
// version table; the provider table then gives its licence id.
void findReferLicID(CString& v) {
    if (versionAfterSet10()) v = npiLookupResult("FINDLEGREF");
    if (!v.IsEmpty()) providerColumn(v, true, &stProvider::sLicID);
}

void findFacilityID(CString& v) {
    if (!v.IsEmpty()) {
        if (const stFacility* row = findFacility(v)) v = row->sFacID;
        return;
    }
    // An empty <FACID2> takes the location parameter; a bill without the
    // variable says the facility id is missing.
    if (!varIsPresent("<FACID2>")) v = "Facility id missing (<FACID2>)";
    else v = varIsSet("<FACID2>") ? varValue("<FACID2>") : param("LOC");
}
void findPOS(CString& v) {
    if (v.IsEmpty()) {
        v = param("POS");
        return;
    }
    if (const stFacility* row = findFacility(v)) v = row->sPOS;
}

// A variable the bill lacks does not make the provider a non-person; only an
// empty name does.
bool billProvIsNonPerson() {
    CString level;
    determineBillProviderLevel(level);
    return level == "FINDNPIGROUP" || varValue("<BPROVFIRST>").IsEmpty() || varValue("<BPROVLAST>").IsEmpty();
}

void setBillProvLevel(CString& v) { v = billProvIsNonPerson() ? "2" : "1"; }
void setBillProvLast(CString& v) {
    v = providerVarValue(billProvIsNonPerson() ? "<PRACTICENAME>" : "<BPROVLAST>");
}
void setBillProvFirst(CString& v) {
    if (!billProvIsNonPerson()) v = providerVarValue("<BPROVFIRST>");
}
// An empty middle name sends none; a bill without the variable says it is
// missing, like the first and last names.
void setBillProvMid(CString& v) {
    if (!billProvIsNonPerson()) v = providerVarValue("<BPROVMID>");
}

bool isNpiOrEin(const CString& v) { return v == "XX" || v == "EI"; }

void setBillProvIndicator(CString& v) {
    if (versionAfterSet10()) v = "CHANGEPBILL";
}
void setReferIDType(CString& v) {
    if (versionAfterSet10()) v = "SETVALR";
}
void setSupervisorIDType(CString& v) {
    if (versionAfterSet10()) v = providerVarValue("<SUPERIDTYPE>");
}
void setFacilityIDType(CString& v) {
    if (versionAfterSet10()) v = providerVarValue("<FACIDTYPE>");
}
void setBillProvIDType(CString& v) {
    if (!versionAfterSet10() || isNpiOrEin(v)) return;
    CString level;
    determineBillProviderLevel(level);
    v = providerVarValue(level == "FINDNPIGROUP" ? "<PRACTPROVIDTYPE>" : "<BILLPROVIDTYPE>");
}
void setBillPractIDType(CString& v) {
    if (versionAfterSet10() && !isNpiOrEin(v)) v = providerVarValue("<BILLPROVIDTYPE>");
}
void setRendProvIDType(CString& v) {
    if (versionAfterSet10() && !isNpiOrEin(v)) v = providerVarValue("<BILLPROVIDTYPE>");
}

// The billing provider's data, or the supervisor's when the supervising
// rules chose that loop; the provider's own data may still be replaced.
void fromSupervisingBase(CString& v, const char* key, const char* providerVar, const char* superVar) {
    if (sSupervisingSegBase == "SUPER") {
        v = providerVarValue(superVar);
        return;
    }
    if (sSupervisingSegBase == "PROVIDER") v = providerVarValue(providerVar);
    globalReplacementControl(key, v);
}

void setBillProvLastRpl(CString& v) { fromSupervisingBase(v, "SETBILLPROVLASTRPL", "<BPROVLAST>", "<SUPERLAST>"); }
void setBillProvFirstRpl(CString& v) {
    fromSupervisingBase(v, "SETBILLPROVFIRSTRPL", "<BPROVFIRST>", "<SUPERFIRST>");
}
void setBillProvTaxRpl(CString& v) { fromSupervisingBase(v, "SETBILLPROVTAXRPL", "<PROVNPI>", "<SUPERNPI>"); }
void setBillProvInsIDRpl(CString& v) {
    fromSupervisingBase(v, "SETBILLPROVINSIDRPL", "<BILLPROVID>", "<SUPERID>");
}

constexpr unsigned R = PF_SKIP_IN_REMIT_ADJUST;

const ProcFnEntry kFns[] = {
    VQ_PROCFN("FINDTAXIDTYPE", findTaxIDType, PF_NONE),
    VQ_PROCFN("FINDTAXID", findTaxID, PF_NONE),
    VQ_PROCFN("FINDLICIDTYPE", findLicIDType, PF_NONE),
    VQ_PROCFN("FINDLICID", findLicID, PF_NONE),
    VQ_PROCFN("FINDREFERTAXIDTYPE", findReferTaxIDType, R),
    VQ_PROCFN("FINDREFERTAXID", findReferTaxID, PF_NONE),
    VQ_PROCFN("FINDREFERLICIDTYPE", findReferLicIDType, PF_NONE),
    VQ_PROCFN("FINDREFERLICID", findReferLicID, R),
    VQ_PROCFN("FINDFACILITYID", findFacilityID, PF_NONE),
    VQ_PROCFN("FINDPOS", findPOS, PF_NONE),
    VQ_PROCFN("SETBILLPROVLEVEL", setBillProvLevel, R),
    VQ_PROCFN("SETBILLPROVLAST", setBillProvLast, R),
    VQ_PROCFN("SETBILLPROVFIRST", setBillProvFirst, R),
    VQ_PROCFN("SETBILLPROVMID", setBillProvMid, R),
    VQ_PROCFN("SETBILLPROVINDICATOR", setBillProvIndicator, PF_NONE),
    VQ_PROCFN("SETREFERIDTYPE", setReferIDType, R),
    VQ_PROCFN("SETSUPERVISORIDTYPE", setSupervisorIDType, PF_NONE),
    VQ_PROCFN("SETFACILITYIDTYPE", setFacilityIDType, PF_NONE),
    VQ_PROCFN("SETBILLPROVIDTYPE", setBillProvIDType, PF_NONE),
    VQ_PROCFN("SETBILLPRACTIDTYPE", setBillPractIDType, PF_NONE),
    VQ_PROCFN("SETRENDPROVIDTYPE", setRendProvIDType, R),
    VQ_PROCFN("SETBILLPROVLASTRPL", setBillProvLastRpl, PF_NONE),
    VQ_PROCFN("SETBILLPROVFIRSTRPL", setBillProvFirstRpl, PF_NONE),
    VQ_PROCFN("SETBILLPROVTAXRPL", setBillProvTaxRpl, PF_NONE),
    VQ_PROCFN("SETBILLPROVINSIDRPL", setBillProvInsIDRpl, PF_NONE),
};

}  // namespace

std::span<const ProcFnEntry> providerIdFns() { return kFns; }
