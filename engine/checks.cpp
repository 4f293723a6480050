/*
 * Tests claim element values and claim state, and turns a failure into an error code plus an
 * addition to one of the run's error counters. Most functions compute a yes-or-no answer and hand
 * it to minorIf or criticalIf; validDateChk and duplicateBillChk add to their counter themselves.
 * kChecks pairs key texts with the functions, and initializeErrFnNameTbl registers that table;
 * doErrChk then calls the bound functions, combines their codes and stops at a critical one.
 * Several checks keep state between calls: the running-sum checks clear their totals and
 * duplicateBillChk records the bill, so an extra call or another order changes later results.
 */
#include "engine/checks.h"

#include <ctime>
#include <initializer_list>
#include <string_view>

#include "config/cfgparam.h"
#include "engine/claimtests.h"
#include "engine/state.h"
#include "platform/clock.h"
#include "tables/reftables.h"
#include "tables/strutil.h"
#include "tables/varsub.h"

stBillNbrList stBillNbr;

namespace {

// Each failing check counts itself in the counter of its class.
T_ERR_CODE critical() {
    ++iCritErr;
    return CRIT_ERR;
}
T_ERR_CODE minor() {
    ++iMinErr;
    return MIN_ERR;
}
T_ERR_CODE warning() {
    ++iWarn;
    return WARN_ERR;
}
// The condition is worked out by the caller first, so one call adds at most one error, however
// many parts of the condition fail.
T_ERR_CODE minorIf(bool fails) { return fails ? minor() : NO_ERR; }
T_ERR_CODE criticalIf(bool fails) { return fails ? critical() : NO_ERR; }

// Parameter values come upper-cased and an absent tag reads as "", so callers compare with
// upper-case literals and an absent switch is simply not "Y".
CString param(const char* tag) { return CConfigParam.getVal(tag); }

// Whole-text, case-sensitive comparison. An empty value matches only when the list itself holds
// "", as in ZeroFillChk.
bool oneOf(const CString& v, std::initializer_list<const char*> list) {
    for (const char* s : list)
        if (v == s) return true;
    return false;
}

// The first n characters (all of them when n is -1) are digits.
bool digitsOnly(const CString& v, int n = -1) {
    int end = n < 0 ? v.GetLength() : n;
    // A value shorter than n fails here, before the loop could index past its end. With n at -1 an
    // empty value passes, so callers that must refuse it test the length as well.
    if (end > v.GetLength()) return false;
    for (int i = 0; i < end; ++i)
        if (!IsNumeric(v[i])) return false;
    return true;
}

bool exactDigits(const CString& v, int n) { return v.GetLength() == n && digitsOnly(v); }

int countIf(const CString& v, bool (*pred)(char)) {
    int n = 0;
    for (int i = 0; i < v.GetLength(); ++i)
        if (pred(v[i])) ++n;
    return n;
}

// Amounts compared the way they are printed: "%.2f" texts, so differences
// below half a cent do not count.
bool differAsPrinted(Money a, Money b) { return doubleToCString(a) != doubleToCString(b); }

// --- dates

struct DateParts {
    // The zero defaults make a date without a time mean midnight at its start.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
};

// CStringToInt of v.Mid(first, n) (n at most 4), read in place: blanks,
// a sign, then digits up to the first other character.
int numberAt(std::string_view v, std::size_t first, std::size_t n) {
    // A start beyond the text gives an empty view, and so 0; substr itself would throw there.
    std::string_view s = first < v.size() ? v.substr(first, n) : std::string_view();
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\v' || s[i] == '\f'))
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    int value = 0;
    // No overflow is possible, as at most four digits are read. "07" gives 7, "1A" gives 1 and
    // "-5" gives -5, so callers still have to test the range.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) value = value * 10 + (s[i] - '0');
    return neg ? -value : value;
}

// Six characters are YYMMDD in the years 2000 to 2099; eight or more begin
// with CCYYMMDD. Non-digits read as 0 and so fail the calendar test.
DateParts readDate(const CString& text) {
    std::string_view v = text.view();
    DateParts p;
    // "240315" becomes 2024, 3, 15 here, while "20240315" takes the other branch to the same
    // parts.
    if (v.size() == 6) {
        p.year = 2000 + numberAt(v, 0, 2);
        p.month = numberAt(v, 2, 2);
        p.day = numberAt(v, 4, 2);
    } else {
        p.year = numberAt(v, 0, 4);
        p.month = numberAt(v, 4, 2);
        p.day = numberAt(v, 6, 2);
    }
    return p;
}

bool calendarOk(const DateParts& p) { return isCalendarDate(p.year, p.month, p.day); }

// The last moment the 64-bit local-time conversion the dates were always
// checked with can represent: 3000-12-31 23:59:59 UTC. It also refuses any
// moment before 1970-01-01 00:00:00 UTC.
constexpr std::time_t kLatestMoment = 32535215999;

// The moment of a date in local time, daylight saving decided by the
// platform. Linux mktime accepts any year (and gives negative moments
// before 1970), so the representable range is tested here explicitly.
bool toLocalMoment(const DateParts& p, std::time_t& t) {
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so March 2024 is stored as 124 and 2.
    tm.tm_year = p.year - 1900;
    tm.tm_mon = p.month - 1;
    tm.tm_mday = p.day;
    tm.tm_hour = p.hour;
    tm.tm_min = p.minute;
    tm.tm_isdst = -1;
    t = vq::makeTime(tm);
    // t is filled in even when the answer is false. Midnight of 1 January 1970 in a zone east of
    // UTC is a negative moment, so it is refused.
    return t >= 0 && t <= kLatestMoment;
}

constexpr std::time_t kOneDay = 86400;
constexpr std::time_t kNinetyDays = 90 * kOneDay;

}  // namespace

