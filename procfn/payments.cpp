// Payment amounts, patient responsibility and zero fill.
#include "procfn/payments.h"

#include <charconv>
#include <cmath>
#include <climits>
#include <cstring>

#include "config/cfgparam.h"
#include "engine/billfile.h"
#include "engine/claimtests.h"
#include "engine/state.h"
#include "procfn/paymentsql.h"
#include "procfn/tablematch.h"
#include "procfn/registry.h"
#include "tables/strutil.h"
#include "tables/varsub.h"

namespace {

using vq::Money;

bool param(const char* tag, const char* want) { return CConfigParam.getVal(tag) == want; }
bool payTableInUse() { return !CConfigParam.getVal("PAYTBL").IsEmpty(); }
// A tertiary claim whose amounts are given at level "S".
bool tertiaryAtSecondary() { return varValue("<PSTLEVEL>") == "S" && varValue("<PRIMFLAG>") == "T"; }

Money num(const CString& t) { return CStringToMoney(t); }
// An override typed into the practice system may be money text ("$1,040.00").
Money overrideNum(const CString& t) { return moneyTextToMoney(t); }
CString fmt(Money m) { return doubleToCString(m); }
Money atLeastZero(Money m) { return m < Money() ? Money() : m; }
bool startsWith(const CString& v, const char* prefix) { return v.Left(static_cast<int>(std::strlen(prefix))) == prefix; }

// The override text: <OVRALLOW> substituted, so a bill without the
// variable leaves its name, which counts as an override in use.
CString overrideText() { return varSubstituted("<OVRALLOW>"); }
bool blank(const CString& t) { return t.IsEmpty() || t == "0" || t == "0.00"; }

void store(const char* name, const CString& value) {
    CString entry = name + value;
    addVarSubEntry(entry);
}

// Numeric text becomes its number with two decimals.
void finalFormat(CString& v) {
    if (IsValNumeric(v)) v = fmt(num(v));
}

// ---- pay-rate arithmetic ----------------------------------------------------
//
// The pay rate is a double read from INSPAYRATE; its decimal form (12
// places) is the factor, so 0.8 is exactly eight tenths and the products
// and quotients below are exact fractions rounded once.

using Wide = __int128;

struct Ratio {
    Wide num = 0, den = 1;
};

Ratio rateRatio() {
    double r = dInsPayRate;
    if (!std::isfinite(r)) return {};
    // Twelve places keep every rate a parameter holds; an absurd rate is
    // cut to whole units so the products cannot overflow.
    int places = std::fabs(r) < 1e6 ? 12 : 0;
    if (std::fabs(r) >= 1e15) r = r < 0 ? -1e15 : 1e15;
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed, places);
    if (res.ec != std::errc()) return {};
    Ratio q;
    bool neg = false;
    for (const char* p = buf; p != res.ptr; ++p) {
        if (*p == '-') neg = true;
        else if (*p >= '0' && *p <= '9') q.num = q.num * 10 + (*p - '0');
    }
    for (int i = 0; i < places; ++i) q.den *= 10;
    if (neg) q.num = -q.num;
    return q;
}

// a / b rounded half away from zero; b > 0.
Wide roundDiv(Wide a, Wide b) { return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b); }

// Ten-thousandths as an amount; beyond the range it is not a number.
Money fromWide(Wide units) {
    if (units > INT64_MAX || units <= INT64_MIN) return Money::invalid();
    return Money::fromUnits(static_cast<std::int64_t>(units));
}

// An amount given as a fraction of ten-thousandths, rounded to cents once.
CString fmtFraction(Wide units, Wide den) { return fmt(fromWide(roundDiv(units, den * 100) * 100)); }

Money timesRate(Money m) {
    if (!m.valid()) return m;
    Ratio r = rateRatio();
    return fromWide(roundDiv(Wide(m.units()) * r.num, r.den));
}
CString fmtTimesRate(Money m) {
    if (!m.valid()) return fmt(m);
    Ratio r = rateRatio();
    return fmtFraction(Wide(m.units()) * r.num, r.den);
}

