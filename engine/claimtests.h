// Tests that many processing and check functions repeat, and the four ways
// of reading a claim variable.
//
// Every test reads the parameters in force (CConfigParam, values upper-
// cased, "" for an absent tag) and the claim variables afresh at each call;
// nothing is cached, so a parameter changed between two calls is seen.
#pragma once

#include "platform/CString.h"

// The first six characters of SPECID are "005010" / "004010". Neither
// holds for any other or an empty SPECID.
bool is5010File();
bool is4010File();

// VERSIONSETTING compared byte by byte with "SET10" / "SET12" (a text that
// is a prefix of the other is the smaller): SET11 and SET12 are after SET10;
// "", SET05, SET10 and SET11 are before SET12.
bool versionAfterSet10();
bool versionBeforeSet12();

// INSTYPE: "MCDC" Medicaid clinic, "MCDP" Medicaid physician, "MCAR"
// Medicare, "COMM" commercial, "BLUE" Blue Cross, "WCMP" workers' comp.
CString insType();
bool isMedicaid();  // "MCDC" or "MCDP"

// NPI and NPINM109 are both "Y".
bool isNPIMode();

// <INSCUST10> is "WC" and INSTYPE is "WCMP".
bool isWorkersCompClaim();
// <INSCUST10> is "AM".
bool isAutoAccidentClaim();

// The run converts adjustment claims made from a remittance (bRemitToAdjust).
bool isRemitAdjustMode();

// ICD-10 claim: ICD10_START is set, <FIRSTDOS> is not empty, and <FIRSTDOS>
// compared with ICD10_START byte by byte is not smaller. A claim without
// <FIRSTDOS> reads "NOT FOUND", which sorts after every date: ICD-10.
bool isICD10();

// Claim variables, by name in angle brackets ("<PATREL>"):
// the value upper-cased, or "NOT FOUND" when the claim has no such variable;
CString varValue(const CString& name);
// the value upper-cased, or the name text itself when it is not held;
CString varSubstituted(const CString& name);
// held with a value that is neither "" nor "NOT FOUND";
bool varIsSet(const CString& name);
// held at all (an empty value counts).
bool varIsPresent(const CString& name);
