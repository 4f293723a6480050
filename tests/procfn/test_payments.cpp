// Payment amounts, patient responsibility, running amounts and zero fill.
#include "procfn/payments.h"

#include <map>

#include "engine/billfile.h"
#include "payment_env.h"
#include "procfn/paymentsql.h"
#include "tables/replacement.h"

using vq::Money;
using vqtest::callFn;
using vqtest::setParams;
using vqtest::setVars;

namespace {

// A pay table keyed by <CPT> in place of the real lookups, so these cases
// hold the payment rules whatever the table matching does.
struct FakeRow {
    const char* allowed;
    const char* paid;
};
// Refilled by SetUp, since a test may change a row to alter the allowed amount.
std::map<std::string, FakeRow> gPayRows;

// Ignores the value and goes by the <CPT> held at that moment. A <CPT> that is not held reads as
// "NOT FOUND", which is no key, so it counts as a miss. The pointer leads into gPayRows and is
// good only while that row stays.
const FakeRow* fakeRow(const CString&) {
    auto it = gPayRows.find(getVarValue("<CPT>").str());
    return it == gPayRows.end() ? nullptr : &it->second;
}
// A hit is written with the word in front, "ALLOW100", the same form in which a bill's value can
// carry an allowed amount ("ALLOW90" below). A miss writes a text that is no amount.
void fakeAllow(CString& v) {
    const FakeRow* r = fakeRow(v);
    v = r ? CString("ALLOW") + r->allowed : CString("NotOnPayTable ");
}
// A hit is the bare amount, without a word in front. The miss text differs from the one above, so
// a result shows which lookup failed.
void fakePaid(CString& v) {
    const FakeRow* r = fakeRow(v);
    v = r ? CString(r->paid) : CString("NotOnPayTable: ");
}
const ProcFnEntry kFakePayTable[] = {
    {"SETPROCEDURECODEALLOW", fakeAllow, PF_NONE, "setProcedureCodeAllow"},
    {"SETPROCEDURECODEVAL2", fakePaid, PF_NONE, "setProcedureCodeVal2"},
};

// Puts the fake pay table on top of the payment database fixture, so a case can draw on either
// source. The amounts, replacement tables and name tables are global and are therefore reset on
// both sides of a test.
class PaymentsTest : public vqtest::PaymentDbTest {
protected:
    void SetUp() override {
        PaymentDbTest::SetUp();
        // The fake pay table first, so it wins over any registered lookup.
        clearFnNameTables();
        addProcFnNames(kFakePayTable, 2);
        initializeProcFnNameTbl();
        initializeErrFnNameTbl();
        // 99214 pays more than it allows, which is what the cases about a result below zero need.
        gPayRows = {{"99213", {"100", "80"}}, {"99214", {"100", "120"}}, {"99215", {"60", "45"}},
                    {"99211", {"45.00", "30"}}};
        dBillAmtPaid = Money();
        dSQLDeduct = Money();
        stRplCtlTbl.reset();
        stRplValuesTbl.reset();
        bUsesSystemWideReplacement = false;
    }
    // The name tables are emptied before they are built again, or the fake lookups would go on
    // winning in later tests. The base class is torn down last, the reverse of SetUp.
    void TearDown() override {
        clearFnNameTables();
        initializeErrFnNameTbl();
        initializeProcFnNameTbl();
        stRplCtlTbl.reset();
        stRplValuesTbl.reset();
        CCurBillFile.close();
        PaymentDbTest::TearDown();
    }
    // The rate is a fraction: "0.8" on a charge of 100 estimates 80.00 paid.
    static void rate(const char* r) { dInsPayRate = CStringToDouble(r); }
};

// One call: value goes in and expect comes back. The two results are kept apart because an error
// text is returned while the global keeps its earlier amount. Tests that do not look at a global
// leave amount empty.
struct AmountCase {
    const char* what;
    vqtest::Params params;
    std::vector<std::string> vars;
    const char* value;
    const char* expect;
    const char* amount;  // the global the function sets, afterwards
};

}  // namespace

