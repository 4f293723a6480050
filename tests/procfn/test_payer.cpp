/*
 * Exercises the procedure functions that settle payer ids, receiver ids, payer types and claim
 * codes, mostly through callFn, which takes a function key and an input value and gives back the
 * resulting text. Configuration goes in through setParams and the bill's variables through
 * setVars, and the functions leave results in globals such as sSavedIDPayor, sPayorID,
 * sSavedInsName and s90DayInd. Because that state outlives a call, the table-driven tests load
 * parameters or variables afresh for each case. The 90-day indicator also depends on segments that
 * come after the CLM, so NinetyDayTest sends a whole bill through EngineRun under a fixed clock
 * and time zone.
 */
#include <gtest/gtest.h>

#include "engine/billfile.h"
#include "engine/state.h"
#include "platform/clock.h"
#include "procfn/payer.h"
#include "procfn/procfn_env.h"
#include "support/engine_env.h"
#include "tables/reftables.h"

using vqtest::callFn;
using vqtest::Params;
using vqtest::setParams;
using vqtest::setVars;

namespace {

using Vars = std::vector<std::string>;

// Replaces the whole payer table. The count is a separate field, so it is set from the vector
// after the move, and reindex comes last so that it works on the final rows.
void payorRows(std::vector<PayorIDRow> rows) {
    stPayorIDDefTbl.clear();
    stPayorIDDefTbl.rows = std::move(rows);
    stPayorIDDefTbl.count = static_cast<int>(stPayorIDDefTbl.rows.size());
    stPayorIDDefTbl.reindex();
}

// Starts each test with no parameters, no variables and an empty payer table. The ids begin as
// "OLD", a value that no case produces, so a function that wrote nothing can be told from one that
// wrote an empty id.
class PayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        setParams({});
        setVars({});
        sSavedIDPayor = "OLD";
        sPayorID = "OLD";
        stPayorIDDefTbl.clear();
    }
    void TearDown() override { stPayorIDDefTbl.clear(); }
};

// Keeps the table's order, so comparing the result with a list also catches a moved, repeated or
// extra entry.
std::vector<std::string> keysOf(std::span<const ProcFnEntry> fns) {
    std::vector<std::string> out;
    for (const ProcFnEntry& e : fns) out.push_back(e.key);
    return out;
}

}  // namespace

TEST(PayerRegistry, FamilyHoldsEveryPayerKey) {
    const std::vector<std::string> kKeys = {
        "DETERMINEINSPAYORID", "DETERMINEPRIMPAYORID", "SETPAYORID",       "SETSPECIALPROCPAYORID",
        "SETNM109_40_THEN_GS03", "SETPAYORTYPE",       "ADDPRIMPAYORTYPE", "ADDSECPAYORTYPE",
        "SETADJREASONCODE",    "SETACCEPTASSIGN07",    "SETACCEPTASSIGN08", "SETGROUPNUMBER",
        "SAVEINSNAME",         "DETERMINE90DAYIND"};
    EXPECT_EQ(keysOf(payerFns()), kKeys);
    for (const ProcFnEntry& e : payerFns()) EXPECT_EQ(e.flags, 0u) << e.key;  // none is skipped for adjustments
    for (const std::string& k : kKeys) callFn(k.c_str(), "");                 // each is in the name table
}