// A day the Gregorian calendar has: a date it rejects (29 February of a
// common year, 31 April) is no date for any rule, never rolled into the
// next month.
bool isCalendarDate(int year, int month, int day) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month has to be tested before it is used as an index into kDays.
    if (month < 1 || month > 12 || day < 1) return false;
    // 2024 and 2000 are leap years, 1900 is not. The year itself has no limits here; validDateChk
    // leaves those to toLocalMoment.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsAlphaNumeric(char c) { return IsAlpha(c) || IsNumeric(c); }

bool findScode(const CString& text) {
    static constexpr std::string_view kSpecial = "?=!\"#$@[\\]^`{|}~.-";
    for (int i = 0; i < text.GetLength(); ++i) {
        // Where char is signed, a byte above 127 would be negative and slip past the comparison
        // below without this cast.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c > 127 || kSpecial.find(static_cast<char>(c)) != std::string_view::npos) return true;
    }
    return false;
}

// --- envelope levels

T_ERR_CODE ISALevelEq0Chk(CString) { return criticalIf(iISALevel != 0); }
T_ERR_CODE ISALevelEq1Chk(CString) { return criticalIf(iISALevel != 1); }
T_ERR_CODE GSLevelEq0Chk(CString) { return criticalIf(iGSLevel != 0); }
T_ERR_CODE GSLevelEq1Chk(CString) { return criticalIf(iGSLevel != 1); }
T_ERR_CODE STLevelEq0Chk(CString) { return criticalIf(iSTLevel != 0); }
T_ERR_CODE STLevelEq1Chk(CString) { return criticalIf(iSTLevel != 1); }

// --- fixed forms

T_ERR_CODE OneDigitChk(CString v) { return minorIf(!exactDigits(v, 1)); }
T_ERR_CODE TwoDigitChk(CString v) { return minorIf(!exactDigits(v, 2)); }
T_ERR_CODE ThreeDigitChk(CString v) { return minorIf(!exactDigits(v, 3)); }
T_ERR_CODE fourDigitChk(CString v) { return minorIf(!exactDigits(v, 4)); }
// Only the first six characters have to be digits: "123456AB" passes, "12345" fails.
T_ERR_CODE AtLeast6DigitChk(CString v) { return minorIf(!digitsOnly(v, 6)); }

T_ERR_CODE TaxIDChk(CString v) {
    // Punctuation is not skipped: "12-3456789" has an accepted length of ten but fails on the
    // dash.
    return minorIf((v.GetLength() != 9 && v.GetLength() != 10) || !digitsOnly(v));
}
T_ERR_CODE TaxIDChkHandlingNoNPI(CString v) { return TaxIDChk(v); }

T_ERR_CODE NumericChk(CString v) { return minorIf(v.IsEmpty() || !IsValNumeric(v)); }

