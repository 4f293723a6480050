/*
 * Runs claim, counter and charge functions by their table key and checks the value they return
 * together with the globals they leave behind. The helper call() finds the function and runs it on
 * a copy of the text, so one line can show both effects. The state belongs to the process, not to
 * the fixture, so set-up resets it and tear-down clears the flags and bindings again. One case
 * binds functions to an element position and sends a segment through processSegment, because
 * skipping in remittance-adjustment mode shows on that path.
 */
#include <gtest/gtest.h>

#include "engine/billfile.h"
#include "engine/binding.h"
#include "engine/loop.h"
#include "engine/state.h"
#include "support/engine_env.h"
#include "tables/strutil.h"
#include "tables/varsub.h"

namespace {

// Segment ids that need one reader marker each to be non-empty; any other
// segment gets the default id 99.
const char* kMarkerTable =
    "50,ZNM,-,X,-,-,-,-,-\n51,ZHL,-,-,X,-,-,-,-\n52,ZCL,-,-,-,X,-,-,-\n53,ZLX,-,-,-,-,-,X,-\n"
    "54,ZPY,-,-,-,-,-,-,X\n99,DEFAULT,-,-,-,-,-,-,-\n";

// gtest builds a new object for each test, which gives each its own folder, but the engine globals
// carry over from test to test in the same process.
class ClaimStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The rows count only between the start and end tags. The file is written and the folder
        // set before any segment id is looked up, or idOf would have no marker table to answer
        // from.
        dir.write("SegmentID.ctl", "<START_SEG_ID_TABLE>\n" + std::string(kMarkerTable) + "<END_SEG_ID_TABLE>\n");
        setDataFolder(CString(dir.path()));
        vqtest::loadParams();
        vqtest::ensureNameTables();
        CCurBillFile.reset();
        resetAllVar();
        bRemitToAdjust = false;
    }
    void TearDown() override {
        bRemitToAdjust = false;
        // The flags these cases set must not reach the next test of the process.
        bZeroFill = bZeroFillClaim = bDeletedDetailPR = bDeductPlusCoins = false;
        // The loop case leaves function pointers in stSegBindings[13]; a later test that sent a
        // segment with id 13 would run them too.
        clearBindings();
    }
    // Runs the function under key on value and returns the value after it.
    static CString call(const char* key, const char* value = "") {
        ProcFn fn = lookupProcFn(key);
        // ASSERT_NE cannot stand here, as it returns nothing and this function returns a CString.
        // The null test below therefore stays: an unknown key marks the test as failed and the
        // text comes back unchanged.
        EXPECT_NE(fn, nullptr) << key;
        CString v = value;
        if (fn) fn(v);
        return v;
    }
    // The segment id the reader gives a segment tag with its markers as they stand.
    static int idOf(const char* tag) {
        // Only the tag is filled in, so the answer depends on the markers held by CCurBillFile.
        // ZNM gives 50 while its marker is set and 99 otherwise.
        Segment s;
        s.sSegTag = tag;
        CCurBillFile.lookupSegID(s);
        return s.iSegID;
    }
    // The entry is name and value in one string, as in "<BILLNO>000120".
    static void setVar(const std::string& entry) {
        CString e(entry);
        addVarSubEntry(e);
    }
    vqtest::TempDir dir;
};

}  // namespace

TEST_F(ClaimStateTest, SettersStoreTheValueAndLeaveIt) {
    // A null clear means no clearing key is tried for that setter. The address in global is taken
    // before the calls, so a wrapped global must keep its text in the same place when it is set
    // and cleared.
    struct S { const char* set; const char* clear; const CString* global; };
    const S cases[] = {
        {"SETBILLNO", "CLEARBILLNO", &sBillNo.get()},     {"SETSTBILLNO", "CLEARSTBILLNO", &sSTBillNo},
        {"SETBHTBILLNO", "CLEARBHTBILLNO", &sBHTBillNo}, {"SETCLAIMNO", "CLEARCLAIMNO", &sClaimNo.get()},
        {"SETNM1", "CLEARNM1", &sNm1Type.get()},          {"SETLEVELNO", "CLEARLEVELNO", &sLevelNo.get()},
        {"SETLINENO", "CLEARLINENO", &sLineNo.get()},     {"SETSBRTYPE", "CLEARSBRTYPE", &sSbrType.get()},
        {"SETCASTYPE", nullptr, &sCASType},         {"SETDETAILSVCDATE", nullptr, &sDetailSvcDate},
    };
    for (const S& c : cases) {
        SCOPED_TRACE(c.set);
        EXPECT_EQ(call(c.set, "V1"), "V1");
        EXPECT_EQ(*c.global, "V1");
        if (c.clear) {
            // A clearing function empties the global, not the element it is bound to; the passed
            // text must survive.
            EXPECT_EQ(call(c.clear, "untouched"), "untouched");
            EXPECT_EQ(*c.global, "");
        }
    }
    // The payor is assigned directly here, so its clearing key stands outside the table of setter
    // pairs.
    sPayorID = "P1";
    EXPECT_EQ(call("CLEARPAYORID", "x"), "x");
    EXPECT_EQ(sPayorID, "");
    EXPECT_EQ(call("DUMPTOFILE", "kept"), "kept");
}

