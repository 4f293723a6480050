// Adjustment claims from an institutional billing file: selection of the
// "90849" claims, the "H0005" lines, the envelopes, the TCN reference and
// the processing functions in between.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/remit.h"
#include "engine/state.h"
#include "engine/writer.h"
#include "platform/clock.h"
#include "support/engine_env.h"

namespace fs = std::filesystem;
using namespace vqtest;

namespace {

// The first column is the id a segment gets, the second its tag, and the next two narrow the
// match: NM1*41 gets 40 and NM1*40 gets 53 by their own qualifier, and PER gets 41 only after an
// NM1*41. A segment with no row of its own, such as NM1*85 or CLM's neighbour DTP, gets 99.
const char* kInstSegTable =
    "29,ISA,-,-,-,-,-,-,-\n17,GS,-,-,-,-,-,-,-\n71,ST,-,-,-,-,-,-,-\n5,BHT,-,-,-,-,-,-,-\n"
    "40,NM1,41,-,-,-,-,-,-\n41,PER,-,41,-,-,-,-,-\n53,NM1,40,-,-,-,-,-,-\n1,HL,-,-,-,-,-,-,-\n"
    "19,CLM,-,-,-,-,-,-,-\n23,LX,-,-,-,-,-,-,-\n25,SV2,-,-,-,-,-,-,-\n70,SE,-,-,-,-,-,-,-\n"
    "16,GE,-,-,-,-,-,-,-\n28,IEA,-,-,-,-,-,-,-\n99,DEFAULT,-,-,-,-,-,-,-\n";

// What the bound HL function saw; it then writes its own number.
std::vector<std::string>& seenHL() {
    // Shared by the whole process, so SetUp clears it; otherwise one test would see the numbers
    // recorded by the one before.
    static std::vector<std::string> v;
    return v;
}
void testRecordHL(CString& v) {
    seenHL().push_back(v.str());
    // 77 occurs nowhere in the input, so finding it in the output proves that the function's
    // result was written.
    v = "77";
}
const ProcFnEntry kTestFns[] = {VQ_PROCFN("TESTRECORDHL", testRecordHL, 0)};

std::string lines(std::initializer_list<std::string> segs) {
    std::string s;
    for (const auto& x : segs) s += x + "~";
    return s;
}

// Returns the ISA without its terminator, so callers add "~". Padding or cutting the control
// number to nine characters keeps the segment at fixed width, with the date at offset 70 and the
// control number at offset 90.
std::string isa(const std::string& isa13) {
    std::string id = isa13;
    id.resize(9, ' ');
    return "ISA*00*          *00*          *ZZ*SUBMITTER01    *ZZ*RECEIVER01     *140101*1200*^*00501*" + id +
           "*0*T*:";
}

std::string header() {
    return lines({"GS*HC*SUB*RCV*20140101*1200*1*X*005010X223A2", "ST*837*0001*005010X223A2",
                  "BHT*0019*00*BATCH7*20140101*1200*CH", "NM1*41*2*SUBMITTER*****46*S1", "PER*IC*ME*TE*5555551234",
                  "NM1*40*2*RECEIVER*****46*R1"});
}

// Claim k with its lines (procedure code, charge).
std::string block(int k, const std::string& member, const std::string& period,
                  std::vector<std::pair<std::string, std::string>> svc) {
    // Numbers run on through the file as they do in a real one: claim 3 gets HL 5 with HL 6 below
    // it.
    std::string n = std::to_string(2 * k - 1), sub = std::to_string(2 * k);
    // The claim charge of 999 matches no service line, so a charge taken over from the input
    // instead of the lines shows up at once.
    std::string s = lines({"HL*" + n + "**20*1", "NM1*85*2*PROVIDER", "HL*" + sub + "*" + n + "*22*0", "SBR*P*18",
                           "NM1*IL*1*DOE*JOHN****MI*" + member, "CLM*PC" + std::to_string(k) + "*999***13:A:1",
                           "DTP*434*RD8*" + period, "CL1*1*1*01", "NM1*71*1*ATTEND"});
    // Counts within one claim, so LX restarts at 1 in each block.
    int lx = 0;
    for (auto& [code, charge] : svc)
        s += lines({"LX*" + std::to_string(++lx), "SV2*0100*HC:" + code + "*" + charge + "*UN*1", "DTP*472*D8*20140105"});
    return s;
}

// The counts are fixed text and do not follow the number of segments written before them.
std::string trailer() { return lines({"SE*40*0001", "GE*1*1", "IEA*1*000012345"}); }

class AdjustTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string bill;

