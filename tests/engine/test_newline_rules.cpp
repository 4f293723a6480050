/*
 * Tests how a segment picks a new-line record and how the lines of that record become segments.
 * The first tests set parameters, claim variables and global flags, call checkNewLineTrigger and
 * compare the record number, where 0 means nothing is to be inserted. One test then loads a small
 * table and lets processNewLineRecord refill a used segment. The last two send claims through the
 * segment loop and compare the output around the service lines. The rules read shared globals, so
 * the fixture resets them before and after each test, and a test has to set its state before it
 * triggers.
 */
#include <gtest/gtest.h>

#include "engine/newline_rules.h"

#include "engine/ctlload.h"
#include "engine/report.h"
#include "engine/state.h"
#include "support/engine_env.h"
#include "tables/directive.h"
#include "tables/newline.h"
#include "tables/strutil.h"
#include "tables/varsub.h"

namespace {

using Recs = std::vector<ConfigParam::CfgRecord>;

// The claim state the rules read, set per case.
struct RuleState {
    // The defaults are the neutral state in which none of the flags asks for a record, so a case
    // names just the members it changes. The coinsurance rest is kept as text and turned into
    // money by apply.
    bool zeroFill = false, deletedDetailPR = false, referNPIonly = false;
    const char* remainingCoIns = "0";
};

// The two hook functions answer from globals, so a test can change the answer between two triggers
// without installing the hooks again.
bool gRefNpiFound = false;
bool findRefNpi(CString& npi) {
    if (gRefNpiFound) npi = "1234567893";
    return gRefNpiFound;
}
bool gAdjudFound = false;
// The date differs from the one in sTodayDate, so the stored variable shows which of the two
// sources was used. When nothing is found the argument is left untouched.
bool adjudDate(CString& date) {
    if (gAdjudFound) date = "20261130";
    return gAdjudFound;
}

class NewLineRulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        stVarSubTbl.reset();
        CCNoNPITbl.reset();
        stNewLineTbl.reset();
        setNewLineRuleHooks({findRefNpi, adjudDate});
        gRefNpiFound = gAdjudFound = false;
        // The date sits between other text. The rule is expected to store only its eight digits,
        // 20261221, when the hook finds no adjudication date.
        sTodayDate = " - 20261221 12:00 ";
        apply({});
    }
    void TearDown() override {
        // Both sets of hooks are emptied, because the segment loop tests plug in more than the
        // rule hooks that SetUp installs. A hook left behind would act in whichever test runs
        // next.
        setNewLineRuleHooks({});
        setNewLineHooks({});
        stNewLineTbl.reset();
        CCNoNPITbl.reset();
        stVarSubTbl.reset();
        apply({});
        vqtest::loadParams();
    }
    static void apply(const RuleState& s) {
        bZeroFill = s.zeroFill;
        bDeletedDetailPR = s.deletedDetailPR;
        useReferNPIonly = s.referNPIonly;
        dRemainingCoIns = CStringToMoney(s.remainingCoIns);
        // This flag is a result of the coinsurance rule rather than an input, so it has no member
        // in RuleState. A test that needs it set must do so after calling apply.
        bDeductPlusCoins = false;
    }
    // Replaces the whole variable table. An entry is the bracketed name with the value right
    // behind it: "<PRIMFLAG>T" holds T, while "<NDCCODE>" alone is held with an empty value, which
    // the rules treat differently from a variable that is not held.
    static void vars(const std::vector<std::string>& entries) {
        stVarSubTbl.reset();
        for (const std::string& v : entries) {
            CString e(v);
            addVarSubEntry(e);
        }
    }
    // Only the id is filled in, so the outcome depends on that id and the global state, not on the
    // contents of the segment.
    static int trigger(int segId) {
        Segment seg;
        seg.iSegID = segId;
        return checkNewLineTrigger(seg);
    }
};

const Recs k5010 = {{"SPECID", "005010X222A1", "c"}};
// Takes the base by value, so the shared k5010 list stays unchanged and calls can be nested to
// join three lists.
Recs with(Recs base, const Recs& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

}  // namespace