TEST_F(PayerTest, PayerIdFromParameterOrBillIsAlwaysSaved) {
    struct Case { const char* key; Params params; const char* in; const char* out; };
    // The parameter replaces the bill's id only when its own USE switch is Y, in either case, and
    // the result is upper-cased: "ins1" gives "INS1". A switch set to Y without an id gives an
    // empty result and does not fall back to "FILE1". The INS switch has no effect on
    // DETERMINEPRIMPAYORID.
    const Case cases[] = {
        {"DETERMINEINSPAYORID", {{"USEINSPAYORID", "Y"}, {"INSPAYORID", "ins1"}}, "FILE1", "INS1"},
        {"DETERMINEINSPAYORID", {{"USEINSPAYORID", "N"}, {"INSPAYORID", "ins1"}}, "FILE1", "FILE1"},
        {"DETERMINEINSPAYORID", {{"USEINSPAYORID", "Y"}}, "FILE1", ""},  // asked for, but not configured
        {"DETERMINEPRIMPAYORID", {{"USEPRIMPAYORID", "y"}, {"PRIMPAYORID", "prim1"}}, "FILE1", "PRIM1"},
        {"DETERMINEPRIMPAYORID", {{"USEPRIMPAYORID", "N"}, {"PRIMPAYORID", "prim1"}}, "FILE1", "FILE1"},
        {"DETERMINEPRIMPAYORID", {{"USEINSPAYORID", "Y"}, {"INSPAYORID", "ins1"}}, "FILE1", "FILE1"},
        {"SETPAYORID", {{"USEPRIMPAYORID", "Y"}, {"PRIMPAYORID", "prim1"}}, "FILE1", "PRIM1"},
        {"SETPAYORID", {}, "FILE1", "FILE1"},
    };
    for (const Case& c : cases) {
        setParams(c.params);
        // SetUp runs once for the whole loop, so the marks are put back here. Otherwise an id left
        // by the case before could pass for this one's.
        sSavedIDPayor = "OLD";
        sPayorID = "OLD";
        EXPECT_EQ(callFn(c.key, c.in), c.out) << c.key;
        EXPECT_EQ(sSavedIDPayor, c.out) << c.key;
        // SETPAYORID is the one key here that also writes sPayorID. The two DETERMINE keys must
        // leave it at "OLD".
        EXPECT_EQ(sPayorID, std::string(c.key) == "SETPAYORID" ? c.out : "OLD") << c.key;
    }
}

TEST_F(PayerTest, SavedPayerIdSetsTheReadersPayerMarker) {
    vqtest::TempDir dir;
    // ZPY is recognised only while the reader's payer marker is set.
    dir.write("SegmentID.ctl", "<START_SEG_ID_TABLE>\n54,ZPY,-,-,-,-,-,-,X\n99,DEFAULT,-,-,-,-,-,-,-\n"
                               "<END_SEG_ID_TABLE>\n");
    setDataFolder(CString(dir.path()));
    CCurBillFile.reset();
    // Gives 54 when the ZPY row applies and 99, the DEFAULT row, when it does not, which makes the
    // reader's marker visible from outside.
    auto idOfZPY = [] {
        Segment s;
        s.sSegTag = "ZPY";
        CCurBillFile.lookupSegID(s);
        return s.iSegID;
    };
    for (const char* key : {"DETERMINEINSPAYORID", "DETERMINEPRIMPAYORID", "SETPAYORID", "SETNM109_40_THEN_GS03"}) {
        // The marker set by the key before would let this key pass without doing anything.
        // Clearing it and asserting 99 proves that the change to 54 comes from the call below.
        callFn("CLEARPAYORID", "");
        ASSERT_EQ(idOfZPY(), 99);
        callFn(key, "P1");
        EXPECT_EQ(idOfZPY(), 54) << key;
    }
    // The reader is global, so the marker must not stay set for the tests that follow.
    CCurBillFile.reset();
}

