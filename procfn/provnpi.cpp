// Provider NPIs, tax-id qualifiers and legacy ids from the version table,
// and the saved id qualifier of the current loop.
#include "procfn/provnpi.h"

#include "config/cfgparam.h"
#include "engine/billfile.h"
#include "engine/claimtests.h"
#include "engine/state.h"
#include "procfn/payer.h"
#include "procfn/tablematch.h"
#include "procfn/registry.h"
#include "tables/directive.h"
#include "tables/reftables.h"
#include "tables/taxid.h"
#include "tables/varsub.h"


namespace {

CString param(const char* tag) { return CConfigParam.getVal(tag); }

// The export version the version table is searched with.
CString lookupVersion() {
    // Read afresh at each call, so an empty setting and the SET11 default that setValuesFrom2010
    // may store lead to the same rows.
    CString v = param("VERSIONSETTING");
    return v.IsEmpty() ? CString("SET11") : v;
}

// Strips one pair of angle brackets, so "<BILLPROVID>" gives "BILLPROVID". The length test comes
// first because the two index reads need a non-empty string; a name without both brackets comes
// back as it is.
CString bare(const CString& name) {
    if (name.GetLength() >= 2 && name[0] == '<' && name[name.GetLength() - 1] == '>')
        return name.Mid(1, name.GetLength() - 2);
    return name;
}

}  // namespace

// key is both input and output, and a false return has two forms: unchanged when no row matches,
// or replaced by a message when the row's variable has no value. npiLookupResult depends on that
// difference, so a new failure path must keep to one of the two.
bool getNPIVal(CString& key) {
    const VersionRow* row = findVersionRow(lookupVersion(), key);
    if (!row) return false;
    CString name = "<" + row->sVarName + ">";
    CString text = varSubstituted(name);
    // Presence is tested as well as emptiness because substitution leaves the name of an absent
    // variable standing, and that name would pass as an identifier.
    if (!varIsPresent(name) || text.IsEmpty()) {
        key = "Value for " + row->sVarName + " was empty.";
        return false;
    }
    key = text;
    return true;
}

// Works on its own key, so the message a failed lookup writes there never reaches out.
bool findRefProvNPIValue(CString& out) {
    CString key = "FINDNPIREF";
    if (!getNPIVal(key)) return false;
    out = key;
    return true;
}

CString npiLookupResult(const CString& key) {
    CString k = key;
    // A changed key means success or the "was empty" message, and both go out as they are. An
    // unchanged key means no row matched: FINDNPIFAC under an empty VERSIONSETTING gives "Version
    // table entry missing for SET11 FINDNPIFAC".
    if (getNPIVal(k) || k != key) return k;
    return "Version table entry missing for " + lookupVersion() + " " + key;
}

CString providerVarValue(const CString& name) {
    if (!varIsPresent(name)) return "Value for " + bare(name) + " missing.";
    return varValue(name);
}

void determineBillProviderLevel(CString& level) {
    if (insType() == "MCDP" && varValue("<INSPROCTYPE>") != "OP" && !is5010File()) {
        // The pay-to loop bills as the group, every other loop as the individual.
        level = CCurBillFile.getLstNm1() == "87" ? "FINDNPIGROUP" : "FINDNPIPROV";
        return;
    }
    // Depends on what setValuesFrom2010 did to <PRACTPROVID>: its GROUP entry leads to the group
    // key here, its empty entry to the individual one.
    level = varSubstituted("<PRACTPROVID>").IsEmpty() ? "FINDNPIPROV" : "FINDNPIGROUP";
}

void determineLegacyProviderLevel(CString& level) {
    CString npiLevel;
    determineBillProviderLevel(npiLevel);
    level = npiLevel == "FINDNPIGROUP" ? "FINDLEGGROUP" : "FINDLEGPROV";
}

namespace {
// A tax id variable's value; one the bill lacks is a "missing" text naming
// it, never the name itself sent as the id.
CString taxIdVar(const char* name) {
    if (!varIsPresent(name)) return CString("Tax id missing (") + name + ")";
    return varSubstituted(name);
}
}  // namespace