    void SetUp() override {
        dir.write("data/SegmentID.ctl", segmentIdFile("1:1:0:TESTRECORDHL\n", "", kInstSegTable));
        // Two rows share member and date on purpose: the tests expect TCN111, the first. MEM3 has
        // no row, which leads to the error text in REF*F8.
        dir.write("data/TCN.tbl", "<START_TCN_CTL>\nX,MEM1,20140101,TCN111\nX,MEM1,20140101,TCN222\n<END_TCN_CTL>\n");
        setDataFolder(CString(dir.file("data")));
        ensureNameTables();
        // The name table outlives a test, so the function is added only once. It has to be known
        // before the function table is initialized below, because SegmentID.ctl binds it by name.
        if (!lookupProcFn("TESTRECORDHL")) addProcFnNames(kTestFns, 1);
        loadParams();
        CCurBillFile.reset();
        CCurBillFile.assocCfgParam(&CConfigParam);
        initializeProcFnTbl();
        initializeErrFnTbl();
        seenHL().clear();
        // The zone is fixed along with the clock, so that the date written to the ISA is 261221 on
        // any machine.
        vq::setTimeZone("UTC");
        vq::setClock([] { return std::time_t{1797854400}; });  // 2026-12-21 12:00 UTC
        bRemitToAdjust = true;
        bill = dir.file("MARCH.inp");
    }
    // The clock and the flag are global; left set, they would carry over into later tests in the
    // same process.
    void TearDown() override {
        vq::setClock(nullptr);
        bRemitToAdjust = false;
    }
    // Writes the text as the billing file, runs the conversion on it and returns the output
    // segments without their terminators. The input is named through the global sCurBillFilename;
    // the output is the same path with "adj" appended, here MARCH.inpadj.
    std::vector<std::string> run(const std::string& text, vq::AppServices* app = nullptr, int answer = 0) {
        dir.write("MARCH.inp", text);
        sCurBillFilename = CString(bill);
        EXPECT_EQ(ProcessRemitToAdjust(app, "not used"), answer);
        std::string out = readFile(bill + "adj");
        std::vector<std::string> v;
        std::size_t s = 0;
        // Splits only where "~" is followed by CR, then skips three characters for "~", CR and LF.
        // A segment written without its line break stays joined to the next one and fails the
        // comparison; text after the last break is dropped.
        for (std::size_t i = 0; i + 1 < out.size(); ++i)
            if (out[i] == '~' && out[i + 1] == '\r') {
                v.push_back(out.substr(s, i - s));
                s = i + 3;
            }
        return v;
    }
};

