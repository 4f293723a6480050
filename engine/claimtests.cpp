/*
 * Answers questions about the current run and claim by comparing parameter texts, claim variables
 * and one global flag with fixed codes. A claim variable's answer depends on what has been stored
 * when the test is called.
 */
#include "engine/claimtests.h"

#include "config/cfgparam.h"
#include "engine/state.h"
#include "tables/varsub.h"

bool is5010File() { return CConfigParam.getVal("SPECID").Left(6) == "005010"; }
bool is4010File() { return CConfigParam.getVal("SPECID").Left(6) == "004010"; }

// std::string compares bytes as unsigned char, the order the version texts
// were always compared in.
bool versionAfterSet10() { return CConfigParam.getVal("VERSIONSETTING").str() > "SET10"; }
bool versionBeforeSet12() { return CConfigParam.getVal("VERSIONSETTING").str() < "SET12"; }

CString insType() { return CConfigParam.getVal("INSTYPE"); }
bool isMedicaid() {
    CString t = insType();
    return t == "MCDC" || t == "MCDP";
}

bool isNPIMode() { return CConfigParam.getVal("NPI") == "Y" && CConfigParam.getVal("NPINM109") == "Y"; }

bool isWorkersCompClaim() { return varValue("<INSCUST10>") == "WC" && insType() == "WCMP"; }
bool isAutoAccidentClaim() { return varValue("<INSCUST10>") == "AM"; }

bool isRemitAdjustMode() { return bRemitToAdjust; }

bool isICD10() {
    CString start = CConfigParam.getVal("ICD10_START");
    if (start.IsEmpty()) return false;
    CString firstDos = getVarValue("<FIRSTDOS>");
    // Byte order is date order only while both texts share one year-first layout: with a start of
    // 20151001, 20150930 fails and 20151001 passes.
    return !firstDos.IsEmpty() && firstDos.str() >= start.str();
}

CString varValue(const CString& name) { return getVarValue(name); }

CString varSubstituted(const CString& name) {
    CString v = name;
    doVarSub(v);
    return v;
}

bool varIsSet(const CString& name) {
    CString v = getVarValue(name);
    // Both tests are needed, because a missing variable comes back as the text "NOT FOUND", not as
    // an empty string.
    return !v.IsEmpty() && v != "NOT FOUND";
}

bool varIsPresent(const CString& name) { return getVarValue(name) != "NOT FOUND"; }
