/*
 * Runs the engine's field checks one at a time and then inside whole interchanges, comparing the
 * code each returns and the errors it counts with expected results. The checks work on
 * process-wide state such as parameters, variables, running totals, first-claim flags and
 * reference tables, so the fixture rebuilds that state before each test and pins the clock and
 * time zone. Most tests put a few globals in place and call a check through the fixture's run
 * helper, often from a table of cases. Order matters inside a test, because a check may clear a
 * flag or zero a total that the next call reads. The last tests feed complete ISA to IEA text
 * through the engine and read the reply and the index.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include "engine/checks.h"
#include "engine/state.h"
#include "platform/clock.h"
#include "support/engine_env.h"
#include "tables/reftables.h"
#include "tables/strutil.h"
#include "tables/varsub.h"

namespace {

// 2026-12-21 12:00:00 UTC: the pinned "now" of every date case.
constexpr std::time_t kNow = 1797854400;

// What one check call did: its return code together with the counts it added. Comparing all four
// at once catches a check that returns an error without counting it, or counts one without
// returning it.
struct Outcome {
    T_ERR_CODE code;
    int crit, minor, warn;
    bool operator==(const Outcome& o) const {
        return code == o.code && crit == o.crit && minor == o.minor && warn == o.warn;
    }
};
// Used by the test library to print a failed comparison. It sits in the same namespace as Outcome
// so that argument-dependent lookup finds it; otherwise the failure would show raw bytes.
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    return os << "{code " << o.code << ", crit " << o.crit << ", minor " << o.minor << ", warn " << o.warn << "}";
}

// The four usual results. Each error level pairs its code with exactly one count, so a check that
// counts twice for one value matches none of them.
const Outcome kPass{NO_ERR, 0, 0, 0};
const Outcome kMinor{MIN_ERR, 0, 1, 0};
const Outcome kCrit{CRIT_ERR, 1, 0, 0};
const Outcome kWarn{WARN_ERR, 0, 0, 1};

// Fixture for checks that take their context from globals. Anything a test changes there would
// reach the next one without the reset in SetUp.
class CheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        vq::setTimeZone("UTC");
        // With a fixed now, the future-date and ninety-day cases give the same answer whatever day
        // the tests run.
        vq::setClock([] { return kNow; });
        params();
        initializeErrFnNameTbl();
        resetAllVar();
        lastRecords = false;  // a run left it set at its trailers
        clearRefTables();
    }
    void TearDown() override {
        vq::setClock(nullptr);
        vq::setTimeZone(nullptr);
        clearRefTables();
    }
    // The standard test parameters, with the given tags added or replaced.
    static void params(const std::vector<ConfigParam::CfgRecord>& extra = {}) {
        // Starts from the standard set every time, so extras do not pile up: after params with
        // INSTYPE MCAR, a call with INSTYPE COMM leaves just COMM, and a call with no extras
        // undoes both.
        vqtest::loadParams();
        std::vector<ConfigParam::CfgRecord> recs = CConfigParam.records();
        for (const auto& e : extra) {
            auto same = [&](const ConfigParam::CfgRecord& r) { return r.tag == e.tag; };
            // Removing the old record before adding the new one keeps a single record per added
            // tag. If the extras name a tag twice, the later one wins.
            recs.erase(std::remove_if(recs.begin(), recs.end(), same), recs.end());
            recs.push_back(e);
        }
        CConfigParam.load("c", "P", "I", recs);
    }
    // Runs a check and reports its code and the counts it added.
    static Outcome run(ErrFn fn, const char* value) {
        // Zeroing the counters here makes the values read below the increase from this call alone.
        // No other global is touched, so flags and totals changed by one run are still in force
        // for the next, and several tests depend on that.
        iCritErr = iMinErr = iWarn = 0;
        T_ERR_CODE code = fn(value);
        return {code, iCritErr, iMinErr, iWarn};
    }
    // Takes the variable name and its value as one text: "<PATREL>20" gives 20. "<PRACTICENAME>"
    // with nothing after it sets an empty value, which the checks treat differently from a
    // variable never set.
    static void setVar(const std::string& entry) {
        CString e(entry);
        addVarSubEntry(e);
    }
};

// "YYYYMMDD" of the local day `days` away from the pinned now.
std::string dayText(int days) {
    // Steps in whole days of 86400 seconds from noon UTC, so in UTC the result is exactly that
    // many calendar days away: 2 gives 20261223 and -90 gives 20260922.
    std::time_t t = kNow + static_cast<std::time_t>(days) * 86400;
    std::tm tm = vq::localTime(t);
    // A date needs 9 bytes with its terminator, but the widths are minimums. Three ints of up to
    // 11 characters each plus the terminator take 34, which still fits.
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

// One row of a table: a true "fails" means exactly one minor error, false means no error and no
// count.
struct Case {
    ErrFn fn;
    const char* value;
    bool fails;
};

}  // namespace

// Checks that look at nothing but the value passed in, so no parameter or variable is set first.
// Rows mostly come in pairs on either side of a limit.
TEST_F(CheckTest, FixedForms) {
    // Go by the rows rather than the names for the limits. LessThan10CharChk passes 15 characters
    // and refuses 16. nullChk refuses "NULL" but passes "null", so case matters there.
    // lessThan3CharChk fails an empty value, while notNullnLessThan3CharChk passes it and fails
    // one or two characters.
    const Case cases[] = {
        {OneDigitChk, "7", false},      {OneDigitChk, "77", true}, {OneDigitChk, "A", true},
        {OneDigitChk, "", true},        {TwoDigitChk, "07", false},     {TwoDigitChk, "7", true},
        {ThreeDigitChk, "123", false},  {ThreeDigitChk, "12A", true},   {fourDigitChk, "0019", false},
        {fourDigitChk, "019", true},    {fourDigitChk, "00190", true},
        {AtLeast6DigitChk, "123456AB", false}, {AtLeast6DigitChk, "12345", true}, {AtLeast6DigitChk, "12345A", true},
        // A 10-digit tax id passes; a 9-digit one written with a hyphen fails.
        {TaxIDChk, "1234567890", false}, {TaxIDChk, "123456789", false}, {TaxIDChk, "12-3456789", true},
        {TaxIDChk, "12345678", true},   {TaxIDChkHandlingNoNPI, "12-3456789", true},
        {NumericChk, "12.50", false},   {NumericChk, "", true},         {NumericChk, "-3", true},
        {NumericChk, "1,000", true},
        {MedicareIDChk, "123456789A", false}, {MedicareIDChk, "123456789A!", false}, {MedicareIDChk, "123456789", true},
        {MedicareIDChk, "12345678AA", true},  {MedicareIDChk, "1234567891", true},
        {MedicareLicIDChk, "AB123", false}, {MedicareLicIDChk, "ABCD1", true}, {MedicareLicIDChk, "12-34", true},
        {LicIDChk, "AB123XYZ", false},  {LicIDChk, "A-123", true},      {LicIDChk, "AB12C", true}, {LicIDChk, "AB12", true},
        {nullChk, "X", false},          {nullChk, "", true},            {nullChk, "NULL", true},   {nullChk, "null", false},
        {nullChkHandlingNoNPI, "", true},
        {lessThan3CharChk, "ABC", false}, {lessThan3CharChk, "AB", true}, {lessThan3CharChk, "", true},
        {notNullnLessThan3CharChk, "", false}, {notNullnLessThan3CharChk, "A", true},
        {notNullnLessThan3CharChk, "AB", true}, {notNullnLessThan3CharChk, "ABC", false},
        {NoMoreThanTwo, "AB", false},   {NoMoreThanTwo, "ABC", true},
        {exactlyTwo, "", false},        {exactlyTwo, "AB", false},      {exactlyTwo, "A", true},
        {LessThan10CharChk, "123456789012345", false}, {LessThan10CharChk, "1234567890123456", true},
        {LessThan10CharChk, "NULL", true}, {LessThan10CharChk, "", true},
        {CHKYesNo, "Y", false},         {CHKYesNo, "N", false},         {CHKYesNo, "", true}, {CHKYesNo, "y", true},
        {ZeroFillChk, "", false},       {ZeroFillChk, "NULL", false},   {ZeroFillChk, "0FILL", false},
        {ZeroFillChk, "0", true},
        {TaxTypeChk, "24", false},      {TaxTypeChk, "XX", false},      {TaxTypeChk, "EI", true},
        {EPSDTRefChk, "S2", false},     {EPSDTRefChk, "", true},        {EPSDTRefChk, "nu", true},
        {NDC_UOM_Check, "ML", false},   {NDC_UOM_Check, "", true},      {NDC_UOM_Check, "NULL", true},
        {NDC_UOM_Check, "UL", true},    {NDC_UOM_Empty, "UL", true},    {NDC_UOM_Empty, "", false},
        {LicTypeChk, "XX", false},      {LicTypeChk, "<<", false},      {LicTypeChk, "1A", false},
        {LicTypeChk, "0B12", false},    {LicTypeChk, "A1", true},       {LicTypeChk, "1", true},
        {LicTypeChk, "", true},         {LicTypeChk, "11", true},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.fn, c.value), c.fails ? kMinor : kPass) << "value '" << c.value << "'";
}

// These checks read a nesting level from a global and ignore the value. Trying -1 and 2 as well as
// 0 and 1 proves the test is for equality: a level of 2 does not satisfy a check that wants 1.
TEST_F(CheckTest, EnvelopeLevelsAreCritical) {
    // Holds the address of the level global, so one loop can drive all six checks.
    struct L { ErrFn fn; int* level; int passesAt; };
    const L levels[] = {{ISALevelEq0Chk, &iISALevel, 0}, {ISALevelEq1Chk, &iISALevel, 1},
                        {GSLevelEq0Chk, &iGSLevel, 0},   {GSLevelEq1Chk, &iGSLevel, 1},
                        {STLevelEq0Chk, &iSTLevel, 0},   {STLevelEq1Chk, &iSTLevel, 1}};
    for (const L& l : levels)
        for (int at : {-1, 0, 1, 2}) {
            *l.level = at;
            EXPECT_EQ(run(l.fn, "ignored"), at == l.passesAt ? kPass : kCrit) << "level " << at;
        }
}

// Zero tests and the line charge limit. Text that is no amount gets the same result as 0.00 from
// zeroClaimChargeChk.
TEST_F(CheckTest, Amounts) {
    EXPECT_EQ(run(zeroClaimChargeChk, "0.00"), kMinor);
    EXPECT_EQ(run(zeroClaimChargeChk, "NOT AN AMOUNT"), kMinor);
    EXPECT_EQ(run(zeroClaimChargeChk, "0.01"), kPass);

    // A whole number of 0 warns, unless the claim or the line is zero-filled.
    EXPECT_EQ(run(warnIf0Chk, "0.75"), kWarn);
    // The cents are dropped before the comparison with 0, which is why 0.75 warned above and 1
    // does not.
    EXPECT_EQ(run(warnIf0Chk, "1"), kPass);
    bZeroFill = true;
    EXPECT_EQ(run(warnIf0Chk, "0"), kPass);
    // The first flag is cleared before the second is set, so each is shown to silence the warning
    // by itself.
    bZeroFill = false;
    bZeroFillClaim = true;
    EXPECT_EQ(run(warnIf0Chk, "0"), kPass);

    // The limit is inclusive and not rounded to cents: 40 against 40.00 passes, 40.0001 does not.
    dDetailCharge = Money::parse("40.00");
    EXPECT_EQ(run(MoreThanCharged, "40"), kPass);
    EXPECT_EQ(run(MoreThanCharged, "40.0001"), kMinor);
}

TEST_F(CheckTest, ChecksThatDependOnAParameter) {
    // A row carries its own parameters. An empty list means the standard set unchanged.
    struct P {
        std::vector<ConfigParam::CfgRecord> params;
        ErrFn fn;
        const char* value;
        bool fails;
    };
    auto ins = [](const char* t) { return std::vector<ConfigParam::CfgRecord>{{"INSTYPE", t, "c"}}; };
    // The same value changes result with the parameters: "CI" fails under MCDC and passes under
    // COMM, and "3" fails claimAdjCodeChk until FREQUENCYCODE is Y. Even then "12" fails, because
    // the length still counts. The medicaidIDChk rows want two letters, five digits and a letter:
    // AB12345C passes, while AB1234C is a digit short and A112345C has a digit in second place.
    const P cases[] = {
        {ins("MCDP"), InsTypeChk, "MC", false}, {ins("MCDC"), InsTypeChk, "16", false},
        {ins("MCDC"), InsTypeChk, "CI", true},  {ins("MCAR"), InsTypeChk, "BL", false},
        {ins("MCAR"), InsTypeChk, "MC", true},  {ins("COMM"), InsTypeChk, "CI", false},
        {ins("COMM"), InsTypeChk, "BL", true},  {ins("BLUE"), InsTypeChk, "BL", false},
        {ins("BLUE"), InsTypeChk, "CI", true},  {ins("WCMP"), InsTypeChk, "anything", false},
        {ins("comm"), InsTypeChk, "CI", false},  // parameters arrive upper-cased
        {ins("MCAR"), InsTypePlusNullChk, "", false}, {ins("BLUE"), InsTypePlusNullChk, "X", true},
        {ins("MCDC"), InsTypePlusNullChk, "", true},  {ins("MCDC"), InsTypePlusNullChk, "X", false},
        {ins("WCMP"), InsTypePlusNullChk, "X", false},
        {ins("MCAR"), insMustBeSelfInsured, "", true}, {ins("MCDP"), insMustBeSelfInsured, "", true},
        {ins("COMM"), insMustBeSelfInsured, "", false},
        {ins("MCDC"), mustBe2IfClinic, "2", false}, {ins("MCDC"), mustBe2IfClinic, "1", true},
        {ins("MCDP"), mustBe2IfClinic, "1", false},
        {ins("MCAR"), MissingSecondaryMcareRsn, "12", false}, {ins("MCAR"), MissingSecondaryMcareRsn, "123", true},
        {ins("COMM"), MissingSecondaryMcareRsn, "123", false},
        {{{"INSTYPE", "MCAR", "c"}, {"RECNAME_ISA08", "rec01", "c"}}, verifyParamGS03Chk, "REC01", false},
        {{{"INSTYPE", "MCAR", "c"}, {"RECNAME_ISA08", "REC01", "c"}}, verifyParamGS03Chk, "REC02", true},
        {{{"INSTYPE", "COMM", "c"}, {"RECNAME_ISA08", "REC01", "c"}}, verifyParamGS03Chk, "REC02", false},
        {{{"MEDICAIDID", "Y", "c"}}, medicaidIDChk, "AB12345C", false},
        {{{"MEDICAIDID", "Y", "c"}}, medicaidIDChk, "AB1234C", true},
        {{{"MEDICAIDID", "Y", "c"}}, medicaidIDChk, "A112345C", true},
        {{{"MEDICAIDID", "N", "c"}}, medicaidIDChk, "anything", false},
        {{}, claimAdjCodeChk, "1", false}, {{}, claimAdjCodeChk, "7", false}, {{}, claimAdjCodeChk, "8", false},
        {{}, claimAdjCodeChk, "3", true},  {{}, claimAdjCodeChk, "", true},   {{}, claimAdjCodeChk, "12", true},
        {{{"FREQUENCYCODE", "Y", "c"}}, claimAdjCodeChk, "3", false},
        {{{"FREQUENCYCODE", "Y", "c"}}, claimAdjCodeChk, "", false},
        {{{"FREQUENCYCODE", "Y", "c"}}, claimAdjCodeChk, "12", true},
        {{{"NPIREF", "T", "c"}, {"NPI", "Y", "c"}}, NPIwithoutNPIIDChk, "XX", false},
        {{{"NPIREF", "O", "c"}, {"NPI", "Y", "c"}}, NPIwithoutNPIIDChk, "24", true},
        {{{"NPIREF", "N", "c"}, {"NPI", "Y", "c"}}, NPIwithoutNPIIDChk, "24", false},
        {{{"NPIREF", "T", "c"}, {"NPI", "N", "c"}}, NPIwithoutNPIIDChk, "24", false},
        {{}, nineDigit5010Chk, "123456789", false}, {{}, nineDigit5010Chk, "12345678", true},
        {{{"SPECID", "004010X098A1", "c"}}, nineDigit5010Chk, "12345678", false},
    };
    for (const P& c : cases) {
        // Reloads the parameters for every row, so no row inherits a setting from the one before
        // and their order does not matter.
        params(c.params);
        EXPECT_EQ(run(c.fn, c.value), c.fails ? kMinor : kPass)
            << "value '" << c.value << "' with " << (c.params.empty() ? "" : c.params[0].value);
    }
    // The no-NPI list excuses a provider without an NPI.
    params({{"NPIREF", "T", "c"}, {"NPI", "Y", "c"}});
    bNoNPI = true;
    EXPECT_EQ(run(NPIwithoutNPIIDChk, "24"), kPass);
}

// The practice name check is passed an empty value because it compares the parameter with the
// <PRACTICENAME> variable. The match is containment: "DEMO FAMILY" is found inside "THE DEMO
// FAMILY PRACTICE".
TEST_F(CheckTest, PracticeNameAndTransmissionIdAreCritical) {
    // Without the parameter there is nothing to compare.
    EXPECT_EQ(run(PracticeNameChk, ""), kPass);
    params({{"PRACTICENAME", "Demo Family", "c"}});
    // The variable unset leaves its name text, which does not hold the name.
    EXPECT_EQ(run(PracticeNameChk, ""), kCrit);
    setVar("<PRACTICENAME>THE DEMO FAMILY PRACTICE");
    EXPECT_EQ(run(PracticeNameChk, ""), kPass);
    setVar("<PRACTICENAME>OTHER PRACTICE");
    EXPECT_EQ(run(PracticeNameChk, ""), kCrit);
    // An empty variable passes, although an unset one was critical above.
    setVar("<PRACTICENAME>");
    EXPECT_EQ(run(PracticeNameChk, ""), kPass);

    // Compared as text: "101" is the same number as "000000101" but still a critical error.
    sTransmissionID = "000000101";
    EXPECT_EQ(run(transmissionIDChk, "000000101"), kPass);
    EXPECT_EQ(run(transmissionIDChk, "101"), kCrit);
}

TEST_F(CheckTest, ClaimVariableChecks) {
    // Nothing applies to a claim that is not workers' compensation or auto.
    EXPECT_EQ(run(WC_Needs_Employer_Rel, ""), kPass);
    EXPECT_EQ(run(WC_Needs_All_Req, ""), kPass);
    // This one value switches on both workers' compensation checks, which passed just before
    // without it.
    setVar("<INSCUST10>WC");
    EXPECT_EQ(run(WC_Needs_Employer_Rel, ""), kMinor);  // <PATREL> not set
    setVar("<PATREL>20");
    EXPECT_EQ(run(WC_Needs_Employer_Rel, ""), kPass);
    // Exactly one is wanted, so both a count of none and a count of two are errors.
    for (int n : {0, 1, 2}) {
        iCountWCReq = n;
        EXPECT_EQ(run(WC_Needs_All_Req, ""), n == 1 ? kPass : kMinor) << n;
    }

    // Replaces the WC value set earlier. The authorization rule needs this value and the WCMP
    // parameter together: under COMM the missing number is accepted, under WCMP it is not.
    setVar("<INSCUST10>AM");
    params({{"INSTYPE", "COMM", "c"}});
    EXPECT_EQ(run(AUTONEEDSAUTH, ""), kPass);
    params({{"INSTYPE", "WCMP", "c"}});
    EXPECT_EQ(run(AUTONEEDSAUTH, ""), kMinor);  // not set
    setVar("<CLMLVLAUTHNO>");
    EXPECT_EQ(run(AUTONEEDSAUTH, ""), kMinor);  // empty
    setVar("<CLMLVLAUTHNO>A123");
    EXPECT_EQ(run(AUTONEEDSAUTH, ""), kPass);
}

// Follows one check through a series of calls. The first call just clears the first-claim flag;
// later calls compare the previous claim's charge with the line total and then zero that total, so
// it has to be set again before each one.
TEST_F(CheckTest, ClaimChargeAgainstLineCharges) {
    ASSERT_TRUE(fFirstClaim);
    // Amounts that differ on purpose: 5 against 7 can pass only because the flag stops the
    // comparison.
    dPreviousClaimCharge = Money::parse("5");
    dTotDetailCharges = Money::parse("7");
    EXPECT_EQ(run(totDetailChargeEqClaimCharge, ""), kPass);  // the first claim: nothing compared yet
    EXPECT_FALSE(fFirstClaim);
    EXPECT_EQ(dTotDetailCharges, Money::parse("7"));
    // Compared as "%.2f" texts: 100.004 equals 100.00.
    dPreviousClaimCharge = Money::parse("100.004");
    dTotDetailCharges = Money::parse("100.00");
    EXPECT_EQ(run(totDetailChargeEqClaimCharge, ""), kPass);
    EXPECT_TRUE(dTotDetailCharges.isZero());
    // Half a cent is enough to change the two-decimal text, unlike 100.004 above.
    dPreviousClaimCharge = Money::parse("100.005");
    dTotDetailCharges = Money::parse("100.00");
    EXPECT_EQ(run(totDetailChargeEqClaimCharge, ""), kMinor);
    EXPECT_TRUE(dTotDetailCharges.isZero());
    // No error while the trailers are written.
    lastRecords = true;
    // The total of 1 does not match the saved charge, yet no error comes. It is zeroed all the
    // same, so it cannot leak into a later comparison.
    dTotDetailCharges = Money::parse("1");
    EXPECT_EQ(run(totDetailChargeEqClaimCharge, ""), kPass);
    EXPECT_TRUE(dTotDetailCharges.isZero());
    lastRecords = false;
}

// Walks through the conditions that hold back the payment comparison, with 10 against 9 as a
// standing mismatch, until none is left and the error appears.
TEST_F(CheckTest, ClaimPaymentAgainstLinePayments) {
    dPreviousClaimPay = Money::parse("10");
    dTotDetailPay = Money::parse("9");
    // While the first claim flag is set nothing happens, and the flag stays.
    EXPECT_EQ(run(totDetailPayEqClaimPay, ""), kPass);
    EXPECT_TRUE(fFirstClaim);
    EXPECT_EQ(dTotDetailPay, Money::parse("9"));
    // Cleared by hand, because this check leaves the flag alone, whereas the charge check clears
    // it itself.
    fFirstClaim = false;
    bZeroFillClaim = true;
    EXPECT_EQ(run(totDetailPayEqClaimPay, ""), kPass);
    EXPECT_EQ(dTotDetailPay, Money::parse("9"));
    bZeroFillClaim = false;
    params({{"SPECID", "004010X098A1", "c"}});
    EXPECT_EQ(run(totDetailPayEqClaimPay, ""), kPass);
    // Back to the standard parameters without the 004010 SPECID, so the mismatch is now an error.
    params();
    EXPECT_EQ(run(totDetailPayEqClaimPay, ""), kMinor);
    EXPECT_TRUE(dTotDetailPay.isZero());
    dTotDetailPay = Money::parse("10");
    EXPECT_EQ(run(totDetailPayEqClaimPay, ""), kPass);
}

// The parts total is zeroed by each call whose result is checked here, even when nothing is
// compared, which is why it is set again between calls.
TEST_F(CheckTest, LinePartsAgainstLineCharge) {
    dPreviousDetailCharge = Money::parse("40");
    dTotLineParts = Money::parse("30");
    // A primary claim: inactive, but the parts are still zeroed.
    EXPECT_EQ(run(totLinePartsEqDetailCharge, ""), kPass);
    EXPECT_TRUE(dTotLineParts.isZero());
    EXPECT_TRUE(fFirstLine);
    // Turns the check on. The first active call still compares nothing and just clears fFirstLine,
    // so the mismatch of 30 against 40 is reported on the second.
    setVar("<PRIMFLAG>S");
    dTotLineParts = Money::parse("30");
    EXPECT_EQ(run(totLinePartsEqDetailCharge, ""), kPass);  // first line
    EXPECT_FALSE(fFirstLine);
    EXPECT_TRUE(dTotLineParts.isZero());
    dTotLineParts = Money::parse("30");
    EXPECT_EQ(run(totLinePartsEqDetailCharge, ""), kMinor);
    dTotLineParts = Money::parse("40");
    setVar("<PRIMFLAG>T");
    EXPECT_EQ(run(totLinePartsEqDetailCharge, ""), kPass);
    dTotLineParts = Money::parse("30");
    // The parts are short again, 30 against 40, but a zero-filled claim is not held to its line
    // charge.
    bZeroFillClaim = true;
    EXPECT_EQ(run(totLinePartsEqDetailCharge, ""), kPass);
}

TEST_F(CheckTest, ValidDateCountsEveryFailedSubTest) {
    // The expected number is a count of failed sub-tests, not a yes or no.
    struct D { std::string value; int failures; };
    // Six characters are read as YYMMDD in the years 2000 to 2099, so 991231 lies in the future.
    // Hour and minute form a single sub-test: 2460 is wrong in both and still counts once.
    // "2023-101" gives month -1, which fails the calendar, while "  230101" gives the year 23, a
    // real day that the conversion refuses. From noon, the midnight of dayText(1) is 12 hours
    // ahead and that of dayText(2) is 36, past the one day allowed.
    const D cases[] = {
        // A day the calendar does not have is no date.
        {"20230228", 0}, {"20230229", 1}, {"20240229", 0}, {"20000229", 0}, {"230229", 1},
        {"21000229", 2},  // not a day, and in the future
        {"20230230", 1}, {"20230431", 1}, {"20231301", 1}, {"20230100", 1},
        {"2023", 1},     {"2023010", 1},  {"", 1},
        {"19691231", 1},                  // before 1970: the conversion refuses it
        {"19700101", 0},
        {"991231", 1},                    // the year 2099: in the future
        {"230115", 0},
        {"202301011259", 0}, {"202301011260", 1}, {"202301012400", 1}, {"202301012460", 1},
        {"20040201-20040207", 0},         // a range: its first date
        {"30001231", 1},                  // representable, but in the future
        {"30010101", 1},                  // beyond the conversion; no future test follows
        {"99991399", 2},                  // calendar and conversion both fail
        {"2023AB01", 1},
        // Each part reads as a number does: blanks and a sign before digits.
        {"2023 1 1", 0}, {"2023+1+1", 0}, {"2023-101", 1}, {"  230101", 1},
        {dayText(1), 0},                  // tomorrow's midnight is less than a day away
        {dayText(2), 1},
        {dayText(-1), 0},
    };
    for (const D& c : cases) {
        Outcome o = run(validDateChk, c.value.c_str());
        // The code stays the same however many sub-tests fail; just the count grows. The outer
        // parentheses stop the macro from splitting the braced list at its commas.
        EXPECT_EQ(o, (Outcome{c.failures ? MIN_ERR : NO_ERR, 0, c.failures, 0})) << "date '" << c.value << "'";
    }
}

TEST_F(CheckTest, ValidDateInLocalTimeZones) {
    // East of Greenwich, local midnight of 1 January 1970 lies before the
    // epoch and cannot be represented; west of it, it can.
    vq::setTimeZone("Europe/Paris");
    // Midnight in Paris was 3600 seconds before the epoch, a negative time, while in New York it
    // came 18000 seconds after it.
    EXPECT_EQ(run(validDateChk, "19700101"), kMinor);
    vq::setTimeZone("America/New_York");
    EXPECT_EQ(run(validDateChk, "19700101"), kPass);
    // Now is 07:00 in New York: tomorrow's midnight is 17 hours away.
    EXPECT_EQ(run(validDateChk, "20261222"), kPass);
    // The midnight after that is 41 hours away, beyond the one day allowed.
    EXPECT_EQ(run(validDateChk, "20261223"), kMinor);
}

// Age runs from local midnight of the date to now, not by calendar days. With now at noon, 89 days
// back is 89 days and 12 hours and still passes.
TEST_F(CheckTest, NinetyDays) {
    EXPECT_EQ(run(ninetyDayChk, dayText(-89).c_str()), kPass);
    // Midnight 90 days back is 90 days and 12 hours ago.
    EXPECT_EQ(run(ninetyDayChk, dayText(-90).c_str()), kMinor);
    EXPECT_EQ(run(ninetyDayChk, dayText(-91).c_str()), kMinor);
    // This indicator lifts the age limit. It is emptied again below so that the later cases are
    // judged by age.
    s90DayInd = "1";
    EXPECT_EQ(run(ninetyDayChk, dayText(-91).c_str()), kPass);
    s90DayInd.Empty();
    // Only the first eight characters count: a time or a range end is ignored.
    EXPECT_EQ(run(ninetyDayChk, (dayText(-91) + "2500").c_str()), kMinor);
    EXPECT_EQ(run(ninetyDayChk, (dayText(-91) + "-" + dayText(-1)).c_str()), kMinor);
    // 29 February of a common year is no date: reported as one, not as old.
    EXPECT_EQ(run(ninetyDayChk, "20230229"), kMinor);
    // 20230229 would also be far older than ninety days. The single count in both checks shows
    // that the age test adds nothing once the date is refused.
    EXPECT_EQ(run(validDateChk, "20230229"), kMinor);
    // A date that is not valid gives the date check's result and counts.
    EXPECT_EQ(run(ninetyDayChk, "20231"), kMinor);
    EXPECT_EQ(run(ninetyDayChk, "99991399"), (Outcome{MIN_ERR, 0, 2, 0}));
    EXPECT_EQ(run(ninetyDayChk, dayText(2).c_str()), kMinor);
    // A six-character date is read as YYMMDD here too.
    EXPECT_EQ(run(ninetyDayChk, "260901"), kMinor);
    // 1 December is 20 days back, while 1 September in the case before is 111.
    EXPECT_EQ(run(ninetyDayChk, "261201"), kPass);
}

TEST_F(CheckTest, IdentifierValidationByTable) {
    vqtest::TempDir d;
    // After type and payer, the pairs used by the cases are length, digits and letters, each as
    // minimum and maximum, and the last field is a pattern by position. AB123456 passes the first
    // row: 8 characters, 6 digits within 4 to 10, 2 letters within 1 to 3, and letter, letter,
    // digit at the front.
    loadIDValidationTbl(CString(d.write("id.ctl",
        "<START_INS_ID_CHK_DEF_CTL>\n"
        "MI,PAYER1,8,10,4,10,1,3,8,10,AA0\n"   // payer 1: 8-10 chars, two letters then a digit
        "MI,*,5,6,0,6,0,6,5,6,ZZZZZZ\n"        // every other payer
        "EI,*,0,0,0,0,0,0,0,0\n"               // only an empty value
        "<END_INS_ID_CHK_DEF_CTL>\n")));
    // Stops here if the rows did not load, since a type without a row passes any value and the
    // failures below would point at the check instead of the table.
    ASSERT_EQ(stInsIDChkDefTbl.count, 3);
    struct I { const char* type; const char* payer; const char* value; bool fails; };
    // A payer's own row takes the place of the "*" row. AB1234 fails for PAYER1 as too short,
    // although the "*" row, with its 5 to 6 characters, would accept it.
    const I cases[] = {
        {"", "PAYER1", "anything at all", false},  // no id type saved
        {"ZZ", "PAYER1", "!", false},              // a type no row names
        {"MI", "PAYER1", "AB123456", false},
        {"MI", "PAYER1", "AB1234", true},          // too short
        {"MI", "PAYER1", "A1B23456", true},        // position pattern
        {"MI", "PAYER1", "ABCD1234", true},        // four letters, three at most
        {"MI", "PAYER1", "AB1!!!!!", true},        // digits below the minimum
        {"MI", "OTHER", "AB123", false},
        {"MI", "OTHER", "AB-12", true},            // "Z" wants a letter or digit
        {"MI", "OTHER", "AB1234X", true},          // too long
        {"EI", "OTHER", "", false},
        {"EI", "OTHER", "1", true},
    };
    for (const I& c : cases) {
        // The check receives just the identifier. Its type and payer come from these globals, so
        // they must be set before the call.
        sSavedIDType = c.type;
        sSavedIDPayor = c.payer;
        EXPECT_EQ(run(ValidateIDChk, c.value), c.fails ? kMinor : kPass) << c.type << "/" << c.payer << " " << c.value;
    }
}

TEST_F(CheckTest, TextScans) {
    // Keywords are found anywhere and in any case, as "EmPtY" shows, but ParmValueFailed matches
    // at the start alone: "XCFSUB" passes. The special character scan also flags a byte outside
    // ASCII.
    const Case cases[] = {
        {findErrorKeyWord, "Value for NPI was EmPtY.", true}, {findErrorKeyWord, "ERROR IN TABLE", true},
        {findErrorKeyWord, "NPI missing", true},              {findErrorKeyWord, "SMITH", false},
        {findSpecialChar, "SMITH JR", false},                 {findSpecialChar, "O'BRIEN", false},
        {findSpecialChar, "SMITH-JONES", true},               {findSpecialChar, "J.R.", true},
        {findSpecialChar, "A\xE9", true},                     {findSpecialChar, "50%", false},
        {ParmValueFailed, "CFSUB_NAME", true},                {ParmValueFailed, "XCFSUB", false},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.fn, c.value), c.fails ? kMinor : kPass) << c.value;
    // One character at a time, so a character that is not flagged cannot hide behind another that
    // is.
    for (char c : std::string("?=!\"#$@[\\]^`{|}~.-")) EXPECT_TRUE(findScode(CString(std::string(1, c)))) << c;
    EXPECT_FALSE(findScode("ABC 123,:;*&%'()_+<>/"));
}

// Every call appends sRealBillNo to a list, duplicates included, and warns once per equal entry
// already there. The third "120" therefore finds two and counts two warnings.
TEST_F(CheckTest, DuplicateBillsWarnOncePerEarlierOccurrence) {
    sRealBillNo = "120";
    EXPECT_EQ(run(duplicateBillChk, ""), kPass);
    EXPECT_EQ(run(duplicateBillChk, ""), kWarn);
    EXPECT_EQ(run(duplicateBillChk, ""), (Outcome{WARN_ERR, 0, 0, 2}));
    sRealBillNo = "121";
    EXPECT_EQ(run(duplicateBillChk, ""), kPass);
    // A new run forgets the bill numbers of the last one.
    resetAllVar();
    EXPECT_EQ(stBillNbr.count, 0);
    sRealBillNo = "120";
    EXPECT_EQ(run(duplicateBillChk, ""), kPass);
}

// The loop stores 70000 different numbers, more than 16 bits can count, and the repeated one makes
// 70001. No log line may appear on the way.
TEST_F(CheckTest, DuplicateBillListHasNoCap) {
    // Created before the loop so that anything logged while the list grows is caught.
    vqtest::LogCapture log;
    for (int i = 0; i < 70000; ++i) {
        sRealBillNo = IntToCString(i);
        ASSERT_EQ(duplicateBillChk(""), NO_ERR);
    }
    sRealBillNo = "69999";
    EXPECT_EQ(run(duplicateBillChk, ""), kWarn);
    EXPECT_EQ(stBillNbr.count, 70001);
    EXPECT_TRUE(log.lines.empty());
}

// The same check inside a real run: a critical error at the ST segment ends it with an error reply
// and no claim, although a bill follows in the input.
TEST_F(CheckTest, PracticeNameStopsTheRun) {
    params({{"PRACTICENAME", "Test Practice", "c"}});
    vqtest::EngineRun env(vqtest::segmentIdFile(vqtest::kStdProcs, "71:1:0:PRACTICENAMECHK:Wrong practice\n"));
    CString r = env.run(std::string(vqtest::kIsa) + "GS*HC*S*R*1*1*1*X*1~" + vqtest::bill("A1") + "GE*1*1~IEA*1*1~");
    // The text in parentheses holds the segment number and name, the value tested, then the
    // element and the last number of the procedure row. The row's message comes back in upper
    // case, followed by the value again.
    EXPECT_EQ(r, "(71:ST:837:1:0) - WRONG PRACTICE 837</br>\r\n");
    EXPECT_FALSE(env.hasClaim());
    // TearDown does not touch the parameters, so the practice name is taken out here.
    vqtest::loadParams();
}

namespace {

// A check is a plain function with no object behind it, so the probe hands its findings back
// through these globals. They start false, so a probe that is never called fails the test.
bool gSeenFirstClaim = false, gSeenFirstLine = false;
// Has the signature of a check, so a procedure row can name it. Returning NO_ERR leaves the run
// undisturbed.
T_ERR_CODE recordFirstFlags(CString) {
    gSeenFirstClaim = fFirstClaim;
    gSeenFirstLine = fFirstLine;
    return NO_ERR;
}

// Gives each segment name the number that the procedure rows refer to: 71 for ST, 19 for CLM, 24
// for SV1 and 70 for SE.
const char* kTableWithLines =
    "29,ISA,-,-,-,-,-,-,-\n17,GS,-,-,-,-,-,-,-\n71,ST,-,-,-,-,-,-,-\n19,CLM,-,-,-,-,-,-,-\n24,SV1,-,-,-,-,-,-,-\n"
    "70,SE,-,-,-,-,-,-,-\n16,GE,-,-,-,-,-,-,-\n28,IEA,-,-,-,-,-,-,-\n99,DEFAULT,-,-,-,-,-,-,-\n";

// One bill holding claims of (claim charge, line charges).
std::string billOf(const std::string& id, const std::vector<std::pair<std::string, std::vector<std::string>>>& claims) {
    std::string body;
    // Starts at 2 for the ST and SE segments themselves, since SE01 counts them too. One claim
    // with two lines gives 5; two claims with one line each give 6.
    int n = 2;
    for (const auto& [charge, lines] : claims) {
        body += "CLM*" + id + "*" + charge + "***11:B:1~";
        ++n;
        for (const std::string& l : lines) {
            body += "SV1*HC:99213*" + l + "*UN*1~";
            ++n;
        }
    }
    return "ST*837*" + id + "~" + body + "SE*" + std::to_string(n) + "*" + id + "~";
}

}  // namespace

TEST_F(CheckTest, ARunStartsWithNoClaimOrLineTotalCompared) {
    static const ErrFnEntry probe[] = {{"RECORDFIRSTFLAGS", recordFirstFlags}};
    // Registers the probe under a name, which is how the procedure row below selects it.
    addErrFnNames(probe, 1);
    vqtest::EngineRun env(vqtest::segmentIdFile(vqtest::kStdProcs, "29:1:0:RECORDFIRSTFLAGS\n"));
    // Set to the wrong state first, so the true values seen by the probe must come from the start
    // of the run. The row hooks it to segment 29, the ISA, before any claim is read.
    fFirstClaim = fFirstLine = false;
    env.run(std::string(vqtest::kIsa) + "GS*HC*S*R*1*1*1*X*1~" + vqtest::bill("A1") + "GE*1*1~IEA*1*1~");
    EXPECT_TRUE(gSeenFirstClaim);
    EXPECT_TRUE(gSeenFirstLine);
}

// A claim's lines follow its CLM, so its total is known only at the next CLM or, for the last
// claim, at the SE. The check is therefore hooked to both segments, and the reset at each ST keeps
// a bill's first CLM from being compared with the bill before.
TEST_F(CheckTest, ClaimTotalsComparedPerClaimAcrossBills) {
    vqtest::EngineRun env(vqtest::segmentIdFile(
        std::string(vqtest::kStdProcs) + "71:1:0:RESETFIRSTCLAIM\n24:2:0:SETDETAILCHARGE\n70:1:0:SAVEPREVIOUSCLAIMCHARGE\n",
        "19:2:0:TOTDETAILCHARGEEQCLAIMCHARGE:Claim charge differs from its lines\n"
        "70:1:0:TOTDETAILCHARGEEQCLAIMCHARGE:Claim charge differs from its lines\n",
        kTableWithLines));
    CString r = env.run(std::string(vqtest::kIsa) + "GS*HC*S*R*1*1*1*X*1~" +
                        billOf("OK1", {{"10", {"4", "6"}}}) +
                        billOf("BAD1", {{"15", {"10", "4"}}}) +              // its only claim is off
                        billOf("BAD2", {{"5", {"5"}}, {"7", {"6"}}}) +       // its last claim is off
                        billOf("BAD3", {{"9", {"8"}}, {"7", {"7"}}}) +       // its first claim is off
                        billOf("OK2", {{"5", {"5"}}, {"100.004", {"100"}}}) + "GE*5*1~IEA*1*1~");
    // A run that was refused would return an error text here instead, and the counts below would
    // mean nothing.
    ASSERT_EQ(r.Left(13), "Valid Claims:") << r;
    // OK1 and OK2. The latter holds 100.004 against 100, which agree to two decimals.
    EXPECT_EQ(iTotValidBills, 2);
    EXPECT_EQ(iTotInvalidBills, 3);
    std::string idx = env.index();
    // The last claim of a bill is compared at its SE (SE01 is 5 and 6 here).
    EXPECT_NE(idx.find("SE*5*BAD1~\r\n12*000000777********70**NO*7*ERR*(70:SE:5:1:0) - CLAIM CHARGE DIFFERS FROM ITS LINES 5"),
              std::string::npos);
    EXPECT_NE(idx.find("SE*6*BAD2~\r\n18*000000777********70**NO*8*ERR*(70:SE:6:1:0)"), std::string::npos);
    // BAD3's wrong claim is the one charged 9, but the error is found at the CLM after it, so the
    // reported value is that claim's charge, 7.
    EXPECT_NE(idx.find("(19:CLM:BAD3:2:0) - CLAIM CHARGE DIFFERS FROM ITS LINES 7"), std::string::npos);
    // A CLM error carries the bill's id after a colon, as in ":BAD3:", so finding no ":OK" means
    // neither good bill was given one.
    EXPECT_EQ(idx.find(":OK"), std::string::npos);
}