TEST_F(PayerTest, ReceiverIdFromThePayerOrTheReceiverParameters) {
    struct Case { const char* in; Vars vars; Params params; const char* out; };
    const Params both = {{"RECNAME_NM109_40", "nm1rec"}, {"RECNAME_GS03", "gsrec"}};
    // A value of the segment's own is kept. An empty one takes RECNAME_NM109_40 first and
    // RECNAME_GS03 second, upper-cased. "ACTUAL" asks for the bill's <PAYORID>, where a leading
    // "PREFIX" is exchanged for the PREFIX parameter: "PREFIX77" with "bc" gives "BC77".
    const Case cases[] = {
        {"OWN", {}, both, "OWN"},
        {"", {}, both, "NM1REC"},
        {"", {}, {{"RECNAME_GS03", "gsrec"}}, "GSREC"},
        {"", {}, {}, ""},
        {"ACTUAL", {"<PAYORID>12345"}, both, "12345"},
        {"ACTUAL", {"<PAYORID>PREFIX77"}, {{"PREFIX", "bc"}}, "BC77"},
        // A bill without a payer id says so: neither "NOT FOUND" nor another
        // receiver's id goes to the payer.
        {"ACTUAL", {}, both, "Payer id missing (<PAYORID>)"},
        {"ACTUAL", {}, {}, "Payer id missing (<PAYORID>)"},
        // A present but empty payer id falls back.
        {"ACTUAL", {"<PAYORID>"}, both, "NM1REC"},
    };
    for (const Case& c : cases) {
        setParams(c.params);
        setVars(c.vars);
        CString out = callFn("SETNM109_40_THEN_GS03", c.in);
        EXPECT_EQ(out, c.out) << c.in;
        EXPECT_EQ(sSavedIDPayor, c.out);
        // Find gives -1 when the text is absent, so only the two message cases get here. The
        // message has to be one that the keyword check reports, or a bill without a payer id would
        // pass unnoticed.
        if (out.Find("missing") >= 0) {
            EXPECT_TRUE(vqtest::keywordCheckReports(out));
        }
    }
}

TEST_F(PayerTest, PayerKeyFromPayerIdPrefixSpecialProcedureAndSuffix) {
    struct Case { const char* selector; Vars vars; Params params; const char* key; const char* saved; };
    const Case cases[] = {
        {"O", {"<PAYORID>PREFIX123", "<INSCUST10>wc"}, {{"PREFIX", "bc"}}, "BC123WC", "BC123"},
        {"O", {"<PAYORID>BC123", "<INSCUST10>WC"}, {{"PREFIX", "BC"}}, "BC123WC", "BC123"},
        {"O", {"<PAYORID>PREFIX123", "<SPECPROC>PAYR", "<INSCUST15>SP9", "<INSCUST10>AM"}, {}, "SP9AM", "SP9"},
        {"O", {"<PAYORID>P1", "<SPECPROC>PAYX", "<INSCUST15>SP9"}, {}, "P1<INSCUST10>", "P1"},
        // Nothing of the bill: the name texts stay.
        {"", {}, {}, "<PAYORID><INSCUST10>", "<PAYORID>"},
        {"I", {"<PAYORID>P1"}, {{"USEINSPAYORID", "Y"}, {"INSPAYORID", "ins2"}}, "INS2<INSCUST10>", "INS2"},
        {"O", {"<PAYORID>P1"}, {{"USEINSPAYORID", "Y"}, {"INSPAYORID", "ins2"}}, "P1<INSCUST10>", "P1"},
        {"X", {"<PAYORID>P1"}, {{"USEPRIMPAYORID", "Y"}, {"PRIMPAYORID", "pr3"}}, "PR3<INSCUST10>", "PR3"},
    };
    for (const Case& c : cases) {
        setParams(c.params);
        setVars(c.vars);
        CString sel = c.selector;
        // The argument works both ways: it goes in as the selector and comes back as the key, so
        // each case needs its own CString.
        getMatchPayor(sel);
        EXPECT_EQ(sel, c.key) << c.selector << " " << c.key;
        EXPECT_EQ(sSavedIDPayor, c.saved);
    }
}

TEST_F(PayerTest, SpecialProcedurePayer) {
    // PAYR is matched in either case and as a whole, so "PAY" leaves "FILE". An <INSCUST15> that
    // is held but empty gives an empty id, whereas one that is not held gives the message.
    const struct { Vars vars; const char* out; } cases[] = {
        {{"<SPECPROC>payr", "<INSCUST15>sp9"}, "SP9"},
        {{"<SPECPROC>PAYR"}, "Special procedure payer id missing (<INSCUST15>)"},  // never the bare name
        {{"<SPECPROC>PAYR", "<INSCUST15>"}, ""},
        {{"<SPECPROC>PAY"}, "FILE"},
        {{}, "FILE"},
    };
    for (const auto& c : cases) {
        setVars(c.vars);
        EXPECT_EQ(callFn("SETSPECIALPROCPAYORID", "FILE"), c.out);
    }
}