T_ERR_CODE MedicareIDChk(CString v) {
    int n = v.GetLength();
    // The length test comes first so that v[9] exists. Nine digits and a letter are required; an
    // eleventh character may be anything.
    return minorIf((n != 10 && n != 11) || !digitsOnly(v, 9) || !IsAlpha(v[9]));
}

T_ERR_CODE MedicareLicIDChk(CString v) {
    // The characters are counted wherever they stand: "AB-12C" passes with two digits and five
    // letters or digits.
    return minorIf(v.GetLength() < 5 || countIf(v, IsNumeric) < 2 || countIf(v, IsAlphaNumeric) < 5);
}

T_ERR_CODE LicIDChk(CString v) {
    // The next statement reads positions 0 to 4, so shorter values must leave here.
    if (v.GetLength() < 5) return minor();
    // Two letters or digits, then three digits; what follows is not looked at, so "AB123-X"
    // passes.
    return minorIf(!IsAlphaNumeric(v[0]) || !IsAlphaNumeric(v[1]) || !IsNumeric(v[2]) || !IsNumeric(v[3]) ||
                   !IsNumeric(v[4]));
}

T_ERR_CODE nullChk(CString v) { return minorIf(v.IsEmpty() || v == "NULL"); }
T_ERR_CODE nullChkHandlingNoNPI(CString v) { return nullChk(v); }
T_ERR_CODE lessThan3CharChk(CString v) { return minorIf(v.GetLength() < 3); }
// An empty value passes here, whereas lessThan3CharChk refuses it.
T_ERR_CODE notNullnLessThan3CharChk(CString v) { return minorIf(v.GetLength() == 1 || v.GetLength() == 2); }
T_ERR_CODE NoMoreThanTwo(CString v) { return minorIf(v.GetLength() > 2); }
T_ERR_CODE exactlyTwo(CString v) { return minorIf(!v.IsEmpty() && v.GetLength() != 2); }
// Passes 1 to 15 characters, except the text "NULL".
T_ERR_CODE LessThan10CharChk(CString v) { return minorIf(v.IsEmpty() || v == "NULL" || v.GetLength() > 15); }
T_ERR_CODE CHKYesNo(CString v) { return minorIf(!oneOf(v, {"Y", "N"})); }
T_ERR_CODE ZeroFillChk(CString v) { return minorIf(!oneOf(v, {"", "NULL", "0FILL"})); }
T_ERR_CODE TaxTypeChk(CString v) { return minorIf(!oneOf(v, {"24", "34", "XX"})); }
T_ERR_CODE EPSDTRefChk(CString v) { return minorIf(!oneOf(v, {"NU", "AV", "S2", "ST"})); }
T_ERR_CODE NDC_UOM_Check(CString v) { return minorIf(!oneOf(v, {"F2", "GR", "ME", "ML", "UN"})); }
T_ERR_CODE NDC_UOM_Empty(CString v) { return minorIf(v == "UL"); }

T_ERR_CODE LicTypeChk(CString v) {
    if (oneOf(v, {"XX", "G2", "EI", "SY", "<<"})) return NO_ERR;
    // Any other type must begin with a digit and a letter, as "0B" does; later characters do not
    // matter.
    bool digitLetter = v.GetLength() >= 2 && IsNumeric(v[0]) && IsAlpha(v[1]);
    return minorIf(!digitLetter);
}

// --- amounts

// An amount beyond the range is not a number, so it fails both.
T_ERR_CODE zeroClaimChargeChk(CString v) {
    Money m = CStringToMoney(v);
    return minorIf(!m.valid() || m.isZero());
}

T_ERR_CODE warnIf0Chk(CString v) {
    // A value without leading digits, an empty one included, also reads as 0 and warns. Either
    // zero-fill flag silences the warning.
    if (CStringToInt(v) == 0 && !bZeroFillClaim && !bZeroFill) return warning();
    return NO_ERR;
}

T_ERR_CODE MoreThanCharged(CString v) {
    Money m = CStringToMoney(v);
    // An amount equal to the detail charge passes. A detail charge that is itself not valid fails
    // the check, because nothing can be compared with it.
    return minorIf(!m.valid() || !dDetailCharge.valid() || m > dDetailCharge);
}

// --- checks that depend on a parameter

