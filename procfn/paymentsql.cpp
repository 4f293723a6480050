// Practice-database payment queries and the processing functions that use
// the database directly.
#include "procfn/paymentsql.h"

#include "config/cfgparam.h"
#include "config/lytecsql.h"
#include "engine/claimtests.h"
#include "engine/report.h"
#include "engine/state.h"
#include "procfn/registry.h"
#include "tables/strutil.h"
#include "tables/varsub.h"


namespace {

bool param(const char* tag, const char* want) { return CConfigParam.getVal(tag) == want; }
bool linkPay() { return param("DLINKPAY", "Y"); }
bool allowMinusAdj() { return param("ALLOWINSMINADJ", "Y") && linkPay(); }
bool isTertiary() { return varValue("<PRIMFLAG>") == "T"; }
bool perLine() { return varValue("<INSCUST8>") == "N"; }

// A facade answer copied out only on success, so a failure leaves the
// caller's text as it was.
bool take(bool ok, const CString& answer, CString& out) {
    if (ok) out = answer;
    return ok;
}

bool linePay(const char* type, const CString& flag, CString& amount) {
    CString a = "0.00", msg;
    bool ok = sqlMgr.getLinePaySQL(varValue("<BILLNO>"), varValue("<UNIQUEID>"), a, msg, type, flag);
    return take(ok, a, amount);
}

// The adjudication date of the bill: the answer "0.00" means the bill is
// there but no row dates it.
bool billAdjudDate(const CString& flag, const char* includeClaimLevel, CString& date) {
    CString d = "0.00", msg;
    bool ok = sqlMgr.getBillPaidSQL(varValue("<BILLNO>"), d, msg, "GETADJUDDATE", flag, includeClaimLevel);
    return take(ok && d != "0.00", d, date);
}

// Days since 1970-01-01 of a valid CCYYMMDD date; false for any other text.
bool civilDays(const CString& ymd, long& days) {
    if (ymd.GetLength() != 8) return false;
    for (int i = 0; i < 8; ++i)
        if (!IsNumeric(ymd[i])) return false;
    int y = CStringToInt(ymd.Left(4)), m = CStringToInt(ymd.Mid(4, 2)), d = CStringToInt(ymd.Mid(6, 2));
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (m < 1 || m > 12 || d < 1 || d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) return false;
    // Days from civil (proleptic Gregorian), era-based.
    y -= m <= 2;
    long era = (y >= 0 ? y : y - 399) / 400;
    long yoe = y - era * 400;
    long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    days = era * 146097 + doe - 719468;
    return true;
}

// The deductible flag of a line adjustment's reason code ("2" coinsurance,
// "1" deductible).
void determineDeductFlag(CString& v) {
    dSQLDeduct = vq::Money();
    dRemainingCoIns = vq::Money();
    // The inserted coinsurance line keeps the reason code its record gives.
    if (bDeductPlusCoins) return;
    CString d;
    CString billDeduct = varValue("<BDET06>");
    if (!billDeduct.IsEmpty()) {
        // A variable the bill lacks reads "NOT FOUND" and is rejected below.
        d = billDeduct;
    } else if (v == "2" && linkPay() && param("SQLDEDUCTNOTE", "Y")) {
        if (!procGetLineDeductSQL(d)) {
            d.Empty();
            v = "Error problem using sql to find line payment";
        }
    } else if (v == "2" && param("SECPAYZEROISDEDUCT", "Y") && dDetailPaid.isZero()) {
        v = "1";
    }
    if (!d.IsEmpty()) {
        if (!IsValNumeric(d)) {
            v = "Error Deductible was not a number";
        } else if (CStringToMoney(d) > dDetailCharge) {
            v = "Error deductible more than charge amount";
        } else {
            dSQLDeduct = CStringToMoney(d);
            if (dSQLDeduct > vq::Money()) v = "1";
        }
    }
    if (dDetailPaid.isZero() && dSQLDeduct.isZero() && moneyTextToMoney(varValue("<OVRALLOW>")).isZero() &&
        dDetailCharge > vq::Money() && param("MUSTOVRALLOWIF0PAY", "Y") && !bZeroFill && !bZeroFillClaim)
        v = "Error no primary payment or deductible - need custom allowed amount to process.";
}

void setCoinsuranceType(CString& v) {
    if (dRemainingCoIns > vq::Money()) v = "2";
}

void setCoinsuranceAmt(CString& v) {
    if (dRemainingCoIns > vq::Money()) v = doubleToCString(dRemainingCoIns);
}

// An adjustment posted on the line means its allowed and paid amounts must
// be typed as overrides. The text holds no error word on purpose: a
// numeric check bound to the amount rejects it.
void procGetADJSQLERROR(CString& v) {
    if (!moneyTextToMoney(varValue("<OVRALLOW>")).isZero() || !param("SQLTRANOVR", "Y") || !linkPay()) return;
    CString a;
    if (linePay("GETADJ", "N", a) && !CStringToMoney(a).isZero())
        v = "Because there is an adjustment on this line, the allowed and paid must be overridden.";
}

void setClinicAdjudDate(CString& v) {
    CString d;
    if (getClinicAdjudDateSQL(d)) v = d;
}

// The database date when the query succeeds, else an <ADJUDDATE> stored
// earlier in the run, else today.
void setADJUDDATEInSegment(CString& v) {
    CString d;
    if (getPhysicianAdjudDateSQL(d)) {
        CString entry = "<ADJUDDATE>" + d;
        addVarSubEntry(entry);
    } else {
        v = todayFromHeader();
    }
    CString stored = varValue("<ADJUDDATE>");
    v = stored.IsEmpty() || stored == "NOT FOUND" ? todayFromHeader() : stored;
}

// Delay reason "7" may be used only within 30 days of the adjudication.
void verify90DayIndForSec(CString& v) {
    if (v != "7" || !param("MUSTOVRALLOWIF0PAY", "Y")) return;
    CString adjud;
    if (!getPhysicianAdjudDateSQL(adjud)) return;
    long then = 0, today = 0;
    bool stale = !civilDays(adjud, then) || !civilDays(todayFromHeader(), today) || today - then > 30;
    if (stale) v = "ERROR - Cannot use 90 day code 7 when claim adjudicated past 30 days";
}

const ProcFnEntry kFns[] = {
    VQ_PROCFN("DETERMINEDEDUCTFLAG", determineDeductFlag, PF_NONE),
    VQ_PROCFN("SETCOINSURANCETYPE", setCoinsuranceType, PF_NONE),
    VQ_PROCFN("SETCOINSURANCEAMT", setCoinsuranceAmt, PF_NONE),
    VQ_PROCFN("PROCGETADJSQLERROR", procGetADJSQLERROR, PF_NONE),
    VQ_PROCFN("SETCLINICADJUDDATE", setClinicAdjudDate, PF_NONE),
    VQ_PROCFN("SETADJUDDATEINSEGMENT", setADJUDDATEInSegment, PF_NONE),
    VQ_PROCFN("VERIFY90DAYINDFORSEC", verify90DayIndForSec, PF_NONE),
};

}  // namespace

