// The practice-database payment queries and the processing functions that
// use the database directly, on the fixture practice database.
#include "procfn/paymentsql.h"

#include "engine/newline_rules.h"
#include "family_keys.h"
#include "payment_env.h"
#include "platform/clock.h"
#include "procfn/payments.h"
#include "procfn/scrub.h"

using vq::Money;
using vqtest::callFn;
using vqtest::setParams;
using vqtest::setVars;

namespace {

class PaymentSqlTest : public vqtest::PaymentDbTest {};

// Every query function with the text it leaves.
struct Query {
    // The name is there for the failure messages only. Since the functions share one signature, a
    // single loop can put all of them through the same conditions.
    const char* name;
    bool (*fn)(CString&);
};
const Query kQueries[] = {
    {"procGetLinePaySQL", procGetLinePaySQL},
    {"procGetBillPaidSQL", procGetBillPaidSQL},
    {"procGetLineAllowChgMinusAdjSQL", procGetLineAllowChgMinusAdjSQL},
    {"procGetBillAllowChgMinusAdjSQL", procGetBillAllowChgMinusAdjSQL},
    {"procGetLineDeductSQL", procGetLineDeductSQL},
    {"getClinicPaidSQL", getClinicPaidSQL},
    {"getClinicAllowSQL", getClinicAllowSQL},
    {"getPhysicianAdjudDateSQL", getPhysicianAdjudDateSQL},
    {"getClinicAdjudDateSQL", getClinicAdjudDateSQL},
};

// The two parts are checked together, because false with a changed text would be as wrong as a
// false answer itself.
struct Got {
    bool ok;
    CString text;
};
// The text starts as "kept" and not empty, so a query that fails but still clears or overwrites
// the caller's value is noticed.
Got ask(bool (*fn)(CString&)) {
    Got g{false, "kept"};
    g.ok = fn(g.text);
    return g;
}

}  // namespace

TEST_F(PaymentSqlTest, QueriesAskOnlyWhenTheParametersAllow) {
    setVars({"<BILLNO>500", "<UNIQUEID>5001"});
    // DLINKPAY other than "Y": nothing is asked, whatever else is set (the
    // facade's last message would change with any question).
    nl_holdMsgOut = "untouched";
    for (const char* link : {"N", ""}) {
        setParams({{"DLINKPAY", link}, {"ALLOWINSMINADJ", "Y"}, {"SCRUBBER", "Y"}});
        for (const Query& q : kQueries) {
            Got g = ask(q.fn);
            EXPECT_FALSE(g.ok) << q.name << " with DLINKPAY '" << link << "'";
            EXPECT_EQ(g.text, "kept") << q.name;
        }
    }
    EXPECT_EQ(nl_holdMsgOut, "untouched");
    // The allowed amounts need ALLOWINSMINADJ as well.
    setParams({{"DLINKPAY", "Y"}, {"ALLOWINSMINADJ", "N"}});
    for (auto fn : {procGetLineAllowChgMinusAdjSQL, procGetBillAllowChgMinusAdjSQL, getClinicAllowSQL})
        EXPECT_FALSE(ask(fn).ok);
    // The paid amount is not tied to ALLOWINSMINADJ, so it still answers with that parameter at
    // "N".
    EXPECT_TRUE(ask(procGetLinePaySQL).ok);
}