T_ERR_CODE InsTypeChk(CString v) {
    CString t = insType();
    if (t == "MCDP" || t == "MCDC") return minorIf(!oneOf(v, {"MC", "16"}));
    if (t == "MCAR") return minorIf(!oneOf(v, {"MB", "BL", "16"}));
    if (t == "COMM") return minorIf(v != "CI");
    if (t == "BLUE") return minorIf(v != "BL");
    return NO_ERR;
}

T_ERR_CODE InsTypePlusNullChk(CString v) {
    CString t = insType();
    // These types require the element to be empty, MCDC requires it to be filled, and any other
    // type accepts both.
    if (oneOf(t, {"MCDP", "MCAR", "COMM", "BLUE"})) return minorIf(!v.IsEmpty());
    if (t == "MCDC") return minorIf(v.IsEmpty());
    return NO_ERR;
}

T_ERR_CODE insMustBeSelfInsured(CString) { return minorIf(oneOf(insType(), {"MCDP", "MCDC", "MCAR"})); }
T_ERR_CODE mustBe2IfClinic(CString v) { return minorIf(insType() == "MCDC" && v != "2"); }
T_ERR_CODE MissingSecondaryMcareRsn(CString v) { return minorIf(v.GetLength() > 2 && insType() == "MCAR"); }

T_ERR_CODE verifyParamGS03Chk(CString v) {
    return minorIf(v != param("RECNAME_ISA08") && insType() != "COMM");
}

T_ERR_CODE medicaidIDChk(CString v) {
    if (param("MEDICAIDID") != "Y") return NO_ERR;
    // Two letters, five digits and a letter, as in "AB12345C". The length is tested first, which
    // makes v[7] a valid position.
    bool form = v.GetLength() == 8 && IsAlpha(v[0]) && IsAlpha(v[1]) && digitsOnly(v.Mid(2, 5)) && IsAlpha(v[7]);
    return minorIf(!form);
}

T_ERR_CODE claimAdjCodeChk(CString v) {
    // Text without leading digits reads as 0, which passes only when FREQUENCYCODE is "Y" and the
    // whole range 0 to 9 is open.
    int code = CStringToInt(v);
    if (code == 1 || code == 7 || code == 8) return NO_ERR;
    if (param("FREQUENCYCODE") == "Y" && code >= 0 && code <= 9) return NO_ERR;
    return minor();
}

T_ERR_CODE NPIwithoutNPIIDChk(CString v) {
    CString ref = param("NPIREF");
    // bNoNPI excuses a value other than "XX"; with other parameter settings the check passes
    // everything.
    if ((ref == "T" || ref == "O") && param("NPI") == "Y") return minorIf(v != "XX" && !bNoNPI);
    return NO_ERR;
}

T_ERR_CODE nineDigit5010Chk(CString v) { return minorIf(is5010File() && !exactDigits(v, 9)); }

// A billing file of another practice stops the run.
T_ERR_CODE PracticeNameChk(CString) {
    // A variable the claim does not hold yields its own name text, which is not empty, so the
    // comparison below still takes place.
    CString fromFile = varSubstituted("<PRACTICENAME>");
    CString expected = param("PRACTICENAME");
    if (fromFile.IsEmpty() || expected.IsEmpty()) return NO_ERR;
    // The configured name may stand anywhere inside the file's name: "NORTH CLINIC" accepts "NORTH
    // CLINIC INC", but not the other way round.
    return criticalIf(fromFile.Find(expected.view()) < 0);
}

T_ERR_CODE transmissionIDChk(CString v) { return criticalIf(v != sTransmissionID); }

// --- claim variables

T_ERR_CODE WC_Needs_Employer_Rel(CString) {
    // A missing <PATREL> reads "NOT FOUND", which differs from "20", so such a claim fails too.
    return minorIf(varValue("<INSCUST10>") == "WC" && varValue("<PATREL>") != "20");
}

T_ERR_CODE WC_Needs_All_Req(CString) { return minorIf(varValue("<INSCUST10>") == "WC" && iCountWCReq != 1); }

T_ERR_CODE AUTONEEDSAUTH(CString) {
    return minorIf(isAutoAccidentClaim() && !varIsSet("<CLMLVLAUTHNO>") && insType() == "WCMP");
}

// --- running sums: none raises an error while the trailers are written