TEST_F(NewLineRulesTest, TriggerTable) {
    const Recs npiB = {{"NPI", "Y", "c"}, {"NPIREF", "B", "c"}};
    // The lower-case value is deliberate: the rows using it expect record 3, so the setting is
    // matched without regard to case.
    const Recs npiA = {{"NPI", "Y", "c"}, {"NPIREF", "a", "c"}};
    const Recs npiT = {{"NPI", "Y", "c"}, {"NPIREF", "T", "c"}, {"NONPITBL", "nonpi.txt", "c"}};
    // Many rows are near twins that differ in one condition. Some set up two rules at once to fix
    // their order: a zero-filled line with PSTLEVEL S and PRIMFLAG T gives 23, but with a
    // coinsurance rest of 12.5 as well it gives 17.
    const struct Case {
        const char* what;
        int segId;
        Recs params;
        std::vector<std::string> vars;
        RuleState state;
        int record;
    } cases[] = {
        {"plain segment", 19, k5010, {}, {}, 0},
        {"zero-filled line, 5010", 100, k5010, {}, {.zeroFill = true}, 4},
        {"zero-filled line, secondary of tertiary", 100, k5010, {"<PSTLEVEL>S", "<PRIMFLAG>T"}, {.zeroFill = true}, 23},
        {"zero-filled line, 4010", 100, {{"SPECID", "004010X098A1", "c"}}, {}, {.zeroFill = true}, 0},
        {"line adjustment note", 93, {}, {"<HEADERNOTE>LN ADJUST"}, {}, 21},
        {"other note", 93, {}, {"<HEADERNOTE>LN"}, {}, 0},
        {"charge differs from allowed", 100, {}, {"<DIFFCHARGEALLOW>12.00"}, {}, 4},
        {"charge equals allowed", 100, {}, {"<DIFFCHARGEALLOW>0.00"}, {}, 0},
        {"difference not held", 100, {}, {}, {}, 0},
        {"difference on a Medicaid 4010 claim", 100, {{"INSTYPE", "MCDP", "c"}}, {"<DIFFCHARGEALLOW>5"}, {}, 0},
        {"difference on a Medicaid 5010 claim", 100, with(k5010, {{"INSTYPE", "MCDC", "c"}}),
         {"<DIFFCHARGEALLOW>5"}, {}, 4},
        {"difference after a deleted line, any segment", 19, {}, {"<DIFFCHARGEALLOW>5"}, {.deletedDetailPR = true}, 4},
        {"difference without a deleted line", 19, {}, {"<DIFFCHARGEALLOW>5"}, {}, 0},
        {"drug line with empty NDC", 62, {{"DME", "Y", "c"}}, {"<NDCCODE>"}, {}, 22},
        {"drug line with NDC not held", 62, {{"DME", "Y", "c"}}, {}, {}, 0},
        {"drug line with an NDC", 62, {{"DME", "Y", "c"}}, {"<NDCCODE>N4"}, {}, 0},
        {"drug line without DME", 62, {}, {"<NDCCODE>"}, {}, 0},
        {"DME segment", 254, {{"DME", "y", "c"}}, {}, {}, 22},
        {"DME segment without DME", 254, {}, {}, {}, 0},
        {"provider, NPIREF B", 78, npiB, {}, {}, 2},
        {"facility, NPIREF B", 57, npiB, {}, {}, 2},
        {"provider, NPIREF A", 78, npiA, {}, {}, 3},
        {"rendering, NPIREF A", 80, npiA, {}, {}, 3},
        {"facility, NPIREF A", 57, npiA, {}, {}, 0},
        {"no NPI", 78, {{"NPIREF", "B", "c"}}, {}, {}, 0},
        {"referring, NPI not found", 76, npiB, {}, {}, 0},
        {"billing provider in NoNPI list", 78, npiT, {"<BILLPROVID>p100"}, {}, 3},
        {"billing provider not in list", 78, npiT, {"<BILLPROVID>P200"}, {}, 0},
        {"NoNPI on a Medicaid clinic 5010 claim", 78, with(npiT, with(k5010, {{"INSTYPE", "MCDC", "c"}})),
         {"<BILLPROVID>P100"}, {}, 0},
        {"NoNPI without a table", 78, {{"NPI", "Y", "c"}, {"NPIREF", "T", "c"}}, {"<BILLPROVID>P100"}, {}, 0},
        {"coinsurance after deductible", 100, {}, {}, {.remainingCoIns = "12.5"}, 17},
        {"coinsurance rest replaces zero fill", 100, k5010, {"<PSTLEVEL>S", "<PRIMFLAG>T"},
         {.zeroFill = true, .remainingCoIns = "12.5"}, 17},
        {"no coinsurance rest", 100, {}, {}, {.remainingCoIns = "-1"}, 0},
        {"clinic adjudication date", 51, {{"INSTYPE", "MCDC", "c"}}, {}, {}, 16},
        {"adjudication date suppressed", 51, {{"INSTYPE", "MCDC", "c"}, {"SUPPRESSADJUDDATE", "Y", "c"}}, {}, {}, 0},
        {"adjudication date, physician", 51, {{"INSTYPE", "MCDP", "c"}}, {}, {}, 0},
        {"auto accident", 11, {}, {"<INSCUST10>AM"}, {}, 40},
        {"auto accident segment, WC claim", 11, {}, {"<INSCUST10>WC"}, {}, 0},
        {"workers' comp", 12, {{"INSTYPE", "WCMP", "c"}}, {"<INSCUST10>wc"}, {}, 41},
        {"workers' comp, commercial", 12, {{"INSTYPE", "COMM", "c"}}, {"<INSCUST10>WC"}, {}, 0},
        {"id out of range", 400, k5010, {}, {}, 0},
        {"negative id", -1, k5010, {}, {}, 0},
    };
    // Filled once, since nothing in the loop clears this list. The row with "p100" still matches
    // it, and the row without NONPITBL gets 0 although P100 is listed, so the parameter is needed
    // as well as the entry.
    CCNoNPITbl.addVal("P100");
    for (const Case& c : cases) {
        // Parameters, variables and flags are all replaced before the trigger, so a row inherits
        // nothing from the one above it. "drug line without DME" relies on this, as the row before
        // it sets DME to Y.
        CConfigParam.load("c", "P", "I", c.params);
        vars(c.vars);
        apply(c.state);
        EXPECT_EQ(trigger(c.segId), c.record) << c.what;
        // The row that starts with the flag set is the one that puts this to the test. If the flag
        // stayed set, a later segment such as id 19 would get record 4 again while a charge
        // difference is held.
        EXPECT_FALSE(bDeletedDetailPR) << c.what << ": every call clears the flag";
    }
}