TEST_F(PaymentSqlTest, AnswersOfTheFixture) {
    setParams({{"DLINKPAY", "Y"}, {"ALLOWINSMINADJ", "Y"}});
    struct Case {
        const char* what;
        std::vector<std::string> vars;
        bool (*fn)(CString&);
        bool ok;
        const char* text;
    } cases[] = {
        {"line payments", {"<BILLNO>500", "<UNIQUEID>5001"}, procGetLinePaySQL, true, "125.50"},
        {"bill payments", {"<BILLNO>500"}, procGetBillPaidSQL, true, "125.50"},
        {"line allowed", {"<BILLNO>500", "<UNIQUEID>5001"}, procGetLineAllowChgMinusAdjSQL, true, "170.00"},
        {"bill allowed", {"<BILLNO>500"}, procGetBillAllowChgMinusAdjSQL, true, "260.00"},
        {"deductible note", {"<BILLNO>500", "<UNIQUEID>5020"}, procGetLineDeductSQL, true, "25.00"},
        {"note naming no amount", {"<BILLNO>500", "<UNIQUEID>5030"}, procGetLineDeductSQL, false, "kept"},
        {"line of a bill without payments", {"<BILLNO>501", "<UNIQUEID>5101"}, procGetLinePaySQL, true, "0.00"},
        {"unknown bill", {"<BILLNO>999", "<UNIQUEID>5001"}, procGetLinePaySQL, false, "kept"},
        {"no bill number at all", {}, procGetBillPaidSQL, false, "kept"},
        {"clinic paid per line", {"<BILLNO>500", "<UNIQUEID>5020", "<INSCUST8>N"}, getClinicPaidSQL, true, "0.00"},
        {"clinic paid per bill", {"<BILLNO>500", "<UNIQUEID>5020", "<INSCUST8>Y"}, getClinicPaidSQL, true, "125.50"},
        {"clinic paid, no INSCUST8", {"<BILLNO>500", "<UNIQUEID>5020"}, getClinicPaidSQL, true, "125.50"},
        {"clinic allowed per line", {"<BILLNO>500", "<UNIQUEID>5001", "<INSCUST8>n"}, getClinicAllowSQL, true,
         "170.00"},
        {"clinic allowed per bill", {"<BILLNO>500", "<UNIQUEID>5001"}, getClinicAllowSQL, true, "260.00"},
        {"adjudication date", {"<BILLNO>500"}, getPhysicianAdjudDateSQL, true, "20261125"},
        {"tertiary at S: secondary payments date", {"<BILLNO>500", "<PRIMFLAG>T", "<PSTLEVEL>S"},
         getPhysicianAdjudDateSQL, true, "20261120"},
        {"clinic date", {"<BILLNO>500", "<INSCUST8>N"}, getClinicAdjudDateSQL, true, "20261125"},
        {"bill without a dated row answers 0.00, so false", {"<BILLNO>501"}, getPhysicianAdjudDateSQL, false,
         "kept"},
    };
    for (const Case& c : cases) {
        // The variables are replaced in each round, so a bill or line number of the case before
        // cannot answer for a case that leaves it out.
        setVars(c.vars);
        Got g = ask(c.fn);
        EXPECT_EQ(g.ok, c.ok) << c.what;
        EXPECT_EQ(g.text, c.text) << c.what;
    }
}

TEST_F(PaymentSqlTest, ADatabaseThatCannotBeOpenedAnswersFalse) {
    setParams({{"DLINKPAY", "Y"}, {"ALLOWINSMINADJ", "Y"}});
    setVars({"<BILLNO>500", "<UNIQUEID>5001"});
    // The parameters and variables are those that give answers elsewhere, so the broken connection
    // is the only reason left for false.
    breakConnection();
    for (const Query& q : kQueries) {
        Got g = ask(q.fn);
        EXPECT_FALSE(g.ok) << q.name;
        EXPECT_EQ(g.text, "kept") << q.name;
    }
}