T_ERR_CODE totDetailChargeEqClaimCharge(CString) {
    // On the first claim there is no earlier one to compare, so the call only clears the flag and
    // leaves the total alone.
    if (fFirstClaim) {
        fFirstClaim = false;
        return NO_ERR;
    }
    // The comparison has to precede the reset below. The total is then cleared whatever the
    // result, so one claim's difference is not carried into the next.
    bool differ = differAsPrinted(dPreviousClaimCharge, dTotDetailCharges);
    dTotDetailCharges = Money();
    return minorIf(differ && !lastRecords);
}

T_ERR_CODE totDetailPayEqClaimPay(CString) {
    // Reads fFirstClaim without clearing it; totDetailChargeEqClaimCharge does that, so the order
    // of the two checks matters on the first claim. Leaving here also keeps dTotDetailPay as it
    // stands.
    if (!is5010File() || bZeroFillClaim || fFirstClaim) return NO_ERR;
    bool differ = differAsPrinted(dPreviousClaimPay, dTotDetailPay);
    dTotDetailPay = Money();
    return minorIf(differ && !lastRecords);
}

T_ERR_CODE totLinePartsEqDetailCharge(CString) {
    CString prim = varValue("<PRIMFLAG>");
    bool active = is5010File() && (prim == "S" || prim == "T") && !bZeroFillClaim;
    bool differ = false;
    if (active) {
        // The flag is used up only by a line for which the check is active; that line has no
        // predecessor to compare.
        if (fFirstLine) fFirstLine = false;
        else differ = differAsPrinted(dPreviousDetailCharge, dTotLineParts);
    }
    // Cleared even when the check is not active, unlike the payment total above, so skipped lines
    // do not add up into a later comparison.
    dTotLineParts = Money();
    return minorIf(differ && !lastRecords);
}

// --- dates

T_ERR_CODE validDateChk(CString v) {
    int n = v.GetLength();
    // Seven characters fit no form. From eight on the first eight are the date, and a time is read
    // only when there are exactly twelve.
    if (n < 6 || n == 7) return minor();
    int failed = 0;
    DateParts p = readDate(v);
    if (n == 12) {
        int hour = numberAt(v.view(), 8, 2), minute = numberAt(v.view(), 10, 2);
        // A bad time counts as one failure and leaves the time at midnight, so the date is still
        // tested on its own.
        if (hour < 0 || hour > 23 || minute < 0 || minute > 59) ++failed;
        else {
            p.hour = hour;
            p.minute = minute;
        }
    }
    if (!calendarOk(p)) ++failed;
    std::time_t t = 0;
    // This runs even after the calendar test failed. mktime rolls 31 April over to 1 May, so
    // "20240431" normally counts one failure, not two. A moment out of range and one too far ahead
    // are alternatives, and less than 24 hours ahead still passes.
    if (!toLocalMoment(p, t)) ++failed;
    else if (t >= vq::now() + kOneDay) ++failed;
    // Up to three failures are counted for one value, yet a single MIN_ERR is returned.
    iMinErr += failed;
    return failed ? MIN_ERR : NO_ERR;
}

T_ERR_CODE ninetyDayChk(CString v) {
    // Dropping any time makes the age run from the start of the day.
    CString date = v.Left(8);
    T_ERR_CODE r = validDateChk(date);
    // validDateChk has already counted this failure; counting it here again would double it.
    if (r != NO_ERR) return r;
    // Read the same way validDateChk read it, so a six-character date is
    // YYMMDD here too.
    DateParts p = readDate(date);
    std::time_t t = 0;
    // The result can be ignored, because validDateChk has just accepted the same date parts.
    toLocalMoment(p, t);
    // The limit is 90 * 86400 = 7776000 seconds, and an age of exactly that fails. A non-empty
    // s90DayInd excuses any age.
    return minorIf(vq::now() - t >= kNinetyDays && s90DayInd.IsEmpty());
}

// --- identifier validation