TEST_F(PayerTest, PayerTypesFromThePayerTable) {
    // A star stands for any text at that end of the key: "INS9*" matches INS9WC and "*AM" matches
    // PRIM7AM. SETPAYORTYPE answers with the second column and ADDPRIMPAYORTYPE with the third.
    payorRows({{"INS9*", "CI", "MB"}, {"PRIM7WC", "WC", "OT"}, {"*AM", "AM", "AU"}});
    struct Case { const char* specID; const char* ins; const char* key; Vars vars; const char* in; const char* out; };
    // The last letter of a CHANGE request picks the payer. CHANGEI builds INS9WC and finds CI,
    // while CHANGEO and plain CHANGE build PRIM7WC and find WC. ADDPRIMPAYORTYPE empties the value
    // for 5010. For 4010 it looks up the type, but leaves the value alone for MCDC and MCDP or
    // when no row matches.
    const Case cases[] = {
        {"005010X222A1", "COMM", "SETPAYORTYPE", {"<INSCUST10>WC"}, "CHANGEI", "CI"},
        {"005010X222A1", "COMM", "SETPAYORTYPE", {"<INSCUST10>WC"}, "CHANGEO", "WC"},
        {"005010X222A1", "COMM", "SETPAYORTYPE", {"<INSCUST10>WC"}, "CHANGE", "WC"},
        {"005010X222A1", "COMM", "SETPAYORTYPE", {"<INSCUST10>XX"}, "CHANGEP", "CHANGEP"},  // no row
        {"005010X222A1", "COMM", "SETPAYORTYPE", {"<PAYORID>Z", "<INSCUST10>AM"}, "CHANGEP", "AM"},
        {"005010X222A1", "COMM", "SETPAYORTYPE", {"<INSCUST10>WC"}, "CI", "CI"},  // not a request
        {"005010X222A1", "COMM", "ADDPRIMPAYORTYPE", {"<INSCUST10>WC"}, "ZZ", ""},
        {"004010X098A1", "COMM", "ADDPRIMPAYORTYPE", {"<INSCUST10>WC"}, "ZZ", "OT"},
        {"004010X098A1", "COMM", "ADDPRIMPAYORTYPE", {"<INSCUST10>XX"}, "ZZ", "ZZ"},
        {"004010X098A1", "MCDC", "ADDPRIMPAYORTYPE", {"<INSCUST10>WC"}, "ZZ", "ZZ"},
        {"004010X098A1", "MCDP", "ADDPRIMPAYORTYPE", {"<INSCUST10>WC"}, "ZZ", "ZZ"},
    };
    for (const Case& c : cases) {
        // Both payer ids are configured in every case, so the type that comes back shows which one
        // was used: for the suffix WC the INS id would give CI or MB, the PRIM id WC or OT.
        setParams({{"SPECID", c.specID}, {"INSTYPE", c.ins}, {"USEINSPAYORID", "Y"}, {"INSPAYORID", "ins9"},
                   {"USEPRIMPAYORID", "Y"}, {"PRIMPAYORID", "prim7"}});
        setVars(c.vars);
        EXPECT_EQ(callFn(c.key, c.in), c.out) << c.key << " " << c.in << " " << c.specID;
    }
}