TEST_F(PaymentsTest, ClaimPaidAmount) {
    // An empty or zero value is looked up, in the pay table with PAYTBL or in the database with
    // DLINKPAY. A filled <OVRALLOW> is an override in use and stops the database query, unless
    // NOPAYOVERRIDE is Y. The variable must be held, even if empty, for the pay table to be used.
    // LOOKUP asks for the table without PAYTBL: 99215 pays 45.00.
    const AmountCase cases[] = {
        {"empty, nothing in use", {}, {"<OVRALLOW>"}, "", "0.00", "0.00"},
        {"estimate from the pay rate", {}, {"<OVRALLOW>"}, "DEFAULT_CLM_PAID", "80.00", "80.00"},
        {"pay table", {{"PAYTBL", "PAY.CTL"}}, {"<OVRALLOW>", "<CPT>99213"}, "0.00", "80.00", "80.00"},
        {"pay table on an empty value", {{"PAYTBL", "PAY.CTL"}}, {"<OVRALLOW>", "<CPT>99213"}, "", "80.00", "80.00"},
        {"pay table miss keeps the amount", {{"PAYTBL", "PAY.CTL"}}, {"<OVRALLOW>", "<CPT>00000"}, "0.00",
         "NotOnPayTable: ", "12.00"},
        {"no <OVRALLOW>: the pay table is not used", {{"PAYTBL", "PAY.CTL"}}, {"<CPT>99213"}, "0.00", "0.00",
         "0.00"},
        {"database", {{"DLINKPAY", "Y"}}, {"<OVRALLOW>", "<BILLNO>500"}, "0.00", "125.50", "125.50"},
        {"database fails", {{"DLINKPAY", "Y"}}, {"<OVRALLOW>", "<BILLNO>999"}, "0.00", "SQL getClinicPaid Error",
         "12.00"},
        {"override in use: no database", {{"DLINKPAY", "Y"}}, {"<OVRALLOW>50", "<BILLNO>500"}, "33", "33.00",
         "33.00"},
        {"overrides ignored", {{"DLINKPAY", "Y"}, {"NOPAYOVERRIDE", "Y"}}, {"<OVRALLOW>50", "<BILLNO>500"}, "33",
         "125.50", "125.50"},
        {"pay-table lookup by word", {}, {"<OVRALLOW>50", "<CPT>99215"}, "LOOKUP", "45.00", "45.00"},
        {"a word stays", {}, {"<OVRALLOW>"}, "PAID", "PAID", "12.00"},
    };
    for (const AmountCase& c : cases) {
        setParams(c.params);
        setVars(c.vars);
        rate("0.8");
        dClaimCharge = Money::parse("100");
        // No source yields 12, so an amount of 12.00 afterwards means that the function did not
        // touch the global.
        dBillAmtPaid = Money::parse("12");
        EXPECT_EQ(callFn("DETERMINEBILLAMTPAID", c.value), c.expect) << c.what;
        EXPECT_EQ(doubleToCString(dBillAmtPaid), c.amount) << c.what;
    }
}

TEST_F(PaymentsTest, EstimatesAreExactDecimals) {
    // 0.7 x 0.05 is 0.035, which binary floating point reads as 0.03499...
    struct Case {
        const char* rate;
        const char* charge;
        // Halves round up after an exact product: 1.15 x 0.10 is 0.115 and gives 0.12, and 1 x
        // 12.345 gives 12.35. 0.333333 x 300 is 99.9999 and gives 100.00.
        const char* expect;
    } cases[] = {{"0.7", "0.05", "0.04"}, {"0.8", "100", "80.00"}, {"1", "12.345", "12.35"},
                 {"0.333333", "300", "100.00"}, {"0", "100", "0.00"}, {"1.15", "0.10", "0.12"}};
    setVars({"<OVRALLOW>"});
    setParams({});
    for (const Case& c : cases) {
        rate(c.rate);
        // The claim and the line get the same charge, so both functions must reach the same
        // estimate.
        dClaimCharge = Money::parse(c.charge);
        dDetailCharge = Money::parse(c.charge);
        EXPECT_EQ(callFn("DETERMINEBILLAMTPAID", "DEFAULT_CLM_PAID"), c.expect) << c.rate << " x " << c.charge;
        EXPECT_EQ(callFn("DETERMINEDETAILPAID", "DEFAULT_PAID"), c.expect) << c.rate << " x " << c.charge;
    }
}

TEST_F(PaymentsTest, ClaimPaidOverride) {
    // An allowed override without a paid one means that nothing was paid, so 77 becomes 0.00.
    // Where no override applies the text comes back as it was, "17.5", while the global takes the
    // amount, 17.50. A word changes neither.
    const AmountCase cases[] = {
        {"allowed override without a paid one", {}, {"<OVRALLOW>50"}, "77", "0.00", "0.00"},
        {"paid override", {}, {"<BILLOVRPAID>42.5"}, "77", "42.50", "42.50"},
        {"overrides ignored: the value, not reformatted", {{"NOPAYOVERRIDE", "Y"}}, {"<BILLOVRPAID>42.5"}, "17",
         "17", "17.00"},
        {"no override", {}, {"<OVRALLOW>", "<BILLOVRPAID>"}, "17.5", "17.5", "17.50"},
        {"a word leaves the amount", {}, {}, "ABC", "ABC", "12.00"},
    };
    for (const AmountCase& c : cases) {
        setParams(c.params);
        setVars(c.vars);
        dBillAmtPaid = Money::parse("12");
        EXPECT_EQ(callFn("PROCESSCLAIMPAIDOVERRIDE", c.value), c.expect) << c.what;
        EXPECT_EQ(doubleToCString(dBillAmtPaid), c.amount) << c.what;
    }
    setParams({});
    // The zero is also written back to the variable, so a later reader of <BILLOVRPAID> finds an
    // amount and not a gap.
    setVars({"<OVRALLOW>50"});
    callFn("PROCESSCLAIMPAIDOVERRIDE", "1");
    EXPECT_EQ(getVarValue("<BILLOVRPAID>"), "0") << "stored as not given";
}