T_ERR_CODE ValidateIDChk(CString v) {
    // Table lines are upper-cased when read, so no rule names an empty type.
    if (sSavedIDType.IsEmpty()) return NO_ERR;
    const InsIDChkDef* rule = findIDValidationRule(sSavedIDType, sSavedIDPayor);
    // A type and payor without a rule are not restricted at all.
    if (!rule) return NO_ERR;
    int n = v.GetLength();
    // A rule with a maximum length of 0 accepts an empty value outright, before the minimum counts
    // below could refuse it.
    if (n == 0 && rule->iMaxLen == 0) return NO_ERR;
    if (n < rule->iMinLen || n > rule->iMaxLen) return minor();
    // Only positions that both texts have are compared. With pattern "AA0" and value "AB12" the
    // final 2 is covered by the length and count limits alone.
    int upto = n < rule->sPattern.GetLength() ? n : rule->sPattern.GetLength();
    for (int i = 0; i < upto; ++i) {
        // A pattern character other than 0, A or Z accepts anything at its position.
        char want = rule->sPattern[i], c = v[i];
        if ((want == '0' && !IsNumeric(c)) || (want == 'A' && !IsAlpha(c)) || (want == 'Z' && !IsAlphaNumeric(c)))
            return minor();
    }
    auto outside = [](int count, int lo, int hi) { return count < lo || count > hi; };
    return minorIf(outside(countIf(v, IsNumeric), rule->iMinDigits, rule->iMaxDigits) ||
                   outside(countIf(v, IsAlpha), rule->iMinAlpha, rule->iMaxAlpha) ||
                   outside(countIf(v, IsAlphaNumeric), rule->iMinAlnum, rule->iMaxAlnum));
}

// --- text scans

// Processing functions report their own failures by writing such words
// into the value; this turns them into errors of the bill.
T_ERR_CODE findErrorKeyWord(CString v) {
    // v is the function's own copy, so lower-casing it leaves the claim's element unchanged.
    v.MakeLower();
    return minorIf(v.Find("error") >= 0 || v.Find("missing") >= 0 || v.Find("empty") >= 0);
}

T_ERR_CODE findSpecialChar(CString v) { return minorIf(findScode(v)); }
T_ERR_CODE ParmValueFailed(CString v) { return minorIf(v.Left(5) == "CFSUB"); }

// --- duplicate bills

T_ERR_CODE duplicateBillChk(CString) {
    // The lookup inserts a count of 0 for a number not seen before, so the first occurrence
    // passes.
    int& earlier = stBillNbr.seen[sRealBillNo.str()];
    T_ERR_CODE r = NO_ERR;
    if (earlier > 0) {
        // The third occurrence adds 2, so three bills with one number give 0 + 1 + 2 = 3 warnings.
        // The count is raised only afterwards, so a bill is never its own duplicate.
        iWarn += earlier;
        r = WARN_ERR;
    }
    ++earlier;
    ++stBillNbr.count;
    return r;
}