std::span<const ProcFnEntry> paymentSqlFns() { return kFns; }

CString primaryOnlyFlagP() {
    if (isTertiary()) return varValue("<PSTLEVEL>") == "S" ? "S" : "Y";
    CString p = CConfigParam.getVal("PRIMINSPAYONLY");
    return p.IsEmpty() ? CString("N") : p;
}

CString primaryOnlyFlagC() {
    if (isTertiary()) return varValue("<PSTLEVEL>") == "S" ? "S" : "Y";
    return "N";
}

bool procGetLinePaySQL(CString& amount) { return linkPay() && linePay("P", primaryOnlyFlagP(), amount); }

bool procGetBillPaidSQL(CString& amount) {
    if (!linkPay()) return false;
    CString include = CConfigParam.getVal("INCCLAIMLVLPAY");
    if (include.IsEmpty()) include = "N";
    CString a = "0.00", msg;
    bool ok = sqlMgr.getBillPaidSQL(varValue("<BILLNO>"), a, msg, "", primaryOnlyFlagP(), include);
    return take(ok, a, amount);
}

bool procGetLineAllowChgMinusAdjSQL(CString& amount) {
    if (!allowMinusAdj()) return false;
    CString a = "0.00", msg;
    bool ok = sqlMgr.getLineAllowChgMinusAdjSQL(varValue("<BILLNO>"), varValue("<UNIQUEID>"), a, msg);
    return take(ok, a, amount);
}

bool procGetBillAllowChgMinusAdjSQL(CString& amount) {
    if (!allowMinusAdj()) return false;
    CString a = "0.00", msg;
    bool ok = sqlMgr.getBillAllowChgMinusAdjSQL(varValue("<BILLNO>"), a, msg);
    return take(ok, a, amount);
}

bool procGetLineDeductSQL(CString& amount) { return linkPay() && linePay("D", "N", amount); }

bool getClinicPaidSQL(CString& amount) {
    if (!linkPay()) return false;
    return perLine() ? procGetLinePaySQL(amount) : procGetBillPaidSQL(amount);
}

bool getClinicAllowSQL(CString& amount) {
    if (!allowMinusAdj()) return false;
    return perLine() ? procGetLineAllowChgMinusAdjSQL(amount) : procGetBillAllowChgMinusAdjSQL(amount);
}

bool getPhysicianAdjudDateSQL(CString& date) { return linkPay() && billAdjudDate(primaryOnlyFlagP(), "N", date); }

// The practice database dates payments per bill, not per line: a clinic
// claim asked per line (<INSCUST8> "N") gets the bill's date, which is the
// date its lines were adjudicated on.
bool getClinicAdjudDateSQL(CString& date) { return linkPay() && billAdjudDate(primaryOnlyFlagC(), "", date); }

CString todayFromHeader() {
    // The header is " - " + "YYYYMMDD hh:mm" + " "; before a header exists
    // the clock gives the same date.
    CString d = sTodayDate.Mid(3, 8);
    bool digits = d.GetLength() == 8;
    for (int i = 0; digits && i < 8; ++i) digits = IsNumeric(d[i]);
    return digits ? d : fmtDate().Left(8);
}