TEST_F(NewLineRulesTest, ReferringProviderLineNeedsItsNpi) {
    CConfigParam.load("c", "P", "I", {{"NPI", "Y", "c"}, {"NPIREF", "B", "c"}});
    gRefNpiFound = true;
    EXPECT_EQ(trigger(76), 2);
    useReferNPIonly = true;
    // The hook still reports an NPI here, so it is the flag alone that turns record 2 into 0.
    EXPECT_EQ(trigger(76), 0);
    // Without the provider family's answer the NPI counts as not found.
    useReferNPIonly = false;
    setNewLineRuleHooks({});
    EXPECT_EQ(trigger(76), 0);
}

TEST_F(NewLineRulesTest, CoinsuranceLineStoresTheRest) {
    CConfigParam.load("c", "P", "I", k5010);
    vars({"<PSTLEVEL>S", "<PRIMFLAG>T"});
    // Zero fill is set along with the rest, so two rules compete: these variables without a rest
    // would give record 23.
    apply({.zeroFill = true, .remainingCoIns = "12.5"});
    EXPECT_EQ(trigger(100), 17);
    // The rest went in as "12.5" and is stored with two decimals, ready for a V row of the table
    // to copy into a segment.
    EXPECT_EQ(getVarValue("<COINSAFTERDED>"), "12.50");
    EXPECT_TRUE(bDeductPlusCoins);
    // No rest: nothing stored, the flag left alone.
    vars({});
    apply({});
    EXPECT_EQ(trigger(100), 0);
    EXPECT_EQ(getVarValue("<COINSAFTERDED>"), "NOT FOUND");
    EXPECT_FALSE(bDeductPlusCoins);
    // A rest left from one run inserts nothing into the next.
    apply({.remainingCoIns = "3"});
    // Set by hand after apply, which clears it, so that the last check shows the flag does not
    // outlast the reset and the trigger after it.
    bDeductPlusCoins = true;
    // Without this reset the rest of 3 would still be there and the trigger would return 17.
    resetAllVar();
    EXPECT_EQ(trigger(100), 0);
    EXPECT_FALSE(bDeductPlusCoins);
}