TEST_F(PayerTest, ReasonMedicareIsSecondary) {
    struct Case { Params params; Vars vars; const char* out; };
    const Params mcar5010 = {{"SPECID", "005010X222A1"}, {"INSTYPE", "MCAR"}};
    // The value changes only for INSTYPE values outside Medicaid with <PRIMFLAG> S or T. Medicare
    // under 5010 then reads <MCARERSNSEC>. The other cases take the leading code of REASONSEC, "43
    // - disability" giving "43", or 47 when there is none. I6 sends the lookup to <INSCUST6>,
    // where an empty value means 47 and one not held gives a message.
    const Case cases[] = {
        {mcar5010, {"<PRIMFLAG>P"}, "IN"},                                     // primary claim
        {{{"INSTYPE", "MCDC"}}, {"<PRIMFLAG>S"}, "IN"},                        // Medicaid
        {mcar5010, {"<PRIMFLAG>S", "<MCARERSNSEC>12"}, "12"},
        {mcar5010, {"<PRIMFLAG>T", "<MCARERSNSEC>"}, "NEED TO ENTER A REASON FOR MEDICARE SECONDARY"},
        {{{"SPECID", "004010X098A1"}, {"INSTYPE", "MCAR"}}, {"<PRIMFLAG>S"}, "47"},
        {{{"SPECID", "005010X222A1"}, {"INSTYPE", "COMM"}}, {"<PRIMFLAG>S"}, "47"},
        {{{"INSTYPE", "MCAR"}, {"REASONSEC", "43 - disability"}}, {"<PRIMFLAG>S"}, "43"},
        {{{"INSTYPE", "MCAR"}, {"REASONSEC", "I6"}}, {"<PRIMFLAG>S", "<INSCUST6>13X"}, "13X"},
        {{{"INSTYPE", "MCAR"}, {"REASONSEC", "I6"}}, {"<PRIMFLAG>S"}, "Medicare secondary reason missing (<INSCUST6>)"},
        {{{"INSTYPE", "MCAR"}, {"REASONSEC", "I6"}}, {"<PRIMFLAG>S", "<INSCUST6>"}, "47"},
        {mcar5010, {}, "IN"},  // no <PRIMFLAG>: its name text is neither S nor T
    };
    for (const Case& c : cases) {
        setParams(c.params);
        setVars(c.vars);
        EXPECT_EQ(callFn("ADDSECPAYORTYPE", "IN"), c.out) << (c.vars.empty() ? "" : c.vars[0]);
    }
}

TEST_F(PayerTest, ClaimCodesFromParameters) {
    struct Case { const char* key; Params params; Vars vars; const char* in; const char* out; };
    // 45 becomes 38 only when PRIMWOCONTYN is Y and <PTTYPE> equals PRIMWOCONTPTTYPE; a bill
    // without <PTTYPE> keeps 45. The two accept-assign keys share one switch but write different
    // codes, A and Y.
    const Case cases[] = {
        {"SETADJREASONCODE", {{"PRIMWOCONTYN", "Y"}, {"PRIMWOCONTPTTYPE", "m"}}, {"<PTTYPE>m"}, "45", "38"},
        {"SETADJREASONCODE", {{"PRIMWOCONTYN", "Y"}, {"PRIMWOCONTPTTYPE", "M"}}, {"<PTTYPE>C"}, "45", "45"},
        {"SETADJREASONCODE", {{"PRIMWOCONTYN", "N"}, {"PRIMWOCONTPTTYPE", "M"}}, {"<PTTYPE>M"}, "45", "45"},
        {"SETADJREASONCODE", {{"PRIMWOCONTYN", "Y"}, {"PRIMWOCONTPTTYPE", "M"}}, {}, "45", "45"},
        {"SETACCEPTASSIGN07", {{"USEACCEPTASSIGN", "Y"}}, {}, "C", "A"},
        {"SETACCEPTASSIGN07", {{"USEACCEPTASSIGN", "N"}}, {}, "C", "C"},
        {"SETACCEPTASSIGN08", {{"USEACCEPTASSIGN", "y"}}, {}, "N", "Y"},
        {"SETACCEPTASSIGN08", {}, {}, "N", "N"},
        {"SETGROUPNUMBER", {{"NOGROUP", "Y"}}, {}, "GRP1", ""},
        {"SETGROUPNUMBER", {{"NOGROUP", "N"}}, {}, "GRP1", "GRP1"},
    };
    for (const Case& c : cases) {
        setParams(c.params);
        setVars(c.vars);
        EXPECT_EQ(callFn(c.key, c.in), c.out) << c.key;
    }
    // The value passes through unchanged for the claim; only the saved copy is upper-cased.
    EXPECT_EQ(callFn("SAVEINSNAME", "Blue Shield"), "Blue Shield");
    EXPECT_EQ(sSavedInsName, "BLUE SHIELD");
}