TEST_F(AdjustTest, SelectedClaimsGetTheirOwnEnvelopeAndOnlyTheirKeptLines) {
    struct Status : vq::NullAppServices {
        std::string last;
        void SetStatusMessage(const std::string& t) override { last = t; }
    } app;
    // Claim 1 mixes both codes, claim 2 has no 90849 line and must be skipped, and claim 3 has its
    // 90849 line between two H0005 lines, so the lines kept must be renumbered: LX 1 and 3 become
    // 1 and 2.
    std::string text = isa("000012345") + "~" + header() +
                       block(1, "MEM1", "20140101-20140131", {{"90849", "100"}, {"H0005", "40"}}) +
                       block(2, "MEM2", "20140201-20140228", {{"H0005", "50"}}) +
                       block(3, "MEM3", "20140301-20140331", {{"H0005", "60"}, {"90849", "100"}, {"H0005", "40"}}) +
                       trailer();
    auto out = run(text, &app);
    // Fifteen separators after CLM05 put the 11 into CLM20.
    const std::string clmTail = std::string(15, '*') + "11";
    // A second converted claim closes the first envelope with SE*2 and GE*1 and opens another:
    // GS06 becomes 2, and BHT03 becomes BATCH7 followed by 2. The final SE, GE and IEA are
    // expected as read. In PC3 the expected claim charge is 40, that of its last H0005 line,
    // though its kept lines carry 60 and 40.
    std::vector<std::string> want = {
        "ISA*00*          *00*          *ZZ*SUBMITTER01    *ZZ*RECEIVER01     *261221*1200*^*00501*900012345*0*T*:",
        "GS*HC*SUB*RCV*20140101*1200*1*X*005010X223A2",
        "<V>*<BILLNO>0",
        "ST*837*0001*005010X223A2",
        "BHT*0019*00*BATCH7*20140101*1200*CH",
        "NM1*41*2*SUBMITTER*****46*S1",
        "PER*IC*ME*TE*5555551234",
        "NM1*40*2*RECEIVER*****46*R1",
        "HL*1**20*1",
        "NM1*85*2*PROVIDER",
        "HL*77*1*22*0",
        "SBR*P*18",
        "NM1*IL*1*DOE*JOHN****MI*MEM1",
        "CLM*PC1*40***13:A:7" + clmTail,
        "DTP*434*RD8*20140101-20140131",
        "CL1*1*1*01",
        "REF*F8*TCN111",
        "NM1*71*1*ATTEND*OASAS",
        "LX*1",
        "SV2*0100*HC:H0005*40*UN*1",
        "DTP*472*D8*20140105",
        "SE*2",
        "GE*1",
        "GS*HC*SUB*RCV*20140101*1200*2*X*005010X223A2",
        "<V>*<BILLNO>2",
        "ST*837*0001*005010X223A2",
        "BHT*0019*00*BATCH72*20140101*1200*CH",
        "NM1*41*2*SUBMITTER*****46*S1",
        "PER*IC*ME*TE*5555551234",
        "NM1*40*2*RECEIVER*****46*R1",
        "HL*1**20*1",
        "NM1*85*2*PROVIDER",
        "HL*77*5*22*0",
        "SBR*P*18",
        "NM1*IL*1*DOE*JOHN****MI*MEM3",
        "CLM*PC3*40***13:A:7" + clmTail,
        "DTP*434*RD8*20140301-20140331",
        "CL1*1*1*01",
        "REF*F8*ERROR - no TCN to match member MEM3 for DOS 20140301",
        "NM1*71*1*ATTEND*OASAS",
        "LX*1",
        "SV2*0100*HC:H0005*60*UN*1",
        "DTP*472*D8*20140105",
        "LX*2",
        "SV2*0100*HC:H0005*40*UN*1",
        "DTP*472*D8*20140105",
        "SE*40*0001",
        "GE*1*1",
        "IEA*1*000012345",
    };
    EXPECT_EQ(out, want);
    // The opening HL enters the functions as "1", the subscriber HL as "2".
    EXPECT_EQ(seenHL(), (std::vector<std::string>{"1", "2", "1", "2"}));
    // Counts converted claims, so 2 although the file holds three.
    EXPECT_EQ(app.last, "Total Number of Bills Processed: 2");
}