TEST_F(ClaimStateTest, ReaderMarkersFollowTheGlobals) {
    struct M { const char* set; const char* clear; const char* tag; int id; };
    const M cases[] = {
        {"SETNM1", "CLEARNM1", "ZNM", 50}, {"SETLEVELNO", "CLEARLEVELNO", "ZHL", 51},
        {"SETCLAIMNO", "CLEARCLAIMNO", "ZCL", 52}, {"SETLINENO", "CLEARLINENO", "ZLX", 53},
    };
    // No marker is set by hand: the same keys that write the globals must also move the reader's
    // markers. ZHL, for example, has to read 99, then 51, then 99.
    for (const M& c : cases) {
        SCOPED_TRACE(c.set);
        EXPECT_EQ(idOf(c.tag), 99);
        call(c.set, "1");
        EXPECT_EQ(idOf(c.tag), c.id);
        call(c.clear);
        EXPECT_EQ(idOf(c.tag), 99);
    }
    EXPECT_EQ(CCurBillFile.getLstNm1(), "");
    // This marker is set on the reader itself, so CLEARPAYORID has to reach CCurBillFile as well
    // as sPayorID.
    CCurBillFile.setPayor("P1");
    EXPECT_EQ(idOf("ZPY"), 54);
    call("CLEARPAYORID");
    EXPECT_EQ(idOf("ZPY"), 99);
}

TEST_F(ClaimStateTest, ANewServiceLineIsNotZeroFilled) {
    bZeroFill = true;
    // Besides storing its text, SETLINENO drops the zero-fill flag, so a flag raised on one line
    // does not carry over to the next.
    call("SETLINENO", "2");
    EXPECT_FALSE(bZeroFill);
}

TEST_F(ClaimStateTest, CountersAndTheirOutputs) {
    call("INCNUMBILLS");
    call("INCNUMCLAIMS");
    call("INCNUMCLAIMS");
    EXPECT_EQ(iNbrBills, 1);
    EXPECT_EQ(iNbrClaims, 2);

    struct L { const char* inc; const char* dec; int* level; };
    const L levels[] = {{"INCISALEVEL", "DECISALEVEL", &iISALevel}, {"INCGSLEVEL", "DECGSLEVEL", &iGSLevel},
                        {"INCSTLEVEL", "DECSTLEVEL", &iSTLevel}};
    // One step up and two down take each level from 0 to 1, 0 and -1.
    for (const L& l : levels) {
        call(l.inc);
        EXPECT_EQ(*l.level, 1) << l.inc;
        call(l.dec);
        call(l.dec);
        EXPECT_EQ(*l.level, -1) << l.dec;  // unbounded: a level check reports it
    }

    call("INCSECNT");
    call("INCSECNT");
    EXPECT_EQ(call("OUTPUTSECNT", "old"), "2");
    // The clear belongs after the output; run first, it would make the output 0 where 2 is due.
    call("CLEARSECNTAFTROUTPUT");
    EXPECT_EQ(call("OUTPUTSECNT", "old"), "0");
    call("INCGECNT");
    EXPECT_EQ(call("OUTPUTGECNT"), "1");
    call("CLEARGECNT");
    EXPECT_EQ(call("OUTPUTGECNT"), "0");
    // SETBILLLINENO takes its number from iSegCnt and not from its argument: "v" comes back as it
    // was and 17 is stored.
    iSegCnt = 17;
    EXPECT_EQ(call("OUTPUTSEGCNT"), "17");
    EXPECT_EQ(call("SETBILLLINENO", "v"), "v");
    EXPECT_EQ(sBillLineno, "17");
    // The segment counter restarts at 1, unlike the two counters above, which go back to 0.
    call("RESETSEGCNT");
    EXPECT_EQ(iSegCnt, 1);
}