namespace {

// The claim variables a run should hold; TESTSETCLAIMVARS, bound to the HL,
// stores them as the practice system's export would.
Vars gRunVars;
// The value itself is not touched. The variables are stored while the HL is processed, so they are
// in place before the CLM that follows it asks for the indicator.
void testSetClaimVars(CString&) { setVars(gRunVars); }

// A run over one claim whose service date segment (id 15) follows the CLM;
// DETERMINE90DAYIND is bound to CLM20.
class NinetyDayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Static, so that the entry outlives SetUp while the name table may still refer to it.
        static const ProcFnEntry kTestFn[] = {VQ_PROCFN("TESTSETCLAIMVARS", testSetClaimVars, PF_NONE)};
        vqtest::ensureNameTables();
        addProcFnNames(kTestFn, 1);
    }
    // The clock and the time zone are global, so a fixed time left behind would reach later tests.
    void TearDown() override {
        vq::setClock(nullptr);
        vq::setTimeZone("UTC");
    }
    // Runs the bill and returns CLM20 as written to the claim file.
    static std::string clm20(vqtest::EngineRun& run, const std::string& afterClm) {
        // The HL stands before the CLM because it triggers TESTSETCLAIMVARS. The case's own
        // segments go between the CLM and the SV1, where the look-ahead has to find them.
        std::string text = std::string(vqtest::kIsa) + "GS*HC*S*R*20261221*1200*1*X*005010X222A1~" +
                           "ST*837*0001*005010X222A1~BHT*0019*00*1*20261221*1200*CH~HL*1**20*1~CLM*C1*10***11:B:1~" +
                           afterClm + "SV1*HC:99213*10*UN*1~SE*8*0001~GE*1*1~IEA*1*000000777~";
        run.run(text);
        // Returns at the first CLM, so with two claims in the bill the answer is always that of
        // C1.
        for (const std::string& seg : vqtest::segments(run.claim()))
            if (seg.rfind("CLM*", 0) == 0) {
                std::vector<std::string> el;
                std::size_t s = 0;
                // The loop runs one step past the last character, so the final element is stored
                // although no star follows it. Element 0 is the tag, which makes el[20] CLM20, and
                // a CLM that ends earlier counts as having it empty.
                for (std::size_t i = 0; i <= seg.size(); ++i)
                    if (i == seg.size() || seg[i] == '*') {
                        el.push_back(seg.substr(s, i - s));
                        s = i + 1;
                    }
                return el.size() > 20 ? el[20] : "";
            }
        // ADD_FAILURE does not stop the test, and "?" equals no expected indicator, so the
        // comparison fails as well.
        ADD_FAILURE() << "no CLM in the claim file";
        return "?";
    }
};

}  // namespace