// "DEFAULT_PR": the allowed amount estimated from the paid amount and the
// rate (paid / rate), less the paid amount, but never past the charge.
CString defaultPR(Money paid, Money charge) {
    if (!paid.valid() || !charge.valid()) return fmt(Money::invalid());
    Ratio r = rateRatio();
    if (dInsPayRate > 0 && r.num > 0) {
        // charge < paid / rate, compared without dividing.
        if (Wide(charge.units()) * r.num < Wide(paid.units()) * r.den) return fmt(charge - paid);
        return fmtFraction(Wide(paid.units()) * r.den - Wide(paid.units()) * r.num, r.num);
    }
    return fmt(charge - paid);
}

// ---- pay table and replacement rules ----------------------------------------

void payTable(const char* key, const char* notFound, CString& t) {
    if (ProcFn fn = lookupProcFn(key)) fn(t);
    else t = notFound;
}
// "ALLOW" followed by the allowed amount, or "NotOnPayTable ".
void payTableAllowed(CString& t) { payTable("SETPROCEDURECODEALLOW", "NotOnPayTable ", t); }
// The paid amount, or "NotOnPayTable: ".
void payTablePaid(CString& t) { payTable("SETPROCEDURECODEVAL2", "NotOnPayTable: ", t); }

// The allowed amount after "ALLOW" less the paid amount, at least 0.
// An allowed amount that is not a number keeps its error text.
void allowedLessPaid(CString& v, Money paid) {
    CString allowed = v.Mid(5);
    v = allowed == Money::kOutOfRangeText ? allowed : fmt(atLeastZero(num(allowed) - paid));
}

// The replacement-table rule under a function's name (shared with the
// provider families).
void replacementRule(const CString& name, CString& value) { globalReplacementControl(name, value); }

// ---- claim and line amounts ------------------------------------------------

void determineBillAmtPaid(CString& v) {
    CString o = overrideText();
    if (payTableInUse() && (v == "0.00" || v == "DEFAULT_CLM_PAID" || v.IsEmpty()) && o.IsEmpty()) {
        payTablePaid(v);
    } else if (param("DLINKPAY", "Y") && (o.IsEmpty() || param("NOPAYOVERRIDE", "Y"))) {
        CString a;
        v = getClinicPaidSQL(a) ? a : CString("SQL getClinicPaid Error");
    } else if (v == "DEFAULT_CLM_PAID") {
        v = fmtTimesRate(dClaimCharge);
    } else if (startsWith(v, "LOOKUP")) {
        payTablePaid(v);
    }
    if (IsValNumeric(v)) {
        dBillAmtPaid = num(v);
        v = fmt(dBillAmtPaid);
    }
}

// Overrides are in use when the bill carries an allowed or a paid override;
// a paid override not given reads as 0.
bool overridesInUse() {
    return !param("NOPAYOVERRIDE", "Y") && (varIsSet("<OVRALLOW>") || varIsSet("<BILLOVRPAID>"));
}
Money billOverridePaid() {
    CString paid = varValue("<BILLOVRPAID>");
    if (paid.IsEmpty() || paid == "NOT FOUND") {
        store("<BILLOVRPAID>", "0");
        paid = "0";
    }
    return overrideNum(paid);
}

void ProcessClaimPaidOverride(CString& v) {
    if (overridesInUse()) v = fmt(billOverridePaid());
    if (IsValNumeric(v)) dBillAmtPaid = num(v);
}

