// Diagnoses: the claim's list of up to twelve diagnosis codes, the choice
// between its ICD-9 and ICD-10 sets, and the helpers the diagnosis
// functions share. The processing functions of the family are reached
// through the name table.
#pragma once

#include <array>

#include "platform/CString.h"

// The claim's diagnosis codes 1 to 12 (entry i - 1 holds code i), filled by
// LOADCLAIMDIAG and read by getDiagIndex.
constexpr int kClaimDiagCount = 12;
extern std::array<CString, kClaimDiagCount> sClaimDiag;

// Diagnosis n of the set in use: the claim's list ("<CDIAGn>" /
// "<C10DIAGn>") or, when <INSCUST8> is "N", the line's ("<DIAGn>" /
// "<10DIAGn>"). On an ICD-10 claim whose ICD-10 code is missing while the
// ICD-9 code exists, an error text; otherwise "" when there is none. The
// text argument is not used.
CString getDiagnosis(int n, CString unused = CString());

// The position "1".."12" of code in sClaimDiag (first equal entry, exact
// case), or "" for an empty code or one not in the list.
CString getDiagIndex(CString code);
