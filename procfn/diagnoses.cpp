// Diagnoses and ICD-10: the claim's diagnosis elements and qualifiers, the
// line's pointers into the claim's list, and the "A" that marks an ICD-10
// qualifier. The physician functions put diagnosis n into element n, the
// clinic functions diagnosis n + 1 into element n.
#include "procfn/diagnoses.h"

#include "config/cfgparam.h"
#include "engine/claimtests.h"
#include "engine/state.h"
#include "procfn/registry.h"
#include "tables/strutil.h"
#include "tables/varsub.h"

std::array<CString, kClaimDiagCount> sClaimDiag;

namespace {

bool isFound(const CString& v) { return !v.IsEmpty() && v != "NOT FOUND"; }

bool medicaidClinicBeyondFirst() { return insType() == "MCDC" && iProcessingFieldNo > 1; }

}  // namespace

CString getDiagnosis(int n, CString) {
    CString name = "<";
    if (getVarValue("<INSCUST8>") != "N") name += "C";
    if (isICD10()) name += "10";
    name += "DIAG" + IntToCString(n) + ">";
    CString v = getVarValue(name);
    if (isFound(v)) return v;
    int at = name.Find("10DIAG");
    if (at >= 0) {
        CString icd9 = name.Left(at) + name.Mid(at + 2);
        if (isFound(getVarValue(icd9))) return "ERROR: ICD10 Diagnosis Value missing, but ICD9 value exists";
    }
    return CString();
}

CString getDiagIndex(CString code) {
    if (code.IsEmpty()) return CString();
    for (int i = 0; i < kClaimDiagCount; ++i)
        if (sClaimDiag[static_cast<std::size_t>(i)] == code) return IntToCString(i + 1);
    return CString();
}

namespace {

void loadClaimDiag(CString&) {
    const char* prefix = isICD10() ? "<C10DIAG" : "<CDIAG";
    for (int i = 0; i < kClaimDiagCount; ++i)
        sClaimDiag[static_cast<std::size_t>(i)] = getVarValueN(prefix + IntToCString(i + 1) + ">");
}

// The line's diagnosis n as a pointer into the claim's list.
CString diagIndex(int n) {
    CString name = (isICD10() ? "<10DIAG" : "<DIAG") + IntToCString(n) + ">";
    return getDiagIndex(getVarValueN(name));
}

void setDiagIndex1(CString& v) { v = diagIndex(1); }
// With ONEDIAG a line sends its first pointer only.
void setDiagIndex2(CString& v) { v = CConfigParam.getVal("ONEDIAG") == "Y" ? CString() : diagIndex(2); }
void setDiagIndex3(CString& v) { v = CConfigParam.getVal("ONEDIAG") == "Y" ? CString() : diagIndex(3); }
void setDiagIndex4(CString& v) { v = CConfigParam.getVal("ONEDIAG") == "Y" ? CString() : diagIndex(4); }

// A Medicaid clinic claim carries its diagnosis in the first element only.
void setDiagCodePhysician(CString& v) {
    if (medicaidClinicBeyondFirst()) v.Empty();
    else v = getDiagnosis(iProcessingFieldNo);
}
void setDiagCodePhysicianBF(CString& v) {
    if (medicaidClinicBeyondFirst()) v.Empty();
    else if (!getDiagnosis(iProcessingFieldNo).IsEmpty()) v = "BF";
}
void setDiagCodeClinic(CString& v) { v = getDiagnosis(iProcessingFieldNo + 1); }
void setDiagCodeClinicBF(CString& v) {
    if (!getDiagnosis(iProcessingFieldNo + 1).IsEmpty()) v = "BF";
}

void deleteIfOnlyOneDiag(CString& v) {
    if (getDiagnosis(2).IsEmpty()) v = "<<";
}

void insertAifICD10(CString& v) {
    if (isICD10() && !v.IsEmpty()) v = "A" + v;
}

// A two-letter qualifier becomes a composite: first letter, component
// separator, second letter. Without a separator only the first letter
// remains.
void procDiagnosis(CString& v) {
    if (v.GetLength() < 2) return;
    CString sep = CConfigParam.getVal("ANSIELEMENT");
    CString out = v.Left(1);
    if (!sep.IsEmpty()) out += sep.Left(1) + v.Mid(1, 1);
    v = out;
}

const ProcFnEntry kFns[] = {
    VQ_PROCFN("LOADCLAIMDIAG", loadClaimDiag, PF_NONE),
    VQ_PROCFN("SETDIAGINDEX1", setDiagIndex1, PF_NONE),
    VQ_PROCFN("SETDIAGINDEX2", setDiagIndex2, PF_NONE),
    VQ_PROCFN("SETDIAGINDEX3", setDiagIndex3, PF_NONE),
    VQ_PROCFN("SETDIAGINDEX4", setDiagIndex4, PF_NONE),
    VQ_PROCFN("SETDIAGCODEPHYSICIAN", setDiagCodePhysician, PF_NONE),
    VQ_PROCFN("SETDIAGCODEPHYSICIANBF", setDiagCodePhysicianBF, PF_NONE),
    VQ_PROCFN("SETDIAGCODECLINIC", setDiagCodeClinic, PF_NONE),
    VQ_PROCFN("SETDIAGCODECLINICBF", setDiagCodeClinicBF, PF_NONE),
    VQ_PROCFN("DELETEIFONLYONEDIAG", deleteIfOnlyOneDiag, PF_SKIP_IN_REMIT_ADJUST),
    VQ_PROCFN("INSERTAIFICD10", insertAifICD10, PF_NONE),
    VQ_PROCFN("PROCDIAGNOSIS", procDiagnosis, PF_NONE),
};

}  // namespace

std::span<const ProcFnEntry> diagnosisFns() { return kFns; }