TEST_F(PaymentsTest, LinePaidAmount) {
    const AmountCase cases[] = {
        {"claim total on line 1", {{"TOTPAYASLINE1", "Y"}}, {"<OVRALLOW>", "<OVRPAID>"}, "5", "90.00", "90.00"},
        {"<OVRPAID> not held is no blank", {{"TOTPAYASLINE1", "Y"}}, {"<OVRALLOW>"}, "5", "5.00", "5.00"},
        {"line override given", {{"TOTPAYASLINE1", "Y"}}, {"<OVRALLOW>", "<OVRPAID>7"}, "5", "5.00", "5.00"},
        {"professional component on line 1", {}, {"<OVRALLOW>", "<OVRPAID>0", "<SPECPROC>PTCD"}, "5", "90.00",
         "90.00"},
        {"pay table", {{"PAYTBL", "P"}}, {"<OVRALLOW>", "<CPT>99213"}, "DEFAULT_PAID", "80.00", "80.00"},
        {"database", {{"DLINKPAY", "Y"}}, {"<OVRALLOW>0", "<OVRPAID>0.00", "<BILLNO>500", "<UNIQUEID>5001"}, "5",
         "125.50", "125.50"},
        {"database fails", {{"DLINKPAY", "Y"}}, {"<OVRALLOW>0", "<OVRPAID>", "<BILLNO>999", "<UNIQUEID>1"}, "5",
         "problem using sql to find line payment", "3.00"},
        {"claim payments only", {{"DLINKPAY", "Y"}, {"SQLCLAIMPAYONLY", "Y"}},
         {"<OVRALLOW>", "<OVRPAID>", "<BILLNO>500", "<UNIQUEID>5001"}, "5", "5.00", "5.00"},
        {"overrides ignored", {{"DLINKPAY", "Y"}, {"NOPAYOVERRIDE", "Y"}},
         {"<OVRALLOW>40", "<OVRPAID>7", "<BILLNO>500", "<UNIQUEID>5001"}, "5", "125.50", "125.50"},
        {"estimate", {}, {"<OVRALLOW>"}, "DEFAULT_PAID", "40.00", "40.00"},
        {"negative is not numeric", {}, {"<OVRALLOW>"}, "-4", "-4", "3.00"},
    };
    for (const AmountCase& c : cases) {
        setParams(c.params);
        setVars(c.vars);
        rate("0.8");
        sLineNo = "1";
        // Each source has an amount of its own, so the result names it: 90 is the claim total, 40
        // the estimate (0.8 x 50), 80 the pay table, 125.50 the database, 5 the value passed in
        // and 3 a global left alone.
        dBillAmtPaid = Money::parse("90");
        dDetailCharge = Money::parse("50");
        dDetailPaid = Money::parse("3");
        EXPECT_EQ(callFn("DETERMINEDETAILPAID", c.value), c.expect) << c.what;
        EXPECT_EQ(doubleToCString(dDetailPaid), c.amount) << c.what;
    }
    // Not on line 1: the claim total is not taken.
    setParams({{"TOTPAYASLINE1", "Y"}});
    setVars({"<OVRALLOW>", "<OVRPAID>"});
    sLineNo = "2";
    EXPECT_EQ(callFn("DETERMINEDETAILPAID", "5"), "5.00");
}

TEST_F(PaymentsTest, ClaimPatientResponsibility) {
    // The result is the allowed amount less the paid one, never below zero here: 100 - 120 gives
    // 0.00. The estimate works back from the paid amount, 80 / 0.8 = 100 allowed, less 80 leaves
    // 20.00. The database case is 260 - 125.50 = 134.50. An amount in the value goes before the
    // override: ALLOW90 less 30 is 60.00. If a query fails, its error text is the result.
    const AmountCase cases[] = {
        {"pay table allowing 100, paying 80", {{"PAYTBL", "P"}}, {"<OVRALLOW>", "<CPT>99213"}, "0.00", "20.00", ""},
        {"paying more than allowed", {{"PAYTBL", "P"}}, {"<OVRALLOW>", "<CPT>99214"}, "DEFAULT_PR", "0.00", ""},
        {"estimate, charge above the estimate", {}, {"<OVRALLOW>", "<BILLOVRPAID>80"}, "DEFAULT_PR", "20.00", ""},
        {"database: allowed less paid", {{"DLINKPAY", "Y"}, {"ALLOWINSMINADJ", "Y"}}, {"<OVRALLOW>", "<BILLNO>500"},
         "0.00", "134.50", ""},
        {"database paid amount fails", {{"DLINKPAY", "Y"}, {"ALLOWINSMINADJ", "Y"}}, {"<OVRALLOW>", "<BILLNO>999"},
         "0.00", "SQL getClinicPaid Error", ""},
        {"allowed amounts need the database link", {{"ALLOWINSMINADJ", "Y"}}, {"<OVRALLOW>"}, "0.00",
         "SQL getClinicAllowed Error", ""},
        {"allowed amount given in the value", {}, {"<OVRALLOW>50", "<BILLOVRPAID>30"}, "ALLOW90", "60.00", ""},
        {"override in use leaves the value", {}, {"<OVRALLOW>50"}, "12.5", "12.50", ""},
        {"no <OVRALLOW>: a word stays", {{"PAYTBL", "P"}}, {"<CPT>99213"}, "DEFAULT_PR", "DEFAULT_PR", ""},
    };
    for (const AmountCase& c : cases) {
        setParams(c.params);
        setVars(c.vars);
        rate("0.8");
        dClaimCharge = Money::parse("150");
        EXPECT_EQ(callFn("DETERMINEPATIENTRESPAMT", c.value), c.expect) << c.what;
    }
    // The estimate never passes the charge.
    setParams({});
    setVars({"<OVRALLOW>", "<BILLOVRPAID>80"});
    // 80 / 0.8 would allow 100, more than the charge, so 90 is taken as allowed and 90 - 80 leaves
    // 10.00.
    dClaimCharge = Money::parse("90");
    EXPECT_EQ(callFn("DETERMINEPATIENTRESPAMT", "DEFAULT_PR"), "10.00");
    // With a zero rate there is nothing to divide by, so the charge itself stands as the allowed
    // amount.
    rate("0");
    EXPECT_EQ(callFn("DETERMINEPATIENTRESPAMT", "DEFAULT_PR"), "10.00") << "no rate: charge less paid";
    // The override text is kept for the first line.
    setVars({"<OVRALLOW>75"});
    callFn("DETERMINEPATIENTRESPAMT", "1");
    EXPECT_EQ(getVarValue("<SAVEBILLOVRALLOW>"), "75");
}