void determineDetailPaid(CString& v) {
    CString lineOverride = varValue("<OVRPAID>");
    CString o = overrideText();
    if (payTableInUse() && (v == "0.00" || v == "DEFAULT_PAID" || v.IsEmpty()) && o.IsEmpty()) {
        payTablePaid(v);
    } else if (varValue("<SPECPROC>") == "PTCD" && sLineNo == "1" && !varValue("<BILLCUST6>").IsEmpty() &&
               blank(lineOverride)) {
        v = fmt(dBillAmtPaid);
    } else if (param("DLINKPAY", "Y") && !param("SQLCLAIMPAYONLY", "Y") &&
               ((blank(lineOverride) && blank(o)) || param("NOPAYOVERRIDE", "Y"))) {
        // The text has no error word: a numeric check on the amount rejects it.
        CString a;
        v = procGetLinePaySQL(a) ? a : CString("problem using sql to find line payment");
    } else if (param("TOTPAYASLINE1", "Y") && sLineNo == "1" && blank(lineOverride)) {
        v = fmt(dBillAmtPaid);
    } else if (startsWith(v, "LOOKUP")) {
        payTablePaid(v);
    } else if (v == "DEFAULT_PAID") {
        v = fmtTimesRate(dDetailCharge);
    }
    if (IsValNumeric(v)) {
        dDetailPaid = num(v);
        v = fmt(dDetailPaid);
    }
}

// The look-ahead stays inside the claim: the next claim and every trailer
// end it.
bool endsClaim(const Segment& seg) {
    const CString& t = seg.sSegTag;
    return t == "CLM" || t == "SE" || t == "GE" || t == "IEA";
}

// The paid amount of the first segment with the claim's paid amount after
// the current one, within the claim; the read position is restored.
Money paidFoundAhead() {
    Money paid;
    if (!CCurBillFile.isOpen()) return paid;
    CCurBillFile.saveSeg();
    Segment seg;
    while (CCurBillFile.peekNxtSeg(seg, 0) > 0) {
        if (endsClaim(seg)) break;
        if (seg.iSegID != kSegIDClaimPaid) continue;
        const CString& e2 = seg[2][0];
        paid = e2 == "DEFAULT_CLM_PAID" ? timesRate(dClaimCharge) : num(e2);
        break;
    }
    CCurBillFile.resetReadPtr();
    return paid;
}

void determinePatientRespAmt(CString& v) {
    CString o = overrideText();
    store("<SAVEBILLOVRALLOW>", o);
    Money paid;
    if (payTableInUse() && (v == "0.00" || v == "DEFAULT_PR") && o.IsEmpty()) {
        payTableAllowed(v);
        CString p = "0.00";
        payTablePaid(p);
        if (IsValNumeric(p)) paid = num(p);
    } else if (param("DLINKPAY", "Y") && (o.IsEmpty() || param("NOPAYOVERRIDE", "Y"))) {
        CString a;
        if (!getClinicPaidSQL(a)) {
            // Without the paid amount the whole allowed amount would pass as
            // the patient's.
            v = "SQL getClinicPaid Error";
            return;
        }
        paid = num(a);
    } else if (overridesInUse()) {
        paid = billOverridePaid();
    } else {
        paid = paidFoundAhead();
    }

    if (!o.IsEmpty() || startsWith(v, "ALLOW")) {
        if (startsWith(v, "ALLOW")) allowedLessPaid(v, paid);
    } else if (param("ALLOWINSMINADJ", "Y")) {
        CString a;
        v = getClinicAllowSQL(a) ? fmt(atLeastZero(num(a) - paid)) : CString("SQL getClinicAllowed Error");
    } else if (v == "DEFAULT_PR") {
        v = defaultPR(paid, dClaimCharge);
    } else if (startsWith(v, "LOOKUP")) {
        payTableAllowed(v);
        if (startsWith(v, "ALLOW")) allowedLessPaid(v, paid);
    }
    finalFormat(v);
}

