// Provider reference qualifiers by NPI policy (parameters NPI and NPIREF),
// referring or not, the no-NPI list, workers' compensation and Medicaid
// clinic rules, and licence-type change requests.
//
// A change request is "CHANGE", a licence code character, a payer selector
// character and the identifier, for example "CHANGEPBILL".
#include "procfn/provlic.h"

#include "config/cfgparam.h"
#include "engine/billfile.h"
#include "engine/claimtests.h"
#include "engine/state.h"
#include "procfn/provlookup.h"
#include "procfn/provnpi.h"
#include "procfn/registry.h"
#include "tables/directive.h"
#include "tables/reftables.h"
#include "tables/strutil.h"

int iSavedLicCharStrip = 0;

bool findProvLicType(CString identifier, CString code, CString selector, CString& licType, CString& strip) {
    vqprov::getMatchPayor(selector);
    const CString& payerKey = selector;
    for (int i : stProvLicTypeTbl.rowsOfCode(code)) {
        const ProvLicTypeRow& row = stProvLicTypeTbl[i];
        if (!procCodeIsEqual(identifier, row.sIDPattern) || !procCodeIsEqual(payerKey, row.sPayorPattern)) continue;
        // The stated length is that of the licence number before its prefix is stripped.
        if (row.sIDLength != "*" &&
            CStringToInt(row.sIDLength) - CStringToInt(row.sStripCount) != identifier.GetLength())
            continue;
        if (row.sInsName != "*" && row.sInsName.Find(sSavedInsName.view()) < 0) continue;
        licType = row.sLicType;
        strip = row.sStripCount;
        return true;
    }
    return false;
}

namespace {

CString param(const char* tag) { return CConfigParam.getVal(tag); }

bool isTaxQualifier(const CString& v) { return v == "SY" || v == "EI"; }

CString billingTaxType() {
    CString level, id, type;
    determineBillProviderLevel(level);
    findProvTaxIDandType(level, id, type);
    return type;
}

bool billProvHasNoNPI() {
    return CCNoNPITbl.matchValue(varValue("<BILLPROVID>")) && !param("NONPITBL").IsEmpty();
}

// Where the qualifier rules hand over: the change-request lookup, or
// straight to the final rule.
enum class Next { ChangeRequest, FinalRule };

void setProvLicType(CString& v) {
    iSavedLicCharStrip = 0;
    const int arrivedLength = v.GetLength();
    // Decided once, on the value as it arrives.
    const bool referring = v.GetLength() >= 7 && v[6] == 'R';
    if (referring && v == "SETVALR") v = providerVarValue("<REFPROVIDTYPE>");

    const CString npi = param("NPI");
    const CString npiRef = param("NPIREF");
    Next next = Next::ChangeRequest;
    if (npi == "Y" && npiRef == "O") {
        CString refNpi;
        if (!referring || findRefProvNPIValue(refNpi)) {
            v = "XX";
            next = Next::FinalRule;
        }
    } else if (npi == "Y" && npiRef == "T") {
        const bool clinic5010 = insType() == "MCDC" && is5010File();
        const CString lastNm1 = CCurBillFile.getLstNm1();
        if (referring) {
            v = "<<";  // these payers take no referring reference
        } else if (billProvHasNoNPI() && !isWorkersCompClaim() && !clinic5010) {
            if (isTaxQualifier(v)) {
                v = billingTaxType();
                next = Next::FinalRule;
            }
        } else if (lastNm1 == "82" && isWorkersCompClaim()) {
            v = "0B";
            next = Next::FinalRule;
        } else if (lastNm1 == "71" && billProvHasNoNPI() && clinic5010) {
            v = "G2";
            next = Next::FinalRule;
        } else {
            v = billingTaxType();
            next = Next::FinalRule;
        }
    } else if (npiRef == "A" && npi == "Y" && isTaxQualifier(v)) {
        v = billingTaxType();
        next = Next::FinalRule;
    } else if (npiRef == "B" && v == "XX") {
        next = Next::FinalRule;
    } else if (npiRef != "O" && npi == "Y" && referring && v.GetLength() < 9 && !isMedicaid()) {
        v = "XX";
        useReferNPIonly = true;
    }

    if (next == Next::ChangeRequest && v.Left(6) == "CHANGE" && arrivedLength > 7 && v.GetLength() > 7) {
        CString licType, strip;
        if (findProvLicType(v.Mid(8), v.Mid(6, 1), v.Mid(7, 1), licType, strip)) {
            v = licType;
            iSavedLicCharStrip = CStringToInt(strip);
        }
    }

    if (npi == "Y" && npiRef == "A" && referring && v == "XX") v = "<<";
}

void stripLicensePrefix(CString& v) {
    if (iSavedLicCharStrip <= 0) return;
    v = v.GetLength() > iSavedLicCharStrip ? v.Mid(iSavedLicCharStrip) : CString();
    iSavedLicCharStrip = 0;
}

const ProcFnEntry kFns[] = {
    VQ_PROCFN("SETPROVLICTYPE", setProvLicType, PF_SKIP_IN_REMIT_ADJUST),
    VQ_PROCFN("STRIPLICENSEPREFIX", stripLicensePrefix, PF_NONE),
};

}  // namespace

std::span<const ProcFnEntry> providerLicFns() { return kFns; }