// The patient's share is asked for at the SV1, but the paid amount stands in an AMT further on.
// The function has to read ahead past other segments and then return to where it was, or the
// engine would lose the segments in between.
TEST_F(PaymentsTest, ClaimPaidAmountFoundAhead) {
    vqtest::TempDir d;
    d.write("data/SegmentID.ctl", "<START_SEG_ID_TABLE>\n3,AMT,-,-,-,-,-,-,-\n1,CLM,-,-,-,-,-,-,-\n"
                                  "99,DEFAULT,-,-,-,-,-,-,-\n<END_SEG_ID_TABLE>\n");
    setDataFolder(CString(d.file("data")));
    CCurBillFile.reset();
    d.write("bill.txt", "CLM*1*150~SV1*HC:99215*60~REF*X*1~AMT*D*45~CLM*2*10~AMT*D*DEFAULT_CLM_PAID~");
    ASSERT_EQ(CCurBillFile.open(CString(d.file("bill.txt"))), BILL_FILE_VALID);
    Segment seg;
    ASSERT_GT(CCurBillFile.getNxtSeg(seg, 0), 0);
    ASSERT_GT(CCurBillFile.getNxtSeg(seg, 0), 0);  // at the SV1

    setParams({});
    setVars({"<OVRALLOW>", "<CPT>99215"});
    rate("0.8");
    dClaimCharge = Money::parse("150");
    // LOOKUP takes only the allowed amount from the pay table. The paid amount comes from the AMT
    // ahead.
    EXPECT_EQ(callFn("DETERMINEPATIENTRESPAMT", "LOOKUP"), "15.00") << "allowed 60 less 45 found ahead";
    ASSERT_GT(CCurBillFile.getNxtSeg(seg, 0), 0);
    EXPECT_EQ(seg.sSegTag, "REF") << "the read position is restored";

    // The estimate ahead: 0.8 x 150 = 120 paid, allowed 100 -> 0.
    ASSERT_GT(CCurBillFile.getNxtSeg(seg, 0), 0);  // the AMT
    ASSERT_GT(CCurBillFile.getNxtSeg(seg, 0), 0);  // CLM 2
    // Allowed goes up to 130, so the estimate of 120 leaves 10.00. The row's own paid amount of
    // "0" plays no part; with it the result would be 130.00.
    gPayRows["99215"] = {"130", "0"};
    EXPECT_EQ(callFn("DETERMINEPATIENTRESPAMT", "LOOKUP"), "10.00");
    ASSERT_GT(CCurBillFile.getNxtSeg(seg, 0), 0);
    EXPECT_EQ(seg.sSegTag, "AMT");
    // Nothing ahead: nothing paid.
    EXPECT_EQ(callFn("DETERMINEPATIENTRESPAMT", "LOOKUP"), "130.00");
}

TEST_F(PaymentsTest, ClaimPaidAmountIsNotLookedForPastTheClaim) {
    // Claim 2's patient responsibility came from claim 3's paid amount.
    vqtest::TempDir d;
    d.write("data/SegmentID.ctl", "<START_SEG_ID_TABLE>\n3,AMT,-,-,-,-,-,-,-\n1,CLM,-,-,-,-,-,-,-\n"
                                  "99,DEFAULT,-,-,-,-,-,-,-\n<END_SEG_ID_TABLE>\n");
    setDataFolder(CString(d.file("data")));
    // Each of these segments ends the claim, and the AMT behind it belongs elsewhere. Taking its
    // 11.25 would give 48.75 in place of 60.00.
    for (const char* next : {"CLM*3*10", "SE*4*0001", "GE*1*1", "IEA*1*000000001"}) {
        CCurBillFile.reset();
        d.write("bill.txt", std::string("CLM*2*150~SV1*HC:99215*60~") + next + "~AMT*D*11.25~");
        ASSERT_EQ(CCurBillFile.open(CString(d.file("bill.txt"))), BILL_FILE_VALID);
        Segment seg;
        ASSERT_GT(CCurBillFile.getNxtSeg(seg, 0), 0);
        ASSERT_GT(CCurBillFile.getNxtSeg(seg, 0), 0);  // at the SV1
        setParams({});
        setVars({"<OVRALLOW>", "<CPT>99215"});
        dClaimCharge = Money::parse("150");
        EXPECT_EQ(callFn("DETERMINEPATIENTRESPAMT", "LOOKUP"), "60.00") << "nothing paid in this claim before " << next;
        // The next pass writes bill.txt again, so the reader lets go of it first.
        CCurBillFile.close();
    }
}