void determineDetailPR(CString& v) {
    // The inserted coinsurance line gets its amount from SETCOINSURANCEAMT.
    if (bDeductPlusCoins) {
        bDeductPlusCoins = false;
        return;
    }
    CString o = overrideText();
    if (param("BILLOVRALLOWFORLINE", "Y") && sLineNo == "1") {
        CString claimOverride = varSubstituted("<SAVEBILLOVRALLOW>");
        if (!claimOverride.IsEmpty()) o = claimOverride;
    }
    store("<ZEROALLOW>", overrideNum(o).isZero() ? varValue("<DETCHARGE>") : o);

    if (payTableInUse() && (v == "0.00" || v == "DEFAULT_PR") && o.IsEmpty()) {
        payTableAllowed(v);
    } else if (o.IsEmpty() && param("ALLOWINSMINADJ", "Y")) {
        bool wholeBill =
            varValue("<SPECPROC>") == "PTCD" && sLineNo == "1" && !varValue("<BILLCUST6>").IsEmpty();
        CString a;
        if (wholeBill ? procGetBillAllowChgMinusAdjSQL(a) : procGetLineAllowChgMinusAdjSQL(a)) {
            Money pr = num(a) - dDetailPaid;
            if (tertiaryAtSecondary()) pr -= dSaveDetailPaid;
            v = fmt(atLeastZero(pr));
        } else {
            v = "SQL get detail line allowed Error";
        }
    } else if (!o.IsEmpty()) {
        // May be negative; a negative text is not numeric and is kept as it is.
        v = fmt(overrideNum(o) - dDetailPaid);
    } else if (v == "DEFAULT_PR") {
        v = defaultPR(dDetailPaid, dDetailCharge);
    } else if (startsWith(v, "LOOKUP")) {
        payTableAllowed(v);
    }
    if (startsWith(v, "ALLOW")) allowedLessPaid(v, dDetailPaid);

    if (!IsValNumeric(v)) return;
    v = fmt(num(v));
    dSaveDetailPaid = dDetailPaid;
    dSaveDetailPR = num(v);
    // Each line's paid amount is used once.
    dDetailPaid = Money();
    store("<DIFFCHARGEALLOW>", fmt(dDetailCharge - dSaveDetailPaid - dSaveDetailPR));
    if (dSQLDeduct > Money() && varValue("<MOD1>") != "U2" && param("DLINKPAY", "Y") &&
        num(v) > dSQLDeduct + Money::fromCents(1)) {
        // The deductible stays on this line; the rest goes to the inserted
        // coinsurance line. Both parts are amounts in cents, so they add up
        // to the line's patient responsibility as written.
        Money deductible = dSQLDeduct.rounded2();
        dRemainingCoIns = num(v) - deductible;
        v = fmt(deductible);
    }
    store("<PAIDPLUSPR>", fmt(dSaveDetailPR + dSaveDetailPaid));
}

void saveClaimPay(CString& v) {
    dPreviousClaimPay = dClaimPay;
    dClaimPay = num(v);
    // On a tertiary claim the amount given at level "S" adds to the one before.
    if (tertiaryAtSecondary()) dClaimPay += dPreviousClaimPay;
}

void savePreviousClaimPay(CString&) {
    dPreviousClaimPay = dClaimPay;
    dPreviousDetailCharge = dDetailCharge;
}

void addTotDetailPay(CString&) { dTotDetailPay += dDetailPaid; }

void addTotLineParts(CString& v) {
    if (varValue("<PRIMFLAG>") == "T" && varValue("<PSTLEVEL>") == "P" && sCASType == "PR") return;
    dTotLineParts += num(v);
}

void DetermineCASCO(CString&) {
    if (varValue("<CLMCASCO>").IsEmpty()) store("<CLMCASCO>", "45");
    if (tertiaryAtSecondary()) {
        sCASType.Empty();
        dRemainingCoIns = Money();
        bZeroFill = false;
        bDeletedDetailPR = false;
    }
}

// ---- zero fill ---------------------------------------------------------------

// A text the keyword check reports (a replacement rule's "ERROR function
// ..."): an amount that could not be found is never sent as zero.
bool reportsError(CString v) {
    v.MakeLower();
    return v.Find("error") >= 0 || v.Find("missing") >= 0 || v.Find("empty") >= 0;
}

void zeroIfNoNumber(CString& v) {
    if (num(v).isZero() && !reportsError(v)) v = "0.00";
}

void DetermineWhetherZeroFillClaim(CString& v) { bZeroFillClaim = v == "A8"; }

void DeleteIfZeroFillClaim(CString& v) {
    if (bZeroFillClaim) v = "<<";
}