TEST_F(AdjustTest, InterchangeControlNumberStartsWithNine) {
    struct Case { std::string in, want; };
    // The first character is replaced, not put in front: 123456789 becomes 923456789. An empty
    // number reaches the file as nine blanks and keeps eight of them, so the width holds.
    const Case cases[] = {{"000012345", "900012345"}, {"123456789", "923456789"}, {"", "9        "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        auto out = run(isa(c.in) + "~" + header() + block(1, "MEM1", "20140101", {{"90849", "1"}, {"H0005", "1"}}) +
                       trailer());
        ASSERT_FALSE(out.empty());
        std::string isaLine = out[0];
        EXPECT_EQ(isaLine.substr(90, 9), c.want);
        EXPECT_EQ(isaLine.substr(70, 6), "261221");
    }
}

TEST_F(AdjustTest, NoClaimToConvertWritesNoAdjustmentFile) {
    // No 90849 claim, and a 90849 claim that is left out for want of its
    // H0005 line: an envelope without a claim is no adjustment file, and
    // an earlier run's file is not replaced by one.
    const std::string blocks[] = {block(1, "MEM1", "20140101", {{"H0005", "1"}}),
                                  block(1, "MEM1", "20140101", {{"90849", "1"}})};
    for (const std::string& b : blocks) {
        // Written anew for each block, so that a file replaced or removed by either run is
        // noticed.
        dir.write("MARCH.inpadj", "earlier");
        LogCapture log;
        run(isa("000012345") + "~" + header() + b + trailer(), nullptr, -1);
        EXPECT_EQ(readFile(bill + "adj"), "earlier");
        EXPECT_NE(adjustFailure().Find("holds no claim to convert"), -1) << adjustFailure();
        ASSERT_FALSE(log.lines.empty());
        EXPECT_EQ(log.lines.back(), adjustFailure());
    }
}

TEST_F(AdjustTest, MissingTcnTableGivesEveryClaimTheErrorText) {
    // Removing the table after SetUp is early enough because it is opened during the run. A
    // missing table is no failure: run still expects the answer 0, and the claim is converted.
    fs::remove(dir.file("data/TCN.tbl"));
    LogCapture log;
    auto out = run(isa("000012345") + "~" + header() +
                   block(1, "MEM1", "20140101", {{"90849", "1"}, {"H0005", "1"}}) + trailer());
    bool found = false;
    for (const auto& l : out) found |= l == "REF*F8*ERROR - no TCN to match member MEM1 for DOS 20140101";
    EXPECT_TRUE(found);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_NE(log.lines[0].find("Cannot open TCN"), std::string::npos);
}

TEST_F(AdjustTest, BadBillingFilesWriteNothing) {
    struct Case { const char* what; std::string text; };
    const Case cases[] = {{"empty", ""}, {"no ISA", header() + trailer()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what an earlier case may have left, so that the check below sees only this run's
        // output.
        fs::remove(bill + "adj");
        run(c.text, nullptr, -1);
        EXPECT_FALSE(exists(bill + "adj"));
    }
    // Set up without run, which would create the billing file first.
    sCurBillFilename = CString(dir.file("missing.inp"));
    EXPECT_EQ(ProcessRemitToAdjust(nullptr, "not used"), -1);
    EXPECT_FALSE(exists(dir.file("missing.inpadj")));
}

TEST_F(AdjustTest, AdjustmentFileThatCannotBeCreatedIsLogged) {
    // A name so long that the file beside it cannot be created, whoever runs
    // the test.
    std::string longName = dir.write(std::string(250, 'B'), isa("000012345") + "~" + header() + trailer());
    // This file holds no claim either, yet the message expected is the failed open, not the one
    // about having no claim to convert.
    sCurBillFilename = CString(longName);
    LogCapture log;
    EXPECT_EQ(ProcessRemitToAdjust(nullptr, "not used"), -1);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back(), "couldn't open " + longName + "adj");
}

TEST_F(AdjustTest, ClaimWithoutWhatItNeedsIsLeftOutAndNeverTakesAnotherClaimsValues) {
    // Removes the first segment that starts with the given text, terminator included. If the text
    // is not found, erase throws out_of_range, so a mistyped prefix cannot pass unnoticed as an
    // unchanged claim.
    auto without = [](std::string b, const std::string& seg) {
        std::size_t at = b.find(seg);
        return b.erase(at, b.find('~', at) + 1 - at);
    };
    // All five claims share member and date but differ in their H0005 charges, so a charge carried
    // over from a left-out claim would appear in the CLM segments collected below.
    const std::string text =
        isa("000012345") + "~" + header() + block(1, "MEM1", "20140101", {{"90849", "100"}, {"H0005", "40"}}) +
        block(2, "MEM1", "20140101", {{"90849", "100"}}) +                                // no H0005 line
        without(block(3, "MEM1", "20140101", {{"90849", "1"}, {"H0005", "5"}}), "NM1*IL") +  // no member
        without(block(4, "MEM1", "20140101", {{"90849", "1"}, {"H0005", "6"}}), "DTP*434") +  // no date
        block(5, "MEM1", "20140101", {{"90849", "100"}, {"H0005", "60"}}) + trailer();
    LogCapture log;
    auto out = run(text);
    std::vector<std::string> clms, refs;
    for (const auto& l : out) {
        if (l.starts_with("CLM*")) clms.push_back(l.substr(0, l.find("***")));
        if (l.starts_with("REF*F8")) refs.push_back(l);
    }
    EXPECT_EQ(clms, (std::vector<std::string>{"CLM*PC1*40", "CLM*PC5*60"}));
    EXPECT_EQ(refs, (std::vector<std::string>{"REF*F8*TCN111", "REF*F8*TCN111"}));
    // Segments are counted from the ISA as 1. The ISA and header take 7 and claim 1 takes 15, so
    // claim 2 opens at 23; its 12 segments put claim 3 at 35, and the 14 left of that put claim 4
    // at 49.
    const std::vector<std::string> reasons = {"PC2 of the billing-provider level at segment 23 has no H0005 line",
                                              "PC3 of the billing-provider level at segment 35 has no member id",
                                              "PC4 of the billing-provider level at segment 49 has no statement date"};
    // Stops here on a wrong count, since the loop indexes the list by position; reasons are
    // expected in file order.
    ASSERT_EQ(adjustLeftOut().size(), reasons.size());
    for (std::size_t i = 0; i < reasons.size(); ++i) {
        EXPECT_NE(adjustLeftOut()[i].Find(reasons[i].c_str()), -1) << adjustLeftOut()[i];
        EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), adjustLeftOut()[i]), log.lines.end());
    }
    // The second converted claim is numbered 2: left-out claims are not counted.
    EXPECT_NE(std::find(out.begin(), out.end(), "<V>*<BILLNO>2"), out.end());
}