TEST_F(PaymentsTest, LinePatientResponsibility) {
    struct Case {
        const char* what;
        vqtest::Params params;
        std::vector<std::string> vars;
        const char* paid;
        const char* deduct;
        const char* value;
        const char* expect;
        const char* remaining;
        // The text expected in <PAIDPLUSPR>, the line's paid amount plus the whole patient share,
        // both parts of a split included.
        const char* paidPlusPR;  // nullptr: not stored
    } cases[] = {
        {"override less paid may be negative", {}, {"<OVRALLOW>40"}, "55", "0", "0.00", "-15.00", "0.00", nullptr},
        {"override less paid", {}, {"<OVRALLOW>40"}, "15", "0", "0.00", "25.00", "0.00", "40.00"},
        {"override typed as money text", {}, {"<OVRALLOW>$1,040.00"}, "15", "0", "0.00", "1025.00", "0.00",
         "1040.00"},
        {"database allowed, deductible split", {{"DLINKPAY", "Y"}, {"ALLOWINSMINADJ", "Y"}},
         {"<OVRALLOW>", "<BILLNO>500", "<UNIQUEID>5001"}, "70", "20", "0.00", "20.00", "80.00", "170.00"},
        {"split only above the deductible and a cent", {{"DLINKPAY", "Y"}}, {"<OVRALLOW>100"}, "70", "29.995",
         "0.00", "30.00", "0.00", "100.00"},
        {"the parts of a split add up to the whole", {{"DLINKPAY", "Y"}}, {"<OVRALLOW>100"}, "69.99", "29.995",
         "0.00", "30.00", "0.01", "100.00"},
        {"no split for modifier U2", {{"DLINKPAY", "Y"}}, {"<OVRALLOW>100", "<MOD1>U2"}, "70", "20", "0.00",
         "30.00", "0.00", "100.00"},
        {"no split without the database link", {}, {"<OVRALLOW>100"}, "70", "20", "0.00", "30.00", "0.00",
         "100.00"},
        {"whole bill's allowed on line 1 of a professional component",
         {{"DLINKPAY", "Y"}, {"ALLOWINSMINADJ", "Y"}}, {"<OVRALLOW>", "<BILLNO>500", "<UNIQUEID>5001",
                                                          "<SPECPROC>PTCD"},
         "60", "0", "0.00", "200.00", "0.00", "260.00"},
        {"allowed query fails", {{"DLINKPAY", "Y"}, {"ALLOWINSMINADJ", "Y"}},
         {"<OVRALLOW>", "<BILLNO>500", "<UNIQUEID>9999"}, "70", "0", "0.00", "SQL get detail line allowed Error",
         "0.00", nullptr},
        {"allowed amounts need the database link", {{"ALLOWINSMINADJ", "Y"}}, {"<OVRALLOW>"}, "70", "0", "0.00",
         "SQL get detail line allowed Error", "0.00", nullptr},
        {"pay table", {{"PAYTBL", "P"}}, {"<OVRALLOW>", "<CPT>99213"}, "30", "0", "DEFAULT_PR", "70.00", "0.00",
         "100.00"},
        {"pay table, paid above allowed", {{"PAYTBL", "P"}}, {"<OVRALLOW>", "<CPT>99213"}, "130", "0", "0.00",
         "0.00", "0.00", "130.00"},
        {"estimate", {}, {"<OVRALLOW>"}, "40", "0", "DEFAULT_PR", "10.00", "0.00", "50.00"},
        {"claim override on line 1", {{"BILLOVRALLOWFORLINE", "Y"}}, {"<OVRALLOW>", "<SAVEBILLOVRALLOW>90"}, "30",
         "0", "0.00", "60.00", "0.00", "90.00"},
    };
    for (const Case& c : cases) {
        setParams(c.params);
        setVars(c.vars);
        rate("0.8");
        sLineNo = "1";
        dDetailCharge = Money::parse("200");
        dDetailPaid = Money::parse(c.paid);
        dSQLDeduct = Money::parse(c.deduct);
        dRemainingCoIns = Money();
        EXPECT_EQ(callFn("DETERMINEDETAILPR", c.value), c.expect) << c.what;
        EXPECT_EQ(doubleToCString(dRemainingCoIns), c.remaining) << c.what;
        // A stored result uses up the line's paid amount: it moves to dSaveDetailPaid and
        // dDetailPaid becomes zero, so it cannot be taken off twice. After an error or a negative
        // share nothing is stored and dDetailPaid keeps its amount.
        if (c.paidPlusPR) {
            EXPECT_EQ(getVarValue("<PAIDPLUSPR>"), c.paidPlusPR) << c.what;
            EXPECT_TRUE(dDetailPaid.isZero()) << c.what << ": the line's paid amount is used once";
            EXPECT_EQ(doubleToCString(dSaveDetailPaid), CString(doubleToCString(Money::parse(c.paid)))) << c.what;
        } else {
            EXPECT_EQ(getVarValue("<PAIDPLUSPR>"), "NOT FOUND") << c.what;
            EXPECT_EQ(getVarValue("<DIFFCHARGEALLOW>"), "NOT FOUND") << c.what;
            // Both sides are formatted the same way, so "55" in the table compares as "55.00".
            EXPECT_EQ(doubleToCString(dDetailPaid), CString(doubleToCString(Money::parse(c.paid)))) << c.what;
        }
    }
}

