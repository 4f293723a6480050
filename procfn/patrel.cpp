// Patient relationship and insured data: the relationship code of the
// patient to the insured, the hierarchical child code, the subscriber and
// patient segments a relationship does not need, and the patient's name and
// address for services at the patient's location.
//
// Relationship codes: "18" self, "01" spouse, "19" child, "G8" other,
// "20" employee. Exports before SET12 carry the practice system's own number
// in <PATREL>; SETPATRELCODE turns it into the code and must run once, before
// any function that tests <PATREL>.
#include "engine/billfile.h"
#include "engine/claimtests.h"
#include "engine/state.h"
#include "procfn/registry.h"
#include "tables/strutil.h"
#include "tables/varsub.h"

namespace {

CString patRel() { return varValue("<PATREL>"); }

// Written where an element would otherwise carry the lookup's "NOT FOUND";
// "missing" makes the keyword check reject the bill.
constexpr const char* kPatRelMissing = "Patient relationship missing";

void setPatRelCode(CString&) {
    if (!versionBeforeSet12()) return;
    const char* code = "01";
    switch (CStringToInt(patRel())) {
        case 1: code = "18"; break;
        case 2: code = "01"; break;
        case 3: code = "19"; break;
        case 4: code = "G8"; break;
        default: break;
    }
    CString entry = CString("<PATREL>") + code;
    addVarSubEntry(entry);
}

// A self-insured subscriber has no patient loop below it.
void setPatRelForHL(CString& v) { v = patRel() == "18" ? "0" : "1"; }

void setSbrPatRel(CString& v) { v = patRel() == "18" ? CString("18") : CString(); }

void setSbrOtherPatRel(CString& v) {
    CString rel = patRel();
    v = rel == "NOT FOUND" ? CString(kPatRelMissing) : rel;
}

void deleteIfNotSelf(CString& v) {
    if (patRel() != "18") v = "<<";
}

void deleteIfNotLvl3(CString& v) {
    CString rel = patRel();
    if (rel == "18" || (isMedicaid() && rel == "G8")) v = "<<";
}

void determineKeepInsuredAdd(CString& v) {
    CString rel = patRel();
    bool keep = (isMedicaid() && rel == "G8") || rel == "18" || (rel == "20" && !v.IsEmpty());
    if (!keep) v = "<<";
}

void determineKeepInsuredDmg(CString& v) {
    CString type = insType();
    bool keep = ((type == "BLUE" || type == "COMM") && patRel() != "18") || isWorkersCompClaim();
    if (!keep) v = "<<";
}

// The claim counts as secondary from here on.
void resetSbrTypes(CString&) {
    sSbrType = "S";
    CCurBillFile.setSbr(sSbrType);
}

// Services at the patient's home (12) or a residential facility (16) carry
// the patient's own name and address.
bool atPatientLocation() {
    CString pos = varValue("<CLMLVLPOS>");
    return pos == "12" || pos == "16";
}

void setFromVarIfNeeded(CString& v, const char* name) {
    if (atPatientLocation() && varIsPresent(name)) v = varValue(name);
}

void setPatNameIfNeeded(CString& v) {
    if (atPatientLocation() && varIsPresent("<PATFIRST>") && varIsPresent("<PATLAST>"))
        v = varValue("<PATFIRST>") + " " + varValue("<PATLAST>");
}
void setPatAdd1IfNeeded(CString& v) { setFromVarIfNeeded(v, "<PATADD1>"); }
// The second line follows the first: with a first line from the bill, the
// billing file's second line is replaced too, by "" when there is none.
void setPatAdd2IfNeeded(CString& v) {
    if (atPatientLocation() && varIsPresent("<PATADD1>"))
        v = varIsPresent("<PATADD2>") ? varValue("<PATADD2>") : CString();
}
void setPatCityIfNeeded(CString& v) { setFromVarIfNeeded(v, "<PATCITY>"); }
void setPatStateIfNeeded(CString& v) { setFromVarIfNeeded(v, "<PATSTATE>"); }
void setPatZipIfNeeded(CString& v) { setFromVarIfNeeded(v, "<PATZIP>"); }

const ProcFnEntry kFns[] = {
    VQ_PROCFN("SETPATRELCODE", setPatRelCode, PF_NONE),
    VQ_PROCFN("SETPATRELFORHL", setPatRelForHL, PF_NONE),
    VQ_PROCFN("SETSBRPATREL", setSbrPatRel, PF_NONE),
    VQ_PROCFN("SETSBROTHERPATREL", setSbrOtherPatRel, PF_SKIP_IN_REMIT_ADJUST),
    VQ_PROCFN("DELETEIFNOTSELF", deleteIfNotSelf, PF_SKIP_IN_REMIT_ADJUST),
    VQ_PROCFN("DELETEIFNOTLVL3", deleteIfNotLvl3, PF_SKIP_IN_REMIT_ADJUST),
    VQ_PROCFN("DETERMINEKEEPINSUREDADD", determineKeepInsuredAdd, PF_SKIP_IN_REMIT_ADJUST),
    VQ_PROCFN("DETERMINEKEEPINSUREDDMG", determineKeepInsuredDmg, PF_SKIP_IN_REMIT_ADJUST),
    VQ_PROCFN("RESETSBRTYPES", resetSbrTypes, PF_NONE),
    VQ_PROCFN("SETPATNAMEIFNEEDED", setPatNameIfNeeded, PF_NONE),
    VQ_PROCFN("SETPATADD1IFNEEDED", setPatAdd1IfNeeded, PF_NONE),
    VQ_PROCFN("SETPATADD2IFNEEDED", setPatAdd2IfNeeded, PF_NONE),
    VQ_PROCFN("SETPATCITYIFNEEDED", setPatCityIfNeeded, PF_NONE),
    VQ_PROCFN("SETPATSTATEIFNEEDED", setPatStateIfNeeded, PF_NONE),
    VQ_PROCFN("SETPATZIPIFNEEDED", setPatZipIfNeeded, PF_NONE),
};

}  // namespace

std::span<const ProcFnEntry> patRelFns() { return kFns; }