void DetermineWhetherZeroFill(CString&) {
    CString t;
    replacementRule("SET5ZCREATE", t);
    bZeroFill = !t.IsEmpty();
}

void deleteSegmentIfZero(CString& v) {
    if (is5010File() && (v == ".00" || v == "0" || v == "0.00")) {
        v = "<<";
        bDeletedDetailPR = true;
    }
}

void setZeroFill(CString& v) { replacementRule("SETZEROFILL", v); }

void setZeroFPR(CString& v) {
    replacementRule("SETZEROFPR", v);
    zeroIfNoNumber(v);
}

void setZeroNoPay(CString& v) {
    CString before = v;
    replacementRule("SETZERONOPAY", v);
    if (v != before) zeroIfNoNumber(v);
}

void set5ZCORsn(CString& v) {
    if (is5010File()) replacementRule("SET5ZCORSN", v);
}
void set5ZAmtType(CString& v) {
    if (is5010File()) replacementRule("SET5ZAMTTYPE", v);
}
void set5ZType(CString& v) {
    if (is5010File()) replacementRule("SET5ZTYPE", v);
}
void set5ZNoCov(CString& v) {
    if (!is5010File()) return;
    replacementRule("SET5ZNOCOV", v);
    zeroIfNoNumber(v);
}
void set5ZNoCovD(CString& v) {
    if (!is5010File()) return;
    replacementRule("SET5ZNOCOVD", v);
    zeroIfNoNumber(v);
}

const ProcFnEntry kFns[] = {
    VQ_PROCFN("DETERMINEBILLAMTPAID", determineBillAmtPaid, PF_NONE),
    VQ_PROCFN("PROCESSCLAIMPAIDOVERRIDE", ProcessClaimPaidOverride, PF_NONE),
    VQ_PROCFN("DETERMINEDETAILPAID", determineDetailPaid, PF_NONE),
    VQ_PROCFN("DETERMINEPATIENTRESPAMT", determinePatientRespAmt, PF_NONE),
    VQ_PROCFN("DETERMINEDETAILPR", determineDetailPR, PF_NONE),
    VQ_PROCFN("SAVECLAIMPAY", saveClaimPay, PF_NONE),
    VQ_PROCFN("SAVEPREVIOUSCLAIMPAY", savePreviousClaimPay, PF_NONE),
    VQ_PROCFN("ADDTOTDETAILPAY", addTotDetailPay, PF_NONE),
    VQ_PROCFN("ADDTOTLINEPARTS", addTotLineParts, PF_NONE),
    VQ_PROCFN("DETERMINECASCO", DetermineCASCO, PF_NONE),
    VQ_PROCFN("DETERMINEWHETHERZEROFILLCLAIM", DetermineWhetherZeroFillClaim, PF_NONE),
    VQ_PROCFN("DELETEIFZEROFILLCLAIM", DeleteIfZeroFillClaim, PF_NONE),
    VQ_PROCFN("DETERMINEWHETHERZEROFILL", DetermineWhetherZeroFill, PF_NONE),
    VQ_PROCFN("DELETESEGMENTIFZERO", deleteSegmentIfZero, PF_NONE),
    VQ_PROCFN("SETZEROFILL", setZeroFill, PF_NONE),
    VQ_PROCFN("SETZEROFPR", setZeroFPR, PF_NONE),
    VQ_PROCFN("SETZERONOPAY", setZeroNoPay, PF_NONE),
    VQ_PROCFN("SET5ZCORSN", set5ZCORsn, PF_NONE),
    VQ_PROCFN("SET5ZAMTTYPE", set5ZAmtType, PF_NONE),
    VQ_PROCFN("SET5ZTYPE", set5ZType, PF_NONE),
    VQ_PROCFN("SET5ZNOCOV", set5ZNoCov, PF_NONE),
    VQ_PROCFN("SET5ZNOCOVD", set5ZNoCovD, PF_NONE),
};

}  // namespace

std::span<const ProcFnEntry> paymentFns() { return kFns; }