TEST_F(NinetyDayTest, IndicatorFromTheLookAheadDateOrTheBill) {
    const std::string table = "15,DTP,-,-,-,-,-,-,-\n" + std::string(vqtest::kStdSegTable);
    const std::time_t jan1Utc = 1672531200;          // 2023-01-01 00:00 UTC
    const std::time_t jan1NewYork = jan1Utc + 18000;  // local midnight, UTC-5
    // 90 days of 86400 seconds each.
    const std::time_t ninety = 7776000;
    struct Case {
        const char* tz; std::time_t now; std::string after; Vars vars; const char* clm20; const char* saved;
    };
    const std::string dtp = "DTP*472*D8*20230101~";
    // The service date counts from local midnight, and the indicator is given once 7776000 seconds
    // have passed. NINETYDAY supplies it, or NINETYDAY2 when <PRIMFLAG> is S. A filled <TIMELY>
    // goes before the date, so 7 is written even on the service day itself, while N is saved but
    // leaves CLM20 empty.
    const Case cases[] = {
        {"UTC", jan1Utc + ninety, dtp, {}, "1", "1"},                // exactly 90 days
        {"UTC", jan1Utc + ninety - 1, dtp, {}, "", ""},              // one second short
        {"America/New_York", jan1NewYork + ninety, dtp, {}, "1", "1"},
        {"America/New_York", jan1Utc + ninety, dtp, {}, "", ""},     // 5 hours short of local midnight + 90 days
        {"UTC", jan1Utc + ninety, "DTP*472*RD8*20230101-20230131~", {}, "1", "1"},  // a range's first date
        {"UTC", jan1Utc + ninety, "DTP*472*D8*2023010~", {}, "", ""},  // too short
        {"UTC", jan1Utc + ninety, "DTP*472*D8*20230231~", {}, "", ""}, // no such day
        {"UTC", jan1Utc + ninety, "", {}, "", ""},                     // no date segment in the claim
        // The next claim's date is not the first claim's; the second (last) claim has it.
        {"UTC", jan1Utc + ninety, "CLM*C2*10***11:B:1~" + dtp, {}, "", "1"},
        {"UTC", jan1Utc + ninety, dtp, {"<PRIMFLAG>S"}, "2", "2"},
        {"UTC", jan1Utc + ninety, dtp, {"<PRIMFLAG>P"}, "1", "1"},
        {"UTC", jan1Utc, dtp, {"<TIMELY>7"}, "7", "7"},
        {"UTC", jan1Utc + ninety, dtp, {"<TIMELY>N"}, "", "N"},
        {"UTC", jan1Utc + ninety, dtp, {"<TIMELY>"}, "1", "1"},        // empty: the date decides
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tz) + " " + c.after + " " + (c.vars.empty() ? "" : c.vars[0]));
        vq::setTimeZone(c.tz);
        const std::time_t now = c.now;
        vq::setClock([now] { return now; });
        vqtest::loadParams({{"NINETYDAY", "1", "c"}, {"NINETYDAY2", "2", "c"}});
        // Has to be set before the run, since TESTSETCLAIMVARS reads it while the bill is
        // processed.
        gRunVars = c.vars;
        vqtest::EngineRun run(vqtest::segmentIdFile("1:1:0:TESTSETCLAIMVARS\n19:20:0:DETERMINE90DAYIND\n", "", table));
        EXPECT_EQ(clm20(run, c.after), c.clm20);
        // The global holds what the last claim left. In the case with two claims C1 writes
        // nothing, but C2 finds the date and leaves "1".
        EXPECT_EQ(s90DayInd, c.saved);
        // The look-ahead consumed nothing: every segment after the CLM is written.
        std::string claim = run.claim();
        EXPECT_NE(claim.find("SV1*HC:99213"), std::string::npos);
        if (!c.after.empty()) {
            // Eight characters are enough to recognise the segment: "DTP*472*" or "CLM*C2*1".
            EXPECT_NE(claim.find(c.after.substr(0, 8)), std::string::npos);
        }
    }
}

// With no file to look ahead in, an empty value stays empty and nothing is logged. A value already
// given, such as "3", needs no date and is both returned and saved.
TEST_F(PayerTest, NinetyDayWithoutAnOpenFileGivesNoIndicator) {
    CCurBillFile.reset();
    vqtest::LogCapture log;
    setParams({{"NINETYDAY", "1"}});
    EXPECT_EQ(callFn("DETERMINE90DAYIND", ""), "");
    EXPECT_EQ(s90DayInd, "");
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(callFn("DETERMINE90DAYIND", "3"), "3");
    EXPECT_EQ(s90DayInd, "3");
}