TEST_F(PaymentsTest, LinePatientResponsibilityStoresItsParts) {
    setParams({});
    setVars({"<OVRALLOW>", "<DETCHARGE>200"});
    dDetailCharge = Money::parse("200");
    dDetailPaid = Money::parse("40");
    rate("0.8");
    // 40 / 0.8 allows 50, of which 10.00 is left to the patient. The charge of 200 less those 50
    // is the 150.00 in <DIFFCHARGEALLOW>.
    EXPECT_EQ(callFn("DETERMINEDETAILPR", "DEFAULT_PR"), "10.00");
    EXPECT_EQ(getVarValue("<DIFFCHARGEALLOW>"), "150.00");
    // The variable's text is copied as it stands, which is why this is "200" and not "200.00".
    EXPECT_EQ(getVarValue("<ZEROALLOW>"), "200") << "no allowed override: the line's charge";
    EXPECT_EQ(doubleToCString(dSaveDetailPR), "10.00");

    setVars({"<OVRALLOW>55", "<DETCHARGE>200"});
    callFn("DETERMINEDETAILPR", "0.00");
    EXPECT_EQ(getVarValue("<ZEROALLOW>"), "55");

    // A tertiary claim at level S takes off what the line paid before.
    setParams({{"DLINKPAY", "Y"}, {"ALLOWINSMINADJ", "Y"}});
    setVars({"<OVRALLOW>", "<BILLNO>500", "<UNIQUEID>5001", "<PRIMFLAG>T", "<PSTLEVEL>S"});
    // Stands for what an earlier payer paid on the line. It is set by hand because the calls above
    // have overwritten it. dSQLDeduct is still zero, so the database link brings no split.
    dSaveDetailPaid = Money::parse("50");
    dDetailPaid = Money::parse("20");
    EXPECT_EQ(callFn("DETERMINEDETAILPR", "0.00"), "100.00") << "170 - 20 - 50";

    // The inserted coinsurance line: the flag is cleared, nothing else changes.
    bDeductPlusCoins = true;
    // The call before used the paid amount up, so it is set again to show that the inserted line
    // leaves it alone.
    dDetailPaid = Money::parse("20");
    EXPECT_EQ(callFn("DETERMINEDETAILPR", "12.50"), "12.50");
    EXPECT_FALSE(bDeductPlusCoins);
    EXPECT_EQ(doubleToCString(dDetailPaid), "20.00");
}

TEST_F(PaymentsTest, DeductibleThenCoinsuranceLine) {
    // The deductible of the line's note splits its patient responsibility;
    // the inserted line then carries the rest as coinsurance.
    setParams({{"DLINKPAY", "Y"}, {"ALLOWINSMINADJ", "Y"}, {"SQLDEDUCTNOTE", "Y"}});
    setVars({"<OVRALLOW>", "<BDET06>", "<BILLNO>500", "<UNIQUEID>5020"});
    dDetailCharge = Money::parse("60");
    dDetailPaid = Money::parse("10");
    // This call must come first, since it fetches the deductible that DETERMINEDETAILPR then
    // splits by. Finding one also turns the flag from 2 to 1.
    EXPECT_EQ(callFn("DETERMINEDEDUCTFLAG", "2"), "1");
    EXPECT_EQ(callFn("DETERMINEDETAILPR", "0.00"), "25.00") << "allowed 60 - paid 10 = 50, deductible 25";
    EXPECT_EQ(doubleToCString(dRemainingCoIns), "25.00");
    bDeductPlusCoins = true;  // the new-line rules insert the coinsurance line
    // With bDeductPlusCoins set the line is the coinsurance part, so the flag stays 2 even though
    // the same note still holds a deductible.
    EXPECT_EQ(callFn("DETERMINEDEDUCTFLAG", "2"), "2");
    EXPECT_TRUE(dRemainingCoIns.isZero()) << "zeroed at every call";
}

TEST_F(PaymentsTest, RunningAmounts) {
    setVars({});
    dClaimPay = Money::parse("10");
    // The amount held before, 10, moves to dPreviousClaimPay before 25.5 takes its place.
    callFn("SAVECLAIMPAY", "25.5");
    EXPECT_EQ(doubleToCString(dClaimPay), "25.50");
    EXPECT_EQ(doubleToCString(dPreviousClaimPay), "10.00");
    // For a tertiary claim at level S the payment is added and does not replace the other: 25.50 +
    // 4.5 = 30.00.
    setVars({"<PRIMFLAG>T", "<PSTLEVEL>S"});
    EXPECT_EQ(callFn("SAVECLAIMPAY", "4.5"), "4.5");
    EXPECT_EQ(doubleToCString(dClaimPay), "30.00") << "added to the amount saved before";

    dDetailCharge = Money::parse("77");
    // The value plays no part. The current claim payment and line charge are copied to their
    // previous counterparts.
    callFn("SAVEPREVIOUSCLAIMPAY", "x");
    EXPECT_EQ(dPreviousClaimPay, dClaimPay);
    EXPECT_EQ(doubleToCString(dPreviousDetailCharge), "77.00");

    dTotDetailPay = Money();
    dDetailPaid = Money::parse("0.1");
    callFn("ADDTOTDETAILPAY", "");
    callFn("ADDTOTDETAILPAY", "");
    callFn("ADDTOTDETAILPAY", "");
    // Compared as Money without formatting, since rounding to cents would hide the small error
    // that adding 0.1 three times makes in binary floating point.
    EXPECT_EQ(dTotDetailPay, Money::parse("0.3")) << "exact";

    struct Case {
        const char* primFlag;
        const char* pstLevel;
        const char* casType;
        bool counts;
    } cases[] = {{"T", "P", "PR", false}, {"T", "P", "CO", true}, {"T", "S", "PR", true}, {"S", "P", "PR", true}};
    for (const Case& c : cases) {
        setVars({std::string("<PRIMFLAG>") + c.primFlag, std::string("<PSTLEVEL>") + c.pstLevel});
        sCASType = c.casType;
        dTotLineParts = Money::parse("1");
        EXPECT_EQ(callFn("ADDTOTLINEPARTS", "2.25"), "2.25");
        EXPECT_EQ(doubleToCString(dTotLineParts), c.counts ? "3.25" : "1.00") << c.primFlag << c.pstLevel << c.casType;
    }
}