TEST_F(ClaimStateTest, ChargesAreExactAndKeepTheirPredecessors) {
    call("SAVECLAIMCHARGE", "0.10");
    EXPECT_EQ(call("SAVECLAIMCHARGE", "0.20"), "0.20");
    // The second call moves 0.10 to the previous charge, makes 0.20 the current one and adds it to
    // the total. The sum must equal 0.30 exactly, which binary doubles would miss.
    EXPECT_EQ(dPreviousClaimCharge, Money::parse("0.10"));
    EXPECT_EQ(dClaimCharge, Money::parse("0.20"));
    EXPECT_EQ(dTotClaimCharge, Money::parse("0.30"));
    call("SAVECLAIMCHARGE", "NOT A NUMBER");  // reads as 0
    EXPECT_EQ(dTotClaimCharge, Money::parse("0.30"));
    dClaimCharge = Money::parse("12.5");
    // This key copies the current charge alone and ignores its text.
    call("SAVEPREVIOUSCLAIMCHARGE");
    EXPECT_EQ(dPreviousClaimCharge, Money::parse("12.5"));

    call("SETDETAILCHARGE", "40");
    call("SETDETAILCHARGE", "60.01");
    EXPECT_EQ(dPreviousDetailCharge, Money::parse("40"));
    EXPECT_EQ(dDetailCharge, Money::parse("60.01"));
    // The line total adds up both calls: 40 + 60.01 = 100.01.
    EXPECT_EQ(dTotDetailCharges, Money::parse("100.01"));
}

TEST_F(ClaimStateTest, ClaimServiceDate) {
    EXPECT_EQ(call("SETCLAIMSVCDATE", "20230101-20230131"), "20230101-20230131");
    // Of a date range, the date after the dash is stored, while the element keeps the whole range.
    EXPECT_EQ(sClaimSvcDate, "20230131");
    call("SETCLAIMSVCDATE", "2023010");  // too short: the previous date stays
    EXPECT_EQ(sClaimSvcDate, "20230131");
    call("SETCLAIMSVCDATE", "20240229");
    EXPECT_EQ(sClaimSvcDate, "20240229");
}

TEST_F(ClaimStateTest, RemitAdjustModeSkipsFlaggedFunctionsInTheLoop) {
    // Bind SETCLAIMSVCDATE and SETDETAILSVCDATE to one position, as a
    // control file would, and run the segment through the engine.
    ProcPos p;
    // The position matches seg[3][0] below; with another element or component the bound functions
    // would not see the date.
    p.elem = 3;
    p.comp = 0;
    for (const char* key : {"SETCLAIMSVCDATE", "SETDETAILSVCDATE"}) {
        // The entry is needed here, not just the function, because the loop decides by the flags.
        // Function and flags sit in parallel arrays and must go in at the same index before n
        // moves on.
        const ProcFnEntry* e = lookupProcFnEntry(key);
        ASSERT_NE(e, nullptr);
        p.fn[static_cast<std::size_t>(p.n)] = e->fn;
        p.flags[static_cast<std::size_t>(p.n)] = e->flags;
        ++p.n;
    }
    stSegBindings[13].proc = {p};
    Segment seg;
    seg.iSegID = 13;
    seg.sSegTag = "DTP";
    seg[3][0] = "20230105";
    // The old date differs from the segment's, so a skipped call can be told from one that ran.
    sClaimSvcDate = "20220101";
    bRemitToAdjust = true;
    // The same segment runs twice. With the mode on, only the line date changes, as
    // SETCLAIMSVCDATE is skipped; with it off, the claim date follows.
    processSegment(seg);
    EXPECT_EQ(sClaimSvcDate, "20220101");
    EXPECT_EQ(sDetailSvcDate, "20230105");
    bRemitToAdjust = false;
    processSegment(seg);
    EXPECT_EQ(sClaimSvcDate, "20230105");
}

TEST_F(ClaimStateTest, RealBillNumberComesFromTheClaimVariable) {
    struct R { const char* billNo; const char* stored; };
    // Leading zeros go, but one digit stays: "0000" gives "0". "A0012" does not start with a zero
    // and is kept whole.
    const R cases[] = {{"000120", "120"}, {"0000", "0"}, {"A0012", "A0012"}, {"", ""}};
    for (const R& c : cases) {
        setVar(std::string("<BILLNO>") + c.billNo);
        EXPECT_EQ(call("SETREALBILLNO", "ignored"), "ignored");
        EXPECT_EQ(sRealBillNo, c.stored) << c.billNo;
    }
    call("CLEARREALBILLNO");
    EXPECT_EQ(sRealBillNo, "");
    // A variable missing from the table differs from an empty one: the lookup gives back the name
    // itself, and that is what gets stored.
    stVarSubTbl.reset();
    call("SETREALBILLNO");
    EXPECT_EQ(sRealBillNo, "<BILLNO>");
}