TEST_F(NewLineRulesTest, AdjudicationDateFromDatabaseOrToday) {
    CConfigParam.load("c", "P", "I", {{"INSTYPE", "MCDC", "c"}});
    EXPECT_EQ(trigger(51), 16);
    EXPECT_EQ(getVarValue("<ADJUDDATE>"), "20261221");
    gAdjudFound = true;
    EXPECT_EQ(trigger(51), 16);
    // The second trigger overwrites the 20261221 that the first one stored, so a value already
    // held does not block a newer one.
    EXPECT_EQ(getVarValue("<ADJUDDATE>"), "20261130");
    CConfigParam.load("c", "P", "I", {{"INSTYPE", "MCDC", "c"}, {"SUPPRESSADJUDDATE", "Y", "c"}});
    // The date from the triggers above is still held. It has to be removed, or the lookup below
    // would find it even though the suppressed rule stores nothing.
    vars({});
    EXPECT_EQ(trigger(51), 0);
    EXPECT_EQ(getVarValue("<ADJUDDATE>"), "NOT FOUND");
}

namespace {

// Record 7: a two-line record; record 8: a line with elements 1 and 3 only
// and a claim-variable field.
const char* kNewLineTable =
    "<START_NEW_LINE>\n"
    "7,1,0,0,T,CAS,\n"
    "7,1,1,0,T,PR,\n"
    "7,1,2,0,T,2,\n"
    "7,1,3,0,V,<COINSAFTERDED>,\n"
    "7,2,0,0,T,REF,\n"
    "7,2,1,0,T,9F,\n"
    "7,2,2,1,T,A,\n"
    "7,2,2,2,V,<NOSUCH>,\n"
    "8,1,0,0,T,DTP,\n"
    "8,1,1,0,T,573,\n"
    "8,1,3,0,V,<ADJUDDATE>,\n"
    "<END_NEW_LINE>\n";

}  // namespace

TEST_F(NewLineRulesTest, BuildsALineFromTheTable) {
    vqtest::TempDir dir;
    // A row gives record, line, element, sub-element, kind and value. Kind T is literal text and V
    // is replaced by the variable's value; element 0 carries the segment tag. So "7,2,2,1,T,A"
    // puts A into seg[2][1] of the second line of record 7.
    loadNewLineTable(CString(dir.write("nl.ctl", kNewLineTable)));
    vars({"<COINSAFTERDED>12.50", "<ADJUDDATE>20261130"});

    Segment seg;
    seg.iSegID = 100;
    seg.iLineNo = 42;
    seg.sSegTag = "SV1";
    // The segment is made dirty on purpose, with a high last field, a sub-field and a far element,
    // so that anything not cleared shows up below.
    seg.iLastField = 20;
    seg[2].iLastSubField = 3;
    seg[2][3] = "OLD";
    seg[20][0] = "LEFTOVER";  // beyond what the table describes
    ASSERT_TRUE(processNewLineRecord(seg, "7", "1"));
    EXPECT_EQ(seg.sSegTag, "CAS");
    // The last field comes from the highest element in the table rows, 3, and replaces the 20 set
    // above.
    EXPECT_EQ(seg.iLastField, 3);
    EXPECT_EQ(seg[1][0], "PR");
    EXPECT_EQ(seg[2].iLastSubField, 0);
    EXPECT_EQ(seg[2][3], "");
    EXPECT_EQ(seg[3][0], "12.50");
    EXPECT_EQ(seg[20][0], "") << "the previous segment must not leak into the new one";
    EXPECT_EQ(seg.iSegID, 100) << "the caller looks the id up";
    EXPECT_EQ(seg.iLineNo, 42);

    // The same segment is used again without clearing. Element 3 held 12.50 from the first line,
    // and must be empty now because the second line has no row for it.
    ASSERT_TRUE(processNewLineRecord(seg, "7", "2"));
    EXPECT_EQ(seg.sSegTag, "REF");
    EXPECT_EQ(seg[2].iLastSubField, 2);
    EXPECT_EQ(seg[2][1], "A");
    EXPECT_EQ(seg[2][2], "<NOSUCH>");  // an unheld variable keeps its name
    EXPECT_EQ(seg[3][0], "");

    ASSERT_TRUE(processNewLineRecord(seg, "8", "1"));
    EXPECT_EQ(seg.iLastField, 3);
    EXPECT_EQ(seg[2][0], "");  // a filler row, or nothing: element 2 stays empty
    EXPECT_EQ(seg[3][0], "20261130");

    // A line past the end of a known record and a record that does not exist both give false, so a
    // caller counting lines upward can stop at the first false.
    EXPECT_FALSE(processNewLineRecord(seg, "7", "3"));
    EXPECT_FALSE(processNewLineRecord(seg, "9", "1"));
    EXPECT_FALSE(processNewLineRecord(seg, "07", "1")) << "record numbers are compared as texts";
}