TEST_F(PaymentsTest, DefaultClaimAdjustmentReason) {
    setVars({"<CLMCASCO>"});
    callFn("DETERMINECASCO", "x");
    EXPECT_EQ(getVarValue("<CLMCASCO>"), "45");
    setVars({"<CLMCASCO>97"});
    callFn("DETERMINECASCO", "x");
    EXPECT_EQ(getVarValue("<CLMCASCO>"), "97");
    setVars({});
    callFn("DETERMINECASCO", "x");
    EXPECT_EQ(getVarValue("<CLMCASCO>"), "NOT FOUND") << "only a variable held empty gets the default";

    // The same call also clears what the previous adjustment left behind, but only for a tertiary
    // claim at level S. The second pass, at level P, must find all four globals as they were,
    // which is why each check is tied to tertiaryAtS.
    for (bool tertiaryAtS : {true, false}) {
        setVars(tertiaryAtS ? std::vector<std::string>{"<PRIMFLAG>T", "<PSTLEVEL>S"}
                            : std::vector<std::string>{"<PRIMFLAG>T", "<PSTLEVEL>P"});
        sCASType = "PR";
        dRemainingCoIns = Money::parse("5");
        bZeroFill = bDeletedDetailPR = true;
        callFn("DETERMINECASCO", "x");
        EXPECT_EQ(sCASType.IsEmpty(), tertiaryAtS);
        EXPECT_EQ(dRemainingCoIns.isZero(), tertiaryAtS);
        EXPECT_EQ(bZeroFill, !tertiaryAtS);
        EXPECT_EQ(bDeletedDetailPR, !tertiaryAtS);
    }
}