TEST_F(ClaimStateTest, AdjustmentCodeCountsByFrequencyAndResponsibility) {
    struct A {
        const char* code;
        const char* primFlag;  // nullptr: not set
        const char* sbr;
        int reg, adj, voids, prim, sec, tert;
    };
    // The code picks regular, adjustment or void, and the payer order is counted separately. In
    // the "7" row the flag T wins over type P, so the claim is tertiary and not primary.
    const A cases[] = {
        {"1", nullptr, "P", 1, 0, 0, 1, 0, 0},
        {"7", "T", "P", 0, 1, 0, 0, 0, 1},  // once as adjustment, once as tertiary
        {"8", "S", "S", 0, 0, 1, 0, 1, 0},
        {"3", nullptr, "", 0, 0, 0, 0, 0, 0},
        {"", "P", "Q", 0, 0, 0, 0, 0, 0},
        {"01", nullptr, "S", 0, 0, 0, 0, 1, 0},  // exact texts only
    };
    for (const A& c : cases) {
        SCOPED_TRACE(c.code);
        // Counts and totals start from zero for each row; the row's inputs are set only
        // afterwards, so that the reset cannot undo them.
        resetAllVar();
        if (c.primFlag) setVar(std::string("<PRIMFLAG>") + c.primFlag);
        sSbrType = c.sbr;
        dClaimCharge = Money::parse("25.50");
        EXPECT_EQ(call("SAVEADJCODE", c.code), c.code);
        EXPECT_EQ(std::vector<int>({iNbrRegClaims, iNbrAdjClaims, iNbrVoidClaims, iNbrPrimClaims, iNbrSecClaims,
                                    iNbrTertClaims}),
                  std::vector<int>({c.reg, c.adj, c.voids, c.prim, c.sec, c.tert}));
        const Money charge = Money::parse("25.50");
        // A row counts a claim at most once per group, so each total is either the full 25.50 or
        // zero. The "7" row has 25.50 under both adjustment and tertiary.
        auto expect = [&](int n) { return n ? charge : Money(); };
        EXPECT_EQ(dTotRegClaimCharge, expect(c.reg));
        EXPECT_EQ(dTotAdjClaimCharge, expect(c.adj));
        EXPECT_EQ(dTotVoidClaimCharge, expect(c.voids));
        EXPECT_EQ(dTotPrimClaimCharge, expect(c.prim));
        EXPECT_EQ(dTotSecClaimCharge, expect(c.sec));
        EXPECT_EQ(dTotTertClaimCharge, expect(c.tert));
    }
}

TEST_F(ClaimStateTest, ResetFirstClaimStartsAClaim) {
    fFirstClaim = fFirstLine = false;
    // Each amount starts non-zero so that a missed reset shows. The two previous charges are in
    // this list but not in the one checked for zero below.
    for (Money* m : {&dTotDetailCharges, &dClaimCharge, &dDetailPaid, &dSaveDetailPaid, &dSaveDetailPR, &dTotDetailPay,
                     &dClaimPay, &dPreviousClaimCharge, &dPreviousDetailCharge})
        *m = Money::parse("9.99");
    bDeletedDetailPR = bZeroFillClaim = bZeroFill = true;
    iCountWCReq = 3;
    setVar("<CLMINSUREDID>W123");
    EXPECT_EQ(call("RESETFIRSTCLAIM", "v"), "v");
    EXPECT_TRUE(fFirstClaim);
    EXPECT_TRUE(fFirstLine);
    for (Money* m : {&dTotDetailCharges, &dClaimCharge, &dDetailPaid, &dSaveDetailPaid, &dSaveDetailPR, &dTotDetailPay,
                     &dClaimPay})
        EXPECT_TRUE(m->isZero());
    // The charges of the claims before are what the totals checks compare.
    EXPECT_EQ(dPreviousClaimCharge, Money::parse("9.99"));
    EXPECT_EQ(dPreviousDetailCharge, Money::parse("9.99"));
    EXPECT_FALSE(bDeletedDetailPR);
    EXPECT_FALSE(bZeroFillClaim);
    EXPECT_TRUE(bZeroFill);  // a line flag: SETLINENO clears it
    EXPECT_EQ(iCountWCReq, 0);
    // The insured id must not pass to the next claim, so the lookup no longer finds W123.
    EXPECT_EQ(getVarValue("<CLMINSUREDID>"), "UNKNOWN");
}