namespace {

// Service lines get id 254 (a DME line) so record 22 follows each of them;
// the inserted LIN and CTP get ids of their own from the table.
const char* kSegTable =
    "29,ISA,-,-,-,-,-,-,-\n17,GS,-,-,-,-,-,-,-\n71,ST,-,-,-,-,-,-,-\n5,BHT,-,-,-,-,-,-,-\n"
    "40,NM1,41,-,-,-,-,-,-\n41,PER,-,41,-,-,-,-,-\n53,NM1,40,-,-,-,-,-,-\n1,HL,-,-,-,-,-,-,-\n"
    "19,CLM,-,-,-,-,-,-,-\n254,SV1,-,-,-,-,-,-,-\n62,LIN,-,-,-,-,-,-,-\n64,CTP,-,-,-,-,-,-,-\n"
    "70,SE,-,-,-,-,-,-,-\n16,GE,-,-,-,-,-,-,-\n28,IEA,-,-,-,-,-,-,-\n99,DEFAULT,-,-,-,-,-,-,-\n";

const char* kDrugRecord =
    "<START_NEW_LINE>\n"
    "22,1,0,0,T,LIN,\n"
    "22,1,2,0,T,N4,\n"
    "22,1,3,0,T,00002143380,\n"
    "22,2,0,0,T,CTP,\n"
    "22,2,3,0,T,,\n"
    "22,2,4,0,V,<NDCUNITS>,\n"
    "22,2,5,1,T,UN,\n"
    "<END_NEW_LINE>\n";

// Leaves <NDCCODE> held and empty, so an inserted LIN (id 62) would name
// record 22 again if inserted segments were asked about.
void holdEmptyNdcCode(CString&) {
    CString e("<NDCCODE>");
    addVarSubEntry(e);
}

// Splits at CR LF and steps over both characters. Text behind the last line end is dropped.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t s = 0;
    for (std::size_t p; (p = text.find("\r\n", s)) != std::string::npos; s = p + 2) out.push_back(text.substr(s, p - s));
    return out;
}

}  // namespace