TEST(AdjustAddSegments, EnvelopePasses) {
    Segment s;
    s.sSegTag = "XX";
    s.iSegID = 42;
    s[1][0] = "a";
    s[7][0] = "b";
    // Set by hand to cover the empty elements 2 to 6, so that the writer goes on as far as element
    // 7.
    s.iLastField = 7;
    struct Case { int pass; int id; const char* text; };
    // These passes replace the whole segment: neither "a" nor "b" may survive. Only SE and the
    // BILLNO segment carry the number 3; GE and IEA carry 1. Pass 6 leaves the id at 42.
    const Case cases[] = {{0, SEGID_SE, "SE*3~"}, {1, SEGID_GE, "GE*1~"}, {2, SEGID_IEA, "IEA*1~"},
                          {6, 42, "<V>*<BILLNO>3~"}};
    loadParams();
    for (const Case& c : cases) {
        // The function changes its segment in place, so each case starts from a fresh copy.
        Segment m = s;
        processAdjustAddSegments(m, c.pass, 3, "B");
        EXPECT_EQ(m.iSegID, c.id) << c.pass;
        EXPECT_EQ(writeSegment(m), c.text) << c.pass;
    }
    Segment m = s;
    // Passes 3 and 5 change the tag and one element and keep the rest: BHT03 becomes the batch
    // text plus the number, "B3", and GS06 becomes 12.
    processAdjustAddSegments(m, 3, 3, "B");
    EXPECT_EQ(writeSegment(m), "BHT*a**B3****b~");
    m = s;
    processAdjustAddSegments(m, 5, 12, "B");
    EXPECT_EQ(writeSegment(m), "GS*a*****12*b~");
    m = s;
    // A pass number without a case of its own leaves the segment as it was.
    processAdjustAddSegments(m, 9, 12, "B");
    EXPECT_EQ(writeSegment(m), "XX*a******b~");
}

}  // namespace