// The first matching rule wins, so the order of the tests is the priority. The tax-id table's
// answer t comes before the bill's own variables, except that at group level <GROUPTAXID> with
// "EI" is filled in first and later branches override it.
void findProvTaxIDandType(CString level, CString& taxId, CString& taxType) {
    CString t;
    CCurTaxIDTbl.getTaxType(varSubstituted("<INSCODE>"), varSubstituted("<PROV>"), varSubstituted("<FACCODE>"), t);
    if (level == "FINDNPIGROUP") {
        taxType = "EI";
        taxId = taxIdVar("<GROUPTAXID>");
        // "PX" puts the individual provider's tax id on a group bill and leaves the qualifier at
        // "EI".
        if (t == "PX") {
            taxId = taxIdVar("<PROVTAXID>");
        } else if (t == "SS") {
            taxType = "SY";
            taxId = taxIdVar("<PROVSS>");
        } else if (varSubstituted("<SPECPROC>") == "PTAX" && !varSubstituted("<INSCUST1>").IsEmpty()) {
            taxType = "SY";
            taxId = taxIdVar("<INSCUST1>");
        } else if (taxId.IsEmpty() && !varSubstituted("<GROUPSSN>").IsEmpty()) {
            taxType = "SY";
            taxId = taxIdVar("<GROUPSSN>");
        } else {
            // From here the id stays <GROUPTAXID> and just the qualifier may change.
            // <GROUPTAXTYPE> decides when filled, so "S" gives "SY"; PRACTICE_TAX_TYPE is
            // consulted when it is empty.
            CString groupType = varSubstituted("<GROUPTAXTYPE>");
            if (groupType.IsEmpty()) {
                if (param("PRACTICE_TAX_TYPE") == "34") taxType = "SY";
            } else if (groupType == "S" || groupType == "SY") {
                taxType = "SY";
            }
        }
        return;
    }
    if (t == "SS") {
        taxType = "SY";
        taxId = taxIdVar("<PROVSS>");
    } else if (!varSubstituted("<PROVTAXID>").IsEmpty()) {
        taxType = "EI";
        taxId = taxIdVar("<PROVTAXID>");
    } else if (!varSubstituted("<PROVSS>").IsEmpty()) {
        taxType = "SY";
        taxId = taxIdVar("<PROVSS>");
    } else {
        // Neither variable holds anything: the id is cleared so that no earlier value of the
        // caller's stays in it.
        taxType = "EI";
        taxId.Empty();
    }
}