TEST_F(ClaimStateTest, NoPaymentStateOfTheClaimBeforeOutlivesClaimOrRun) {
    // The claim's paid amount, the line's deductible, the coinsurance rest and
    // the coinsurance-line flag were kept from the claim before.
    auto dirty = [] {
        dBillAmtPaid = Money::parse("50.00");
        dSQLDeduct = Money::parse("25.00");
        dRemainingCoIns = Money::parse("5.00");
        bDeductPlusCoins = true;
        bZeroFill = bZeroFillClaim = true;
    };
    dirty();
    call("RESETFIRSTCLAIM");
    EXPECT_TRUE(dBillAmtPaid.isZero());
    EXPECT_TRUE(dSQLDeduct.isZero());
    EXPECT_TRUE(dRemainingCoIns.isZero());
    EXPECT_FALSE(bDeductPlusCoins);
    // The first half has already cleared the state, so it is dirtied again to test the second way
    // of clearing on its own.
    dirty();
    resetAllVar();
    EXPECT_TRUE(dBillAmtPaid.isZero());
    EXPECT_TRUE(dSQLDeduct.isZero());
    EXPECT_TRUE(dRemainingCoIns.isZero());
    EXPECT_FALSE(bDeductPlusCoins);
    // A full reset clears this line flag too, whereas RESETFIRSTCLAIM leaves it standing.
    EXPECT_FALSE(bZeroFill);
    EXPECT_FALSE(bZeroFillClaim);

    // After RESETFIRSTCLAIM the deductible flag reads this claim's deductible.
    dirty();
    call("RESETFIRSTCLAIM");
    CString e = "<BDET06>25";
    addVarSubEntry(e);
    dDetailCharge = Money::parse("100");
    dDetailPaid = Money::parse("10");
    EXPECT_EQ(call("DETERMINEDEDUCTFLAG", "2"), "1");
    // RESETFIRSTCLAIM set the deductible to zero, so this 25 was read from <BDET06> and is not the
    // one dirty() left.
    EXPECT_EQ(dSQLDeduct, Money::parse("25"));
}

TEST_F(ClaimStateTest, ChargeBeyondTheRangeIsNotANumberForChecksAndTotals) {
    // 99999999999999999999 used to read as -844674407370956.16 and subtract
    // from the totals; 10^15 read as 10^14.
    for (const char* huge : {"99999999999999999999", "999999999999999", "1000000000000000"}) {
        resetAllVar();
        // A good charge goes first to show that one amount out of range spoils the whole sum
        // instead of being left out of it.
        call("SAVECLAIMCHARGE", "100.00");
        call("SAVECLAIMCHARGE", huge);
        EXPECT_FALSE(dClaimCharge.valid()) << huge;
        EXPECT_FALSE(dTotClaimCharge.valid()) << huge << ": the total is not a wrapped number";
        EXPECT_EQ(doubleToCString(dTotClaimCharge), Money::kOutOfRangeText) << huge;
        call("SETDETAILCHARGE", huge);
        EXPECT_FALSE(dTotDetailCharges.valid()) << huge;
        for (const char* check : {"NUMERICCHK", "ZEROCLAIMCHARGECHK", "MORETHANCHARGED", "FINDERRORKEYWORD"}) {
            ErrFn fn = lookupErrFn(check);
            ASSERT_NE(fn, nullptr) << check;
            // FINDERRORKEYWORD gets the charge as it would be printed, error text included; the
            // other checks get the raw digits.
            CString text = std::string(check) == "FINDERRORKEYWORD" ? doubleToCString(dClaimCharge) : CString(huge);
            EXPECT_NE(fn(text), NO_ERR) << check << " on " << huge;
        }
        // The claim total compared with the lines' differs: the bill gets the error.
        fFirstClaim = false;
        lastRecords = false;
        dPreviousClaimCharge = dClaimCharge;
        dTotDetailCharges = Money::parse("100");
        // The check is passed an empty text, so its verdict comes from the globals set just above:
        // an invalid claim charge against lines of 100.
        EXPECT_NE(lookupErrFn("TOTDETAILCHARGEEQCLAIMCHARGE")(""), NO_ERR) << huge;
    }
}
