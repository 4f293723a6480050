// Claim check functions: each takes a copy of an element value, returns a
// T_ERR_CODE and counts its own failure in iCritErr, iMinErr or iWarn (one
// count per failure unless its comment says otherwise). Checks are reached
// through the check name table under the key that is their name upper-
// cased; several ignore the value and test claim state only.
#pragma once

#include <span>
#include <string>
#include <unordered_map>

#include "engine/binding.h"

// Every check of the engine, in the order the check name table is filled.
std::span<const ErrFnEntry> checkFunctions();

// Bill numbers (sRealBillNo) seen so far in the run, for the duplicate-bill
// check. A hash of occurrence counts: no cap and no scan, however many
// bills a run holds. Emptied at the start of every run.
struct stBillNbrList {
    int count = 0;                                // bill numbers recorded, repeats included
    std::unordered_map<std::string, int> seen;    // bill number -> times recorded
    void reset() {
        count = 0;
        seen.clear();
    }
};
extern stBillNbrList stBillNbr;

// Whether the Gregorian calendar has the day: the one date rule of the
// date check, the ninety-day check and the ninety-day indicator.
bool isCalendarDate(int year, int month, int day);

// Character classes of the checks (ASCII only).
bool IsAlpha(char c);
bool IsAlphaNumeric(char c);
// True when the text holds a byte above 127 or one of ?=!"#$@[\]^`{|}~.-
bool findScode(const CString& text);

// Envelope levels (critical, value ignored).
T_ERR_CODE ISALevelEq0Chk(CString);
T_ERR_CODE ISALevelEq1Chk(CString);
T_ERR_CODE GSLevelEq0Chk(CString);
T_ERR_CODE GSLevelEq1Chk(CString);
T_ERR_CODE STLevelEq0Chk(CString);
T_ERR_CODE STLevelEq1Chk(CString);

// Fixed forms (minor).
T_ERR_CODE OneDigitChk(CString v);
T_ERR_CODE TwoDigitChk(CString v);
T_ERR_CODE ThreeDigitChk(CString v);
T_ERR_CODE fourDigitChk(CString v);
T_ERR_CODE AtLeast6DigitChk(CString v);
T_ERR_CODE TaxIDChk(CString v);
T_ERR_CODE TaxIDChkHandlingNoNPI(CString v);
T_ERR_CODE NumericChk(CString v);
T_ERR_CODE MedicareIDChk(CString v);
T_ERR_CODE MedicareLicIDChk(CString v);
T_ERR_CODE LicIDChk(CString v);
T_ERR_CODE nullChk(CString v);
T_ERR_CODE nullChkHandlingNoNPI(CString v);
T_ERR_CODE lessThan3CharChk(CString v);
T_ERR_CODE notNullnLessThan3CharChk(CString v);
T_ERR_CODE NoMoreThanTwo(CString v);
T_ERR_CODE exactlyTwo(CString v);
T_ERR_CODE LessThan10CharChk(CString v);
T_ERR_CODE CHKYesNo(CString v);
T_ERR_CODE ZeroFillChk(CString v);
T_ERR_CODE TaxTypeChk(CString v);
T_ERR_CODE EPSDTRefChk(CString v);
T_ERR_CODE NDC_UOM_Check(CString v);
T_ERR_CODE NDC_UOM_Empty(CString v);
T_ERR_CODE LicTypeChk(CString v);

// Amounts.
T_ERR_CODE zeroClaimChargeChk(CString v);
T_ERR_CODE warnIf0Chk(CString v);  // warning
T_ERR_CODE MoreThanCharged(CString v);

// Checks that depend on a parameter.
T_ERR_CODE InsTypeChk(CString v);
T_ERR_CODE InsTypePlusNullChk(CString v);
T_ERR_CODE insMustBeSelfInsured(CString);
T_ERR_CODE mustBe2IfClinic(CString v);
T_ERR_CODE MissingSecondaryMcareRsn(CString v);
T_ERR_CODE verifyParamGS03Chk(CString v);
T_ERR_CODE medicaidIDChk(CString v);
T_ERR_CODE claimAdjCodeChk(CString v);
T_ERR_CODE NPIwithoutNPIIDChk(CString v);
T_ERR_CODE nineDigit5010Chk(CString v);
T_ERR_CODE PracticeNameChk(CString);    // critical
T_ERR_CODE transmissionIDChk(CString v);  // critical

// Claim variables (value ignored).
T_ERR_CODE WC_Needs_Employer_Rel(CString);
T_ERR_CODE WC_Needs_All_Req(CString);
T_ERR_CODE AUTONEEDSAUTH(CString);

// Running sums (value ignored).
T_ERR_CODE totDetailChargeEqClaimCharge(CString);
T_ERR_CODE totDetailPayEqClaimPay(CString);
T_ERR_CODE totLinePartsEqDetailCharge(CString);

// Dates (YYMMDD, CCYYMMDD or CCYYMMDDHHMM; local time, clock of platform/clock.h).
T_ERR_CODE validDateChk(CString v);  // counts every failed sub-test
T_ERR_CODE ninetyDayChk(CString v);

// Identifier validation by the ID validation table.
T_ERR_CODE ValidateIDChk(CString v);

// Text scans.
T_ERR_CODE findErrorKeyWord(CString v);
T_ERR_CODE findSpecialChar(CString v);
T_ERR_CODE ParmValueFailed(CString v);

// Duplicate bills (warning, value ignored): one warning per earlier
// occurrence of sRealBillNo in the run.
T_ERR_CODE duplicateBillChk(CString);