// The two rules agree for tertiary claims and part for all others: rule P then follows
// PRIMINSPAYONLY, with "N" when it is empty, and rule C answers "N" regardless.
TEST_F(PaymentSqlTest, PrimaryOnlyFlags) {
    struct Case {
        const char* primFlag;
        // A null level or flag means that the variable is not held at all, which is how the loop
        // builds its list.
        const char* pstLevel;
        const char* param;
        const char* ruleP;
        const char* ruleC;
    } cases[] = {
        {"T", "S", "Y", "S", "S"},   // tertiary at S, whatever the parameter
        {"T", "P", "", "Y", "Y"},    // tertiary at another level
        {"T", nullptr, "S", "Y", "Y"},
        {"P", "S", "", "N", "N"},    // no parameter: "N"
        {"P", "S", "Y", "Y", "N"},   // rule C never reads the parameter
        {nullptr, nullptr, "S", "S", "N"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> vars;
        if (c.primFlag) vars.push_back(std::string("<PRIMFLAG>") + c.primFlag);
        if (c.pstLevel) vars.push_back(std::string("<PSTLEVEL>") + c.pstLevel);
        setVars(vars);
        setParams({{"PRIMINSPAYONLY", c.param}});
        EXPECT_EQ(primaryOnlyFlagP(), c.ruleP) << c.primFlag << "/" << c.pstLevel << "/" << c.param;
        EXPECT_EQ(primaryOnlyFlagC(), c.ruleC) << c.primFlag << "/" << c.pstLevel << "/" << c.param;
    }
    // The flag reaches the query: primary payments only.
    setParams({{"DLINKPAY", "Y"}, {"PRIMINSPAYONLY", "Y"}});
    // With secondary payments included the same line gives 125.50, so the expected 100.25 shows
    // that 25.25 was left out.
    setVars({"<BILLNO>500", "<UNIQUEID>5001"});
    EXPECT_EQ(ask(procGetLinePaySQL).text, "100.25");
}

// The code 2 stands for coinsurance and turns into 1 when the line has a deductible. Besides the
// code, the function stores the deductible in dSQLDeduct for the later split. After an error that
// amount is zero, so a bad deductible of 150 on a charge of 100 cannot split the line. The demand
// for an allowed override is stronger than SECPAYZEROISDEDUCT: with both set and nothing paid, the
// error is returned and not 1.
TEST_F(PaymentSqlTest, DeductibleFlag) {
    struct Case {
        const char* what;
        vqtest::Params params;
        std::vector<std::string> vars;
        const char* charge;
        const char* paid;
        const char* value;
        const char* expect;
        const char* deduct;
    } cases[] = {
        {"deductible from the bill", {}, {"<BDET06>25.00"}, "100", "10", "2", "1", "25.00"},
        {"deductible 0 keeps the code", {}, {"<BDET06>0"}, "100", "10", "2", "2", "0.00"},
        {"more than the charge", {}, {"<BDET06>150"}, "100", "10", "2", "Error deductible more than charge amount",
         "0.00"},
        {"negative", {}, {"<BDET06>-5"}, "100", "10", "2", "Error Deductible was not a number", "0.00"},
        {"not held at all", {}, {}, "100", "10", "2", "Error Deductible was not a number", "0.00"},
        {"from the line's note", {{"DLINKPAY", "Y"}, {"SQLDEDUCTNOTE", "Y"}},
         {"<BDET06>", "<BILLNO>500", "<UNIQUEID>5020"}, "60", "10", "2", "1", "25.00"},
        {"note naming no amount", {{"DLINKPAY", "Y"}, {"SQLDEDUCTNOTE", "Y"}},
         {"<BDET06>", "<BILLNO>500", "<UNIQUEID>5030"}, "60", "10", "2",
         "Error problem using sql to find line payment", "0.00"},
        {"note asked only for coinsurance", {{"DLINKPAY", "Y"}, {"SQLDEDUCTNOTE", "Y"}},
         {"<BDET06>", "<BILLNO>500", "<UNIQUEID>5020"}, "60", "10", "1", "1", "0.00"},
        {"nothing paid counts as deductible", {{"SECPAYZEROISDEDUCT", "Y"}}, {"<BDET06>"}, "100", "0", "2", "1",
         "0.00"},
        {"something paid", {{"SECPAYZEROISDEDUCT", "Y"}}, {"<BDET06>"}, "100", "5", "2", "2", "0.00"},
        {"no payment, no deductible, no allowed override",
         {{"SECPAYZEROISDEDUCT", "Y"}, {"MUSTOVRALLOWIF0PAY", "Y"}}, {"<BDET06>"}, "100", "0", "2",
         "Error no primary payment or deductible - need custom allowed amount to process.", "0.00"},
        {"an allowed override lifts it", {{"MUSTOVRALLOWIF0PAY", "Y"}}, {"<BDET06>", "<OVRALLOW>40"}, "100", "0",
         "2", "2", "0.00"},
        {"a zero charge lifts it", {{"MUSTOVRALLOWIF0PAY", "Y"}}, {"<BDET06>"}, "0", "0", "2", "2", "0.00"},
    };
    for (const Case& c : cases) {
        setParams(c.params);
        setVars(c.vars);
        dDetailCharge = Money::parse(c.charge);
        dDetailPaid = Money::parse(c.paid);
        // A remainder of 3 from an earlier line is put in place to show that it is dropped in each
        // case, including those that end in an error.
        dRemainingCoIns = Money::parse("3");
        EXPECT_EQ(callFn("DETERMINEDEDUCTFLAG", c.value), c.expect) << c.what;
        EXPECT_EQ(doubleToCString(dSQLDeduct), c.deduct) << c.what;
        EXPECT_TRUE(dRemainingCoIns.isZero()) << c.what;
    }
    // Zero-filled lines and claims need no override.
    setParams({{"MUSTOVRALLOWIF0PAY", "Y"}});
    setVars({"<BDET06>"});
    // Nothing paid on a charge of 100 with no allowed override is exactly what gives the error
    // above, so the zero-fill flags alone lift it. Each flag is tried by itself and lowered
    // afterwards, as both are globals.
    dDetailPaid = Money();
    dDetailCharge = Money::parse("100");
    bZeroFill = true;
    EXPECT_EQ(callFn("DETERMINEDEDUCTFLAG", "2"), "2");
    bZeroFill = false;
    bZeroFillClaim = true;
    EXPECT_EQ(callFn("DETERMINEDEDUCTFLAG", "2"), "2");
    bZeroFillClaim = false;
}

// An ordinary line with these values would get code 1 from its deductible of 25. The flag marks
// the second line of a split, whose deductible has already been written on the first, so the code
// stays 2 and both stored amounts are emptied.
TEST_F(PaymentSqlTest, TheInsertedCoinsuranceLineKeepsItsCode) {
    setParams({{"MUSTOVRALLOWIF0PAY", "Y"}});
    setVars({"<BDET06>25"});
    dDetailCharge = Money::parse("100");
    dSQLDeduct = Money::parse("25");
    dRemainingCoIns = Money::parse("12.5");
    bDeductPlusCoins = true;
    EXPECT_EQ(callFn("DETERMINEDEDUCTFLAG", "2"), "2");
    EXPECT_TRUE(dSQLDeduct.isZero());
    EXPECT_TRUE(dRemainingCoIns.isZero());
    EXPECT_TRUE(bDeductPlusCoins) << "cleared by the line's patient responsibility, not here";
}

// A remainder above zero is needed for both functions. Half a cent counts and is written as 0.01,
// while 0 and -1 leave the type and the amount of the segment. The type call must not use up the
// remainder, because the amount call reads it next.
TEST_F(PaymentSqlTest, CoinsuranceAfterTheDeductible) {
    struct Case {
        const char* remaining;
        const char* type;
        const char* amount;
    } cases[] = {{"12.5", "2", "12.50"}, {"0.005", "2", "0.01"}, {"0", "X", "7.00"}, {"-1", "X", "7.00"}};
    for (const Case& c : cases) {
        dRemainingCoIns = Money::parse(c.remaining);
        EXPECT_EQ(callFn("SETCOINSURANCETYPE", "X"), c.type) << c.remaining;
        EXPECT_EQ(callFn("SETCOINSURANCEAMT", "7.00"), c.amount) << c.remaining;
    }
}

// The warning takes the place of the amount, which stops a figure that ignores the adjustment from
// going out. It needs the database link, SQLTRANOVR and an adjustment on the line, and an allowed
// override of 20 is enough to keep the 10.00.
TEST_F(PaymentSqlTest, AdjustmentWarning) {
    const char* kWarning = "Because there is an adjustment on this line, the allowed and paid must be overridden.";
    struct Case {
        const char* what;
        vqtest::Params params;
        std::vector<std::string> vars;
        const char* expect;
    } cases[] = {
        {"line with an adjustment", {{"DLINKPAY", "Y"}, {"SQLTRANOVR", "Y"}}, {"<BILLNO>500", "<UNIQUEID>5001"},
         kWarning},
        {"line without", {{"DLINKPAY", "Y"}, {"SQLTRANOVR", "Y"}}, {"<BILLNO>501", "<UNIQUEID>5101"}, "10.00"},
        {"allowed overridden", {{"DLINKPAY", "Y"}, {"SQLTRANOVR", "Y"}},
         {"<BILLNO>500", "<UNIQUEID>5001", "<OVRALLOW>20"}, "10.00"},
        {"not asked for", {{"DLINKPAY", "Y"}}, {"<BILLNO>500", "<UNIQUEID>5001"}, "10.00"},
        {"no database link", {{"SQLTRANOVR", "Y"}}, {"<BILLNO>500", "<UNIQUEID>5001"}, "10.00"},
    };
    for (const Case& c : cases) {
        setParams(c.params);
        setVars(c.vars);
        EXPECT_EQ(callFn("PROCGETADJSQLERROR", "10.00"), c.expect) << c.what;
    }
}

// The date is looked for in a fixed order: the database, then a stored <ADJUDDATE> that is not
// empty, then today. The "X" passed in is replaced in every case.
TEST_F(PaymentSqlTest, AdjudicationDateOfTheClaim) {
    struct Case {
        const char* what;
        const char* link;
        std::vector<std::string> vars;
        const char* expect;
    } cases[] = {
        {"from the database, and stored", "Y", {"<BILLNO>500"}, "20261125"},
        {"no dated row: the date stored before", "Y", {"<BILLNO>501", "<ADJUDDATE>20260101"}, "20260101"},
        {"no dated row, none stored: today", "Y", {"<BILLNO>501"}, "20261225"},
        {"stored empty: today", "Y", {"<BILLNO>501", "<ADJUDDATE>"}, "20261225"},
        {"no database link: the stored date", "N", {"<BILLNO>500", "<ADJUDDATE>20260202"}, "20260202"},
    };
    for (const Case& c : cases) {
        setParams({{"DLINKPAY", c.link}});
        setVars(c.vars);
        EXPECT_EQ(callFn("SETADJUDDATEINSEGMENT", "X"), c.expect) << c.what;
    }
    setParams({{"DLINKPAY", "Y"}});
    // Only the bill number is held at first, so the stored date read afterwards must have been
    // written by the call.
    setVars({"<BILLNO>500"});
    callFn("SETADJUDDATEINSEGMENT", "X");
    EXPECT_EQ(getVarValue("<ADJUDDATE>"), "20261125");

    // Today is the eight-digit date of the report header; on the 9th it keeps its zero.
    setParams({});
    setVars({});
    // The date sits behind a leading dash and before the time, so it has to be cut out of the
    // header text and not taken from its start.
    sTodayDate = " - 20261209 13:52 ";
    EXPECT_EQ(callFn("SETADJUDDATEINSEGMENT", "X"), "20261209");
    // Before any header exists, the clock gives the date.
    sTodayDate.Empty();
    // The zone is fixed together with the clock, because the same instant can fall on another day
    // elsewhere.
    vq::setTimeZone("UTC");
    vq::setClock([] { return std::time_t(1796817600); });  // 2026-12-09 12:00 UTC
    EXPECT_EQ(todayFromHeader(), "20261209");
    // The fixed time is taken off again, since the clock setting is shared with the tests that
    // follow.
    vq::setClock(nullptr);
}

// Unlike SETADJUDDATEINSEGMENT, this function keeps the date it was given when the database has
// none, and does not fall back on today.
TEST_F(PaymentSqlTest, ClinicAdjudicationDate) {
    setParams({{"DLINKPAY", "Y"}});
    setVars({"<BILLNO>500"});
    EXPECT_EQ(callFn("SETCLINICADJUDDATE", "20200101"), "20261125");
    setVars({"<BILLNO>501"});
    EXPECT_EQ(callFn("SETCLINICADJUDDATE", "20200101"), "20200101");
    setVars({"<BILLNO>500", "<PRIMFLAG>T", "<PSTLEVEL>P"});
    EXPECT_EQ(callFn("SETCLINICADJUDDATE", "20200101"), "20261101") << "rule C: primary payments of a tertiary claim";
}

// The limit is counted in days from 2026-11-25 and the thirtieth day still passes: 2026-12-25 is
// 30 days later and 2026-12-26 is 31. Without an adjudication date, or with MUSTOVRALLOWIF0PAY at
// "N", code 7 is accepted.
TEST_F(PaymentSqlTest, NinetyDayCodeWithinThirtyDaysOfAdjudication) {
    const char* kError = "ERROR - Cannot use 90 day code 7 when claim adjudicated past 30 days";
    // Bill 500 was adjudicated on 2026-11-25.
    struct Case {
        const char* today;
        const char* bill;
        const char* must;
        const char* value;
        const char* expect;
    } cases[] = {
        {"20261225", "500", "Y", "7", "7"},       // 30 days
        {"20261226", "500", "Y", "7", kError},    // 31 days
        {"20270301", "500", "Y", "7", kError},
        {"20261125", "500", "Y", "7", "7"},
        {"20261226", "500", "Y", "7 ", "7 "},     // only the code 7 itself
        {"20261226", "500", "N", "7", "7"},       // not asked for
        {"20261226", "501", "Y", "7", "7"},       // no adjudication date
    };
    for (const Case& c : cases) {
        // Today is read from the report header, so each case writes its own header text and needs
        // no clock.
        sTodayDate = CString(" - ") + c.today + " 10:00 ";
        setParams({{"DLINKPAY", "Y"}, {"MUSTOVRALLOWIF0PAY", c.must}});
        setVars({std::string("<BILLNO>") + c.bill});
        EXPECT_EQ(callFn("VERIFY90DAYINDFORSEC", c.value), c.expect) << c.today << " " << c.bill;
    }
}

// No practice database is needed here, so this is a plain test without the fixture. The keys are
// the names control files use to call a function, so losing one would break its rows there.
TEST(PaymentRegistry, FamiliesHoldEveryKeyOfTheirFunctions) {
    // None of these is left alone in remittance-adjustment mode.
    vqtest::expectFamilyKeys(paymentSqlFns(),
                             {"DETERMINEDEDUCTFLAG", "SETCOINSURANCETYPE", "SETCOINSURANCEAMT", "PROCGETADJSQLERROR",
                              "SETCLINICADJUDDATE", "SETADJUDDATEINSEGMENT", "VERIFY90DAYINDFORSEC"},
                             {});
    vqtest::expectFamilyKeys(
        paymentFns(),
        {"DETERMINEBILLAMTPAID", "PROCESSCLAIMPAIDOVERRIDE", "DETERMINEDETAILPAID", "DETERMINEPATIENTRESPAMT",
         "DETERMINEDETAILPR", "SAVECLAIMPAY", "SAVEPREVIOUSCLAIMPAY", "ADDTOTDETAILPAY", "ADDTOTLINEPARTS",
         "DETERMINECASCO", "DETERMINEWHETHERZEROFILLCLAIM", "DELETEIFZEROFILLCLAIM", "DETERMINEWHETHERZEROFILL",
         "DELETESEGMENTIFZERO", "SETZEROFILL", "SETZEROFPR", "SETZERONOPAY", "SET5ZCORSN", "SET5ZAMTTYPE",
         "SET5ZTYPE", "SET5ZNOCOV", "SET5ZNOCOVD"},
        {});
    vqtest::expectFamilyKeys(scrubFns(), {"CHECKSCRUBBER"}, {});
}

TEST_F(PaymentSqlTest, NewLineRulesTakeTheClinicDateFromTheDatabase) {
    // Without this call the rules would have no way to reach the payment queries, and the date
    // could not come from the database.
    initializeProcFnNameTbl();  // wires the rules' questions to the families
    Segment seg;
    seg.iSegID = 51;
    setParams({{"DLINKPAY", "Y"}, {"INSTYPE", "MCDC"}});
    setVars({"<BILLNO>500"});
    // The date is a side effect of the check. It is stored as a variable, where the segments of
    // the new line can pick it up.
    EXPECT_EQ(checkNewLineTrigger(seg), 16);
    EXPECT_EQ(getVarValue("<ADJUDDATE>"), "20261125");
    // Replacing the variables also removes the <ADJUDDATE> of bill 500, which would otherwise be
    // taken for the date of this bill.
    setVars({"<BILLNO>501"});
    checkNewLineTrigger(seg);
    EXPECT_EQ(getVarValue("<ADJUDDATE>"), "20261225") << "no date in the database: today";
}