namespace {
// The check name table, in the order it has always been filled.
const ErrFnEntry kChecks[] = {
    VQ_ERRFN("ZEROCLAIMCHARGECHK", zeroClaimChargeChk),
    VQ_ERRFN("CLAIMADJCODECHK", claimAdjCodeChk),
    VQ_ERRFN("NINETYDAYCHK", ninetyDayChk),
    VQ_ERRFN("VALIDDATECHK", validDateChk),
    VQ_ERRFN("GSLEVELEQ0CHK", GSLevelEq0Chk),
    VQ_ERRFN("GSLEVELEQ1CHK", GSLevelEq1Chk),
    VQ_ERRFN("VERIFYPARAMGS03CHK", verifyParamGS03Chk),
    VQ_ERRFN("FOURDIGITCHK", fourDigitChk),
    VQ_ERRFN("NOTNULLNLESSTHAN3CHARCHK", notNullnLessThan3CharChk),
    VQ_ERRFN("LESSTHAN3CHARCHK", lessThan3CharChk),
    VQ_ERRFN("ISALEVELEQ0CHK", ISALevelEq0Chk),
    VQ_ERRFN("TRANSMISSIONIDCHK", transmissionIDChk),
    VQ_ERRFN("ISALEVELEQ1CHK", ISALevelEq1Chk),
    VQ_ERRFN("MEDICAIDIDCHK", medicaidIDChk),
    VQ_ERRFN("STLEVELEQ0CHK", STLevelEq0Chk),
    VQ_ERRFN("STLEVELEQ1CHK", STLevelEq1Chk),
    VQ_ERRFN("WARNIF0CHK", warnIf0Chk),
    VQ_ERRFN("NULLCHK", nullChk),
    VQ_ERRFN("TOTDETAILCHARGEEQCLAIMCHARGE", totDetailChargeEqClaimCharge),
    VQ_ERRFN("INSTYPECHK", InsTypeChk),
    VQ_ERRFN("INSTYPEPLUSNULLCHK", InsTypePlusNullChk),
    VQ_ERRFN("LICTYPECHK", LicTypeChk),
    VQ_ERRFN("TAXTYPECHK", TaxTypeChk),
    VQ_ERRFN("LICIDCHK", LicIDChk),
    VQ_ERRFN("TAXIDCHK", TaxIDChk),
    VQ_ERRFN("ATLEAST6DIGITCHK", AtLeast6DigitChk),
    VQ_ERRFN("TWODIGITCHK", TwoDigitChk),
    VQ_ERRFN("NUMERICCHK", NumericChk),
    VQ_ERRFN("ONEDIGITCHK", OneDigitChk),
    VQ_ERRFN("MEDICAREIDCHK", MedicareIDChk),
    VQ_ERRFN("DUPLICATEBILLCHK", duplicateBillChk),
    VQ_ERRFN("MEDICARELICIDCHK", MedicareLicIDChk),
    VQ_ERRFN("VALIDATEIDCHK", ValidateIDChk),
    VQ_ERRFN("LESSTHAN10CHARCHK", LessThan10CharChk),
    VQ_ERRFN("THREEDIGITCHK", ThreeDigitChk),
    VQ_ERRFN("PARMVALUEFAILED", ParmValueFailed),
    VQ_ERRFN("MORETHANCHARGED", MoreThanCharged),
    VQ_ERRFN("PRACTICENAMECHK", PracticeNameChk),
    VQ_ERRFN("ZEROFILLCHK", ZeroFillChk),
    VQ_ERRFN("NOMORETHANTWO", NoMoreThanTwo),
    VQ_ERRFN("EXACTLYTWO", exactlyTwo),
    VQ_ERRFN("FINDERRORKEYWORD", findErrorKeyWord),
    VQ_ERRFN("FINDSPECIALCHAR", findSpecialChar),
    VQ_ERRFN("NPIWITHOUTNPIIDCHK", NPIwithoutNPIIDChk),
    VQ_ERRFN("CHKYESNO", CHKYesNo),
    VQ_ERRFN("EPSDTREFCHK", EPSDTRefChk),
    VQ_ERRFN("TAXIDCHKHANDLINGNONPI", TaxIDChkHandlingNoNPI),
    VQ_ERRFN("NULLCHKHANDLINGNONPI", nullChkHandlingNoNPI),
    VQ_ERRFN("TOTDETAILPAYEQCLAIMPAY", totDetailPayEqClaimPay),
    VQ_ERRFN("TOTLINEPARTSEQDETAILCHARGE", totLinePartsEqDetailCharge),
    VQ_ERRFN("INSMUSTBESELFINSURED", insMustBeSelfInsured),
    VQ_ERRFN("MUSTBE2IFCLINIC", mustBe2IfClinic),
    VQ_ERRFN("NINEDIGIT5010CHK", nineDigit5010Chk),
    VQ_ERRFN("MISSINGSECONDARYMCARERSN", MissingSecondaryMcareRsn),
    VQ_ERRFN("NDC_UOM_CHECK", NDC_UOM_Check),
    VQ_ERRFN("NDC_UOM_EMPTY", NDC_UOM_Empty),
    VQ_ERRFN("WC_NEEDS_EMPLOYER_REL", WC_Needs_Employer_Rel),
    VQ_ERRFN("WC_NEEDS_ALL_REQ", WC_Needs_All_Req),
    VQ_ERRFN("AUTONEEDSAUTH", AUTONEEDSAUTH),
};
}  // namespace

// The span refers to a static table, so callers may keep it for the life of the program.
std::span<const ErrFnEntry> checkFunctions() { return kChecks; }

// Registers the reset hook along with the names: without that hook, processing the same bills in a
// second run would report them as duplicates of the first.
void initializeErrFnNameTbl() {
    auto checks = checkFunctions();
    addErrFnNames(checks.data(), static_cast<int>(checks.size()));
    // The bill numbers of a run live with the check that reads them;
    // resetAllVar empties them through this hook.
    setRunResetHook([] { stBillNbr.reset(); });
}