TEST_F(NewLineRulesTest, SegmentLoopInsertsTheRecordAfterItsTrigger) {
    vqtest::loadParams({{"DME", "Y", "c"}});
    // The quantity of the service line is saved, and the inserted CTP goes
    // through its own bindings like a segment of the file.
    static const ProcFnEntry testFns[] = {VQ_PROCFN("HOLDEMPTYNDCCODE", holdEmptyNdcCode, PF_NONE)};
    vqtest::ensureNameTables();
    addProcFnNames(testFns, 1);
    // A binding reads segment id, element, sub-element and function. 254:4 saves the quantity of
    // the service line, which the V row <NDCUNITS> later places in the CTP, and 70:1 writes the
    // segment count into SE01.
    std::string procs = std::string(vqtest::kStdProcs) + "70:1:0:OUTPUTSEGCNT\n254:4:0:SAVEASNDCUNITS\n" +
                        "254:1:0:HOLDEMPTYNDCCODE\n64:3:0:SETNDCUNITPRICE\n";
    vqtest::EngineRun env(vqtest::segmentIdFile(procs, "", kSegTable));
    // The run's table load reads the new-line table and plugs the rules in.
    env.dir.write("data/newlinetbl.ctl", kDrugRecord);
    // The record file must be written before this call, which is what reads it.
    loadCtlTbl();

    std::string bill2 = vqtest::bill("B2", "20");
    // The length 20 is that of the text searched for, so the whole service line is swapped.
    // Quantity 3 differs from the 1 of the first bill, which makes a carried-over quantity
    // visible. If the text were not found, replace would throw.
    bill2.replace(bill2.find("SV1*HC:99213*20*UN*1"), 20, "SV1*HC:J3490*20*UN*3");
    CString result = env.run(std::string(vqtest::kIsa) + "GS*HC*S*R*20261221*1200*1*X*005010X222A1~" +
                             vqtest::bill("B1") + bill2 + "GE*2*1~IEA*1*000000777~");
    ASSERT_EQ(result.Left(13), "Valid Claims:") << result;

    // Both bills share one batch (one ST..SE); each service line is followed
    // by the two inserted segments, then reading resumes with the next
    // segment of the file. SE01 counts the inserted segments.
    auto segs = vqtest::segments(env.claim());
    std::vector<std::string> expected = {
        "ST*837*000000777*005010X222A1", "BHT*0019*00*B1*20261221*1200*CH", "NM1*41*2*SUBMITTER", "PER*IC*ME",
        "NM1*40*2*RECEIVER", "HL*1**20*1", "NM1*85*2*PROVIDER", "CLM*B1*10***11:B:1", "SV1*HC:99213*10*UN*1",
        "LIN**N4*00002143380", "CTP***0.00*1*UN", "HL*1**20*1", "NM1*85*2*PROVIDER", "CLM*B2*20***11:B:1",
        "SV1*HC:J3490*20*UN*3", "LIN**N4*00002143380",
        // The quantity saved from the first bill's line ended with its
        // line (and its bill): the second bill's own quantity is sent.
        "CTP***0.00*3*UN", "SE*18*000000777", "GE*1*000000777", "IEA*1*000000777"};
    // The ISA and GS segments come first and are not compared, hence the offset of 2. The size is
    // asserted so that the loop below cannot index past the end.
    ASSERT_EQ(segs.size(), 2 + expected.size()) << env.claim();
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(segs[2 + i], expected[i]) << i;

    // The index lines of the inserted segments carry their own segment ids.
    int lin = 0, ctp = 0;
    for (const std::string& l : lines(env.index())) {
        if (l.find("*LIN*") != std::string::npos) {
            ++lin;
            // Id 62 belongs to LIN in kSegTable. Finding 254 here would mean the inserted segment
            // had kept the id of the service line that triggered it.
            EXPECT_NE(l.find("*62***"), std::string::npos) << l;
        }
        if (l.find("*CTP*") != std::string::npos) {
            ++ctp;
            EXPECT_NE(l.find("*64***"), std::string::npos) << l;
        }
    }
    // One LIN for each of the two bills. The count also guards the checks in the loop, which would
    // pass unnoticed if no index line matched.
    EXPECT_EQ(lin, 2);
    EXPECT_EQ(ctp, 2);
}

TEST_F(NewLineRulesTest, SegmentLoopInsertsNothingWithoutTheRecord) {
    vqtest::loadParams({{"DME", "Y", "c"}});
    vqtest::EngineRun env(vqtest::segmentIdFile(std::string(vqtest::kStdProcs) + "70:1:0:OUTPUTSEGCNT\n", "",
                                                kSegTable));
    installNewLineHooks();  // the table is empty: the trigger names a record that has no lines
    env.run(std::string(vqtest::kIsa) + "GS*HC*S*R*20261221*1200*1*X*005010X222A1~" + vqtest::bill("B1") +
            "GE*1*1~IEA*1*000000777~");
    auto segs = vqtest::segments(env.claim());
    // The indexes used below reach 11, so at least twelve segments must exist.
    ASSERT_GE(segs.size(), 12u);
    EXPECT_EQ(segs[10], "SV1*HC:99213*10*UN*1");
    // SE directly follows the service line, and the count of 10 covers ST through SE with nothing
    // inserted.
    EXPECT_EQ(segs[11], "SE*10*000000777");
}