TEST_F(PaymentsTest, ZeroFill) {
    vqtest::TempDir d;
    // Wraps the rows in the START and END lines that mark a table in a control file.
    auto section = [](const char* name, const std::string& lines) {
        return std::string("<START_") + name + ">\n" + lines + "<END_" + name + ">\n";
    };
    // In a control row the third field names the variable to match, the sixth picks one of the
    // three replacement values and the seventh says whether a match is required.
    loadRplCtlTbl(CString(d.write("ctl.ctl", section("RPL_CTL",
                                                      "SET5ZCREATE,ZF,<PSTLEVEL>,,,1,N,\n"
                                                      "SETZEROFPR,ZF,<PSTLEVEL>,,,2,N,\n"
                                                      "SETZERONOPAY,ZF,<PSTLEVEL>,,,3,N,\n"
                                                      "SETZEROFILL,ZF,<NOSUCHVAR>,,,1,N,\n"
                                                      "SET5ZCORSN,ZF,<PSTLEVEL>,,,1,Y,\n"
                                                      "SET5ZAMTTYPE,ZF,<PSTLEVEL>,,,4,N,\n"
                                                      "SET5ZNOCOV,ZF,<PSTLEVEL>,,,2,N,\n"))));
    // <PSTLEVEL> S matches this row, and the values are then 1 = A1, 2 = WORD and 3 = the content
    // of <MOD1>, here 12.5. A control row asking for value 4 is an error.
    loadRplValuesTbl(CString(d.write("val.ctl", section("RPL_VAL", "ZF,S,,,A1,WORD,<MOD1>\n"))));
    setParams({{"RPLCTLTBL", "ctl.ctl"}, {"SPECID", "005010X222A1"}});
    setVars({"<PSTLEVEL>S", "<MOD1>12.5"});

    // Level S has a row in the values table, so the flag is set. The same call at level P below
    // finds none and clears it.
    callFn("DETERMINEWHETHERZEROFILL", "x");
    EXPECT_TRUE(bZeroFill);
    struct Case {
        const char* key;
        const char* value;
        const char* expect;
    } cases[] = {
        {"SETZEROFPR", "7", "0.00"},        // "WORD" reads as 0
        {"SETZERONOPAY", "7", "12.5"},      // a replacement value naming a variable
        {"SETZEROFILL", "7", "ERROR function SETZEROFILL replacement control table has invalid codename <NOSUCHVAR>"},
        {"SET5ZCORSN", "7", "A1"},
        {"SET5ZAMTTYPE", "7", "ERROR function SET5ZAMTTYPE has replacement value 4 on replacement control table."},
        {"SET5ZNOCOV", "7", "0.00"},
        {"SET5ZNOCOVD", "7", "7"},          // no control row: unchanged
        {"SET5ZTYPE", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(callFn(c.key, c.value), c.expect) << c.key;

    // No match: a must-find row writes its error, the others leave the value.
    setVars({"<PSTLEVEL>P", "<MOD1>12.5"});
    callFn("DETERMINEWHETHERZEROFILL", "x");
    EXPECT_FALSE(bZeroFill);
    EXPECT_EQ(callFn("SET5ZCORSN", "7"), "ERROR function SET5ZCORSN replacement value not found");
    EXPECT_EQ(callFn("SETZERONOPAY", "7"), "7") << "unchanged: not turned into 0.00";
    // SETZEROFPR and SET5ZNOCOV must end in an amount, so a word or an empty value becomes 0.00
    // even when no replacement was found.
    EXPECT_EQ(callFn("SETZEROFPR", "ABC"), "0.00");
    EXPECT_EQ(callFn("SET5ZNOCOV", ""), "0.00");

    // A rule that fails writes its error text, which stays for the keyword
    // check: an amount that could not be found is not sent as zero.
    loadRplCtlTbl(CString(d.write("err.ctl", section("RPL_CTL",
                                                     "SETZEROFPR,ZF,<NOSUCHVAR>,,,2,N,\n"
                                                     "SETZERONOPAY,ZF,<PSTLEVEL>,,,7,N,\n"
                                                     "SET5ZNOCOV,ZF,<PSTLEVEL>,,,2,Y,\n"
                                                     "SET5ZNOCOVD,ZF,<NOSUCHVAR>,,,1,N,\n"))));
    setParams({{"RPLCTLTBL", "err.ctl"}, {"SPECID", "005010X222A1"}});
    setVars({"<PSTLEVEL>P"});
    // Level P matches no values row, yet the bad value number 7 is still reported, so that error
    // does not depend on a match. The keys that otherwise turn words into 0.00 must let these
    // texts through.
    const Case errors[] = {
        {"SETZEROFPR", "7", "ERROR function SETZEROFPR replacement control table has invalid codename <NOSUCHVAR>"},
        {"SETZERONOPAY", "7", "ERROR function SETZERONOPAY has replacement value 7 on replacement control table."},
        {"SET5ZNOCOV", "7", "ERROR function SET5ZNOCOV replacement value not found"},
        {"SET5ZNOCOVD", "", "ERROR function SET5ZNOCOVD replacement control table has invalid codename <NOSUCHVAR>"},
    };
    for (const Case& c : errors) EXPECT_EQ(callFn(c.key, c.value), c.expect) << c.key;
    // Brings the first control table back, so that the cases below differ from the earlier ones
    // only in the parameters.
    setParams({{"RPLCTLTBL", "ctl.ctl"}, {"SPECID", "005010X222A1"}});
    loadRplCtlTbl(CString(d.file("ctl.ctl")));

    // The 5010-only rules leave a 4010 file alone.
    setParams({{"RPLCTLTBL", "ctl.ctl"}, {"SPECID", "004010X098A1"}});
    // Level S would match and give A1, so an unchanged 7 can only come from the SPECID.
    setVars({"<PSTLEVEL>S"});
    EXPECT_EQ(callFn("SET5ZCORSN", "7"), "7");
    EXPECT_EQ(callFn("SET5ZNOCOV", "ABC"), "ABC");
    // Without a replacement table in use nothing is replaced.
    setParams({{"SPECID", "005010X222A1"}});
    EXPECT_EQ(callFn("SET5ZCORSN", "7"), "7");
    callFn("DETERMINEWHETHERZEROFILL", "x");
    EXPECT_FALSE(bZeroFill);
}

TEST_F(PaymentsTest, ZeroFillClaimAndDeletedLines) {
    for (const char* v : {"A8", "a8", "A7", ""}) {
        // Turned round so that the flag does not simply carry over: before "A7" and the empty
        // value it is true, and the call has to clear it. The code is matched exactly, so "a8"
        // does not count.
        bZeroFillClaim = !bZeroFillClaim;
        EXPECT_EQ(callFn("DETERMINEWHETHERZEROFILLCLAIM", v), v);
        EXPECT_EQ(bZeroFillClaim, std::string(v) == "A8") << v;
        // Goes by the flag that the call above has just set, so the order matters. "<<" takes the
        // place of the value when it is to be deleted.
        EXPECT_EQ(callFn("DELETEIFZEROFILLCLAIM", "X"), bZeroFillClaim ? "<<" : "X");
    }
    struct Case {
        const char* specId;
        const char* value;
        bool deleted;
    } cases[] = {{"005010X222A1", ".00", true},  {"005010X222A1", "0", true},    {"005010X222A1", "0.00", true},
                 {"005010X222A1", "0.0", false}, {"005010X222A1", "", false},    {"005010X222A1", "0.01", false},
                 {"004010X098A1", "0.00", false}};
    for (const Case& c : cases) {
        setParams({{"SPECID", c.specId}});
        // Cleared for each case, so that a deletion in the case before is not taken for one in
        // this case.
        bDeletedDetailPR = false;
        EXPECT_EQ(callFn("DELETESEGMENTIFZERO", c.value), c.deleted ? "<<" : c.value) << c.specId << " " << c.value;
        EXPECT_EQ(bDeletedDetailPR, c.deleted) << c.value;
    }
}