namespace {

// A Medicaid clinic whose billing provider is the practice itself and is on
// the no-NPI list keeps its own id and qualifier.
bool isClinicException() {
    // Reads bNoNPI as setNoNPIFlag left it, so SETNONPIFLAG has to run for the current billing
    // provider before the functions that ask here.
    return bNoNPI && insType() == "MCDC" && varValue("<BILLPROVID>") == varValue("<PRACTPROVID>");
}

CString billLevel() {
    CString level;
    determineBillProviderLevel(level);
    return level;
}

CString taxIdAt(const CString& level) {
    CString id, type;
    findProvTaxIDandType(level, id, type);
    return id;
}

// Looks up a copy, for callers that need the outcome and not the identifier or message.
bool lookupSucceeds(const char* key) {
    CString k = key;
    return getNPIVal(k);
}

void setValuesFrom2010(CString&) {
    CString version = param("VERSIONSETTING");
    if (version.IsEmpty()) {
        // Kept for later readers when the level rules allow it; this call
        // goes on with SET11 either way.
        CConfigParam.setVal("VERSIONSETTING", "SET11");
        version = "SET11";
    }
    // The comparison is by text: "SET10" stops here, "SET11" goes on.
    if (version.str() <= "SET10") return;
    // A group whose <PRACTPROVID> is present but empty gets the value "GROUP", which is enough for
    // determineBillProviderLevel to choose the group. A filled one is left alone.
    if (varValue("<GROUPFLAG>") == "GROUP") {
        if (varIsPresent("<PRACTPROVID>") && varValue("<PRACTPROVID>").IsEmpty()) {
            CString e = "<PRACTPROVID>GROUP";
            addVarSubEntry(e);
        }
        return;
    }
    // The entry has nothing after the name, so it carries an empty value and the billing provider
    // counts as an individual.
    CString e = "<PRACTPROVID>";
    addVarSubEntry(e);
}

void setNoNPIFlag(CString&) {
    if (isRemitAdjustMode()) {
        bNoNPI = true;
        return;
    }
    // Assigned on both outcomes, so a true left by an earlier provider does not carry over. The
    // list is searched only in NPI mode with NONPITBL set.
    bNoNPI = isNPIMode() && !param("NONPITBL").IsEmpty() && CCNoNPITbl.matchValue(varValue("<BILLPROVID>"));
}

// The "XX" written by these four functions takes effect later: once SAVEIDTYPE has stored it, the
// SETREFNPI functions read it from sSavedIDType and write an NPI.
void setTaxIDTypeNPI(CString& v) {
    if (isNPIMode()) v = "XX";
}
void setTaxIDTypeWithNoNPI(CString& v) {
    if (isNPIMode() && !bNoNPI) v = "XX";
}
void setTaxIDTypeNPIFac(CString& v) {
    if (isNPIMode() && lookupSucceeds("FINDNPIFAC")) v = "XX";
}
void setTaxIDTypeNPIBillProv(CString& v) {
    if (isNPIMode() && !isClinicException()) v = "XX";
}

// These two keep the billing file's value unless the NPI is there.
void setNPIFac(CString& v) {
    CString k = "FINDNPIFAC";
    if (isNPIMode() && getNPIVal(k)) v = k;
}
void setNPIRef(CString& v) {
    CString k = "FINDNPIREF";
    if (isNPIMode() && getNPIVal(k)) v = k;
}

// Unlike setNPIFac and setNPIRef, this and the next three overwrite the element even when the
// lookup fails, so the error text shows in place of the old value.
void setNPIBillingProv(CString& v) {
    if (isNPIMode() && !isClinicException()) v = npiLookupResult(billLevel());
}
void setNPIBillProv(CString& v) {
    if (isNPIMode() && !bNoNPI) v = npiLookupResult("FINDNPIPROV");
}
void setNPIPractProv(CString& v) {
    if (isNPIMode()) v = npiLookupResult("FINDNPIGROUP");
}
void setNPIRendProv(CString& v) {
    if (isNPIMode()) v = npiLookupResult("FINDNPIDPROV");
}

bool savedIsTaxType() { return sSavedIDType == "EI" || sSavedIDType == "SY"; }

void setRefNPIFac(CString& v) {
    if (sSavedIDType == "XX") v = npiLookupResult("FINDNPIFAC");
}
void setRefNPIRef(CString& v) {
    if (sSavedIDType == "XX") v = npiLookupResult("FINDNPIREF");
}

// The saved qualifier decides the kind of id: "XX" an NPI, "EI" or "SY" a tax id, and any other,
// the empty one included, a legacy id. Up to SET10 that last case leaves the billing file's value.
void setRefNPIBillingProv(CString& v) {
    if (sSavedIDType == "XX") {
        v = npiLookupResult(billLevel());
    } else if (savedIsTaxType()) {
        v = taxIdAt(billLevel());
    } else if (versionAfterSet10()) {
        CString level;
        determineLegacyProviderLevel(level);
        v = npiLookupResult(level);
    }
}

void setRefNPIBillProv(CString& v) {
    if (sSavedIDType == "XX") {
        v = npiLookupResult("FINDNPIPROV");
    } else if (savedIsTaxType()) {
        v = taxIdAt("FINDNPIPROV");
    } else if (isWorkersCompClaim() && sSavedIDType == "0B") {
        v = providerVarValue("<RENDPROVLICENSE>");
    } else if (versionAfterSet10()) {
        v = npiLookupResult("FINDLEGDPROV");
    }
}

void setRefNPIPractProv(CString& v) {
    if (sSavedIDType == "XX") {
        v = npiLookupResult("FINDNPIGROUP");
    } else if (savedIsTaxType()) {
        v = taxIdAt(billLevel());
    } else if (versionAfterSet10()) {
        v = npiLookupResult("FINDLEGGROUP");
    }
}

// Has no legacy branch: with any other saved qualifier the element keeps its value.
void setRefNPIRendProv(CString& v) {
    if (sSavedIDType == "XX") v = npiLookupResult("FINDNPIDPROV");
    else if (savedIsTaxType()) v = taxIdAt(billLevel());
}

void setRefNPIBillProvInsIDRpl(CString& v) {
    if (sSavedIDType == "XX") globalReplacementControl("SETREFNPIBILLPROVINSIDRPL", v);
}

void setFacilityLegacyID(CString& v) {
    if (versionAfterSet10()) v = npiLookupResult("FINDLEGFAC");
}

// "<<" is a dropped reference, not a qualifier.
void saveIDType(CString& v) {
    if (v != "<<") sSavedIDType = v;
}
// Without this a qualifier saved in one loop would steer the SETREFNPI functions of the next.
void resetIDType(CString&) { sSavedIDType.Empty(); }
void clearUseReferNPIonly(CString&) { useReferNPIonly = false; }

// Payers that take NPIs only get no location reference, unless the billing
// provider has no NPI and is known by it.
void removeLoc(CString& v) {
    if (!bNoNPI && param("NPI") == "Y" && param("NPIREF") == "T") v = "<<";
}

constexpr unsigned R = PF_SKIP_IN_REMIT_ADJUST;

// SETNONPIFLAG carries PF_NONE because it handles remit-adjust mode itself, by setting bNoNPI
// there.
const ProcFnEntry kFns[] = {
    VQ_PROCFN("SETVALUESFROM2010", setValuesFrom2010, PF_NONE),
    VQ_PROCFN("SETNONPIFLAG", setNoNPIFlag, PF_NONE),
    VQ_PROCFN("SETTAXIDTYPENPI", setTaxIDTypeNPI, PF_NONE),
    VQ_PROCFN("SETTAXIDTYPEWITHNONPI", setTaxIDTypeWithNoNPI, PF_NONE),
    VQ_PROCFN("SETTAXIDTYPENPIFAC", setTaxIDTypeNPIFac, PF_NONE),
    VQ_PROCFN("SETTAXIDTYPENPIBILLPROV", setTaxIDTypeNPIBillProv, R),
    VQ_PROCFN("SETNPIFAC", setNPIFac, R),
    VQ_PROCFN("SETNPIREF", setNPIRef, PF_NONE),
    VQ_PROCFN("SETNPIBILLINGPROV", setNPIBillingProv, R),
    VQ_PROCFN("SETNPIBILLPROV", setNPIBillProv, R),
    VQ_PROCFN("SETNPIPRACTPROV", setNPIPractProv, PF_NONE),
    VQ_PROCFN("SETNPIRENDPROV", setNPIRendProv, PF_NONE),
    VQ_PROCFN("SETREFNPIFAC", setRefNPIFac, R),
    VQ_PROCFN("SETREFNPIREF", setRefNPIRef, R),
    VQ_PROCFN("SETREFNPIBILLINGPROV", setRefNPIBillingProv, R),
    VQ_PROCFN("SETREFNPIBILLPROV", setRefNPIBillProv, R),
    VQ_PROCFN("SETREFNPIPRACTPROV", setRefNPIPractProv, R),
    VQ_PROCFN("SETREFNPIRENDPROV", setRefNPIRendProv, R),
    VQ_PROCFN("SETREFNPIBILLPROVINSIDRPL", setRefNPIBillProvInsIDRpl, R),
    VQ_PROCFN("SETFACILITYLEGACYID", setFacilityLegacyID, PF_NONE),
    VQ_PROCFN("SAVEIDTYPE", saveIDType, PF_NONE),
    VQ_PROCFN("RESETIDTYPE", resetIDType, PF_NONE),
    VQ_PROCFN("CLEARUSEREFERNPIONLY", clearUseReferNPIonly, PF_NONE),
    VQ_PROCFN("REMOVELOC", removeLoc, PF_NONE),
};

}  // namespace

// The span points into a table with static lifetime, so callers may keep it.
std::span<const ProcFnEntry> providerNpiFns() { return kFns; }
