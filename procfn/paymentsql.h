// Payment figures straight from the practice-management database (sqlMgr):
// the query functions the payment amounts ask through, and the processing
// functions that use the database themselves (deductible flag, coinsurance
// after a deductible, adjustment warning, adjudication date, 90-day code).
//
// Every query function asks only when the parameters allow it (DLINKPAY
// "Y", and ALLOWINSMINADJ "Y" for allowed amounts). It answers true only
// when it asked and the database answered; then the amount or date is in
// its argument. On false the argument is left as it was and the caller
// decides what the claim shows: a failed query never reads as an amount.
//
// The connection itself is opened for a run by openSQL (config/lytecsql.h).
#pragma once

#include <span>

#include "engine/binding.h"
#include "platform/CString.h"
#include "platform/money.h"

// Deductible of the current line, as the deductible flag found it (0 at
// each call of DETERMINEDEDUCTFLAG); the line's patient responsibility is
// split at it.
extern vq::Money dSQLDeduct;

// The primary-only flag of the payment queries. Rule P: a tertiary claim
// (<PRIMFLAG> "T") asks "S" when <PSTLEVEL> is "S", else "Y"; any other
// claim asks PRIMINSPAYONLY, "N" when that is empty. Rule C: the same for a
// tertiary claim, "N" for any other.
CString primaryOnlyFlagP();
CString primaryOnlyFlagC();

// The line's payments (bill <BILLNO>, line <UNIQUEID>, rule P).
bool procGetLinePaySQL(CString& amount);
// The bill's payments (rule P; claim-level rows as INCCLAIMLVLPAY, "N" when empty).
bool procGetBillPaidSQL(CString& amount);
// Allowed amounts: charges minus adjustments of the line or of the bill.
bool procGetLineAllowChgMinusAdjSQL(CString& amount);
bool procGetBillAllowChgMinusAdjSQL(CString& amount);
// The deductible written in the line's note.
bool procGetLineDeductSQL(CString& amount);
// Clinic claims ask per line when <INSCUST8> is "N", otherwise per bill.
bool getClinicPaidSQL(CString& amount);
bool getClinicAllowSQL(CString& amount);
// Adjudication date CCYYMMDD of the bill (rule P / rule C); false also when
// the bill has no row that dates it.
bool getPhysicianAdjudDateSQL(CString& date);
bool getClinicAdjudDateSQL(CString& date);

// Today's date CCYYMMDD as the report header of the run carries it.
CString todayFromHeader();

std::span<const ProcFnEntry> paymentSqlFns();
