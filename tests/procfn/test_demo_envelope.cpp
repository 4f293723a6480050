// The demo tables on the demo billing file (two bills): the envelope the
// claim file carries, in one-batch mode and with one batch per bill.
#include <gtest/gtest.h>

#include <map>

#include "engine/state.h"
#include "support/engine_env.h"

namespace {

const std::string kDemoDir = std::string(VQ_SOURCE_DIR) + "/data/";

using Elements = std::vector<std::string>;

// Splits at each '*' and keeps empty elements, so an index into the result equals the element
// number: "HL*3**20" gives "HL", "3", "", "20". An empty segment still gives one empty element, so
// element 0 can be read without a size check.
Elements split(const std::string& seg) {
    Elements out;
    std::size_t s = 0;
    // Running one step past the last character closes the final element, which has no '*' after
    // it.
    for (std::size_t i = 0; i <= seg.size(); ++i)
        if (i == seg.size() || seg[i] == '*') {
            out.push_back(seg.substr(s, i - s));
            s = i + 1;
        }
    return out;
}

// A field check that passes every value but one claim number. It raises iMinErr itself as well as
// returning MIN_ERR.
T_ERR_CODE rejectFirstDemoClaim(CString v) {
    if (v != "26463774") return NO_ERR;
    ++iMinErr;
    return MIN_ERR;
}

// A null oneBatch leaves the run with no ONEBATCH row at all, while "" adds a row with an empty
// value. ASSERT_TRUE needs a function returning void, so the loading cannot simply be moved into
// runDemo.
void loadDemoParams(const char* oneBatch) {
    std::vector<ConfigParam::CfgRecord> recs;
    ASSERT_TRUE(vq::readTagValueFile(kDemoDir + "demo.cfg", "c", recs));
    // The file's own ONEBATCH rows go first, so the value under test is the only one loaded.
    std::erase_if(recs, [](const ConfigParam::CfgRecord& r) { return r.tag == "ONEBATCH"; });
    if (oneBatch) recs.push_back({"ONEBATCH", oneBatch, "c"});
    CConfigParam.load("c", "P", "I", std::move(recs));
}

struct Claim {
    std::vector<Elements> segs;
    std::string isaText;
    std::vector<std::pair<std::string, std::string>> hl;  // HL01, HL02
    int bht = 0;
};

// Runs the demo billing file through the engine and splits the resulting claim for the tests. The
// parameters are loaded before the EngineRun is built. With rejectFirst, a test check is added to
// the segment table to turn the first bill away.
Claim runDemo(const char* oneBatch, bool rejectFirst = false) {
    loadDemoParams(oneBatch);
    std::string segIds = vqtest::readFile(kDemoDir + "SegmentID.ctl");
    if (rejectFirst) {
        static const ErrFnEntry check[] = {{"REJECTFIRSTDEMOCLAIM", rejectFirstDemoClaim}};
        // The inserted row refers to the check by name, so the name is registered before EngineRun
        // receives the table text.
        vqtest::ensureNameTables();
        addErrFnNames(check, 1);
        // The row goes in just before the end marker and so becomes the table's last. Without the
        // marker, find gives npos and insert throws.
        std::size_t at = segIds.find("<END_SEG_ERR_FN_TABLE>");
        segIds.insert(at, "19:1:0:REJECTFIRSTDEMOCLAIM:Rejected for the test\n");
    }
    vqtest::EngineRun env(segIds);
    CString result = env.run(vqtest::readFile(kDemoDir + "demo/demo837.txt"));
    EXPECT_EQ(result.Left(13), "Valid Claims:") << result.str();
    Claim c;
    std::string text = env.claim();
    // Keeps the terminator, so the length can be checked as sent. Without a '~', npos + 1 wraps to
    // 0 and the text is empty, which fails the 106 check.
    c.isaText = text.substr(0, text.find('~') + 1);
    for (const std::string& s : vqtest::segments(text)) {
        c.segs.push_back(split(s));
        const Elements& e = c.segs.back();
        if (e[0] == "HL") c.hl.emplace_back(e[1], e[2]);
        if (e[0] == "BHT") ++c.bht;
    }
    return c;
}

// One ISA, GS, ST and their trailers, with matching control numbers and
// counts.
void expectEnvelope(const Claim& c) {
    // Holds pointers into c.segs, which stay valid because the claim is not changed here.
    std::map<std::string, const Elements*> first;
    std::map<std::string, int> n;
    int st = -1, se = -1;
    for (int i = 0; i < static_cast<int>(c.segs.size()); ++i) {
        const std::string& tag = c.segs[static_cast<std::size_t>(i)][0];
        if (!first.count(tag)) first[tag] = &c.segs[static_cast<std::size_t>(i)];
        ++n[tag];
        if (tag == "ST") st = i;
        if (tag == "SE") se = i;
    }
    // This has to stop the function on failure: n[t] == 1 guarantees that first[t] is set, and the
    // next statement dereferences it. It also makes st and se the positions of the only ST and SE.
    for (const char* t : {"ISA", "GS", "ST", "SE", "GE", "IEA"}) ASSERT_EQ(n[t], 1) << t;
    const Elements &isa = *first["ISA"], &gs = *first["GS"], &stSeg = *first["ST"], &seSeg = *first["SE"],
                   &ge = *first["GE"], &iea = *first["IEA"];
    // 106 characters with the separators and the terminator, each element at
    // its X12 width.
    EXPECT_EQ(c.isaText.size(), 106u) << c.isaText;
    // The widths add up to 86; with the 3 letters of the tag, 16 separators and the terminator
    // that makes 106.
    const std::size_t widths[16] = {2, 10, 2, 10, 2, 15, 2, 15, 6, 4, 1, 5, 9, 1, 1, 1};
    // Element 0 is the tag, so sixteen ISA elements make 17 entries.
    ASSERT_EQ(isa.size(), 17u);
    for (int e = 1; e <= 16; ++e) EXPECT_EQ(isa[static_cast<std::size_t>(e)].size(), widths[e - 1]) << "ISA" << e;
    EXPECT_EQ(isa[11], "^");
    EXPECT_EQ(isa[12], "00501");
    EXPECT_EQ(isa[16], ":");
    EXPECT_EQ(isa[13], iea[2]);
    EXPECT_EQ(gs[6], ge[2]);
    EXPECT_EQ(stSeg[2], seSeg[2]);
    EXPECT_EQ(stSeg[3], "005010X222A1");
    // The segment count includes both ST and SE: with ST at index 2 and SE at 41 it is 40.
    EXPECT_EQ(std::stoi(seSeg[1]), se - st + 1);
    EXPECT_EQ(ge[1], "1");
    EXPECT_EQ(iea[1], "1");
}

using HLs = std::vector<std::pair<std::string, std::string>>;

}  // namespace

TEST(DemoEnvelope, OneBatchNumbersHlAcrossBills) {
    // An empty ONEBATCH, and any value but exactly NO, keeps one-batch mode.
    for (const char* oneBatch : {"YES", "", "N"}) {
        SCOPED_TRACE(std::string("ONEBATCH ") + oneBatch);
        Claim c = runDemo(oneBatch);
        expectEnvelope(c);
        EXPECT_EQ(c.bht, 1);
        // An empty parent marks a top level. The second bill goes on with 3, and its child 4
        // points to 3.
        EXPECT_EQ(c.hl, (HLs{{"1", ""}, {"2", "1"}, {"3", ""}, {"4", "3"}}));
    }
}

// Both batches still share one ST and SE, as expectEnvelope requires; what repeats is the BHT, and
// HL numbering starts at 1 after it.
TEST(DemoEnvelope, OneBatchPerBillRestartsHl) {
    Claim c = runDemo("NO");
    expectEnvelope(c);
    EXPECT_EQ(c.bht, 2);
    EXPECT_EQ(c.hl, (HLs{{"1", ""}, {"2", "1"}, {"1", ""}, {"2", "1"}}));
}

TEST(DemoEnvelope, RejectedBillUsesNoHlNumbers) {
    for (const char* oneBatch : {"YES", "NO"}) {
        SCOPED_TRACE(std::string("ONEBATCH ") + oneBatch);
        Claim c = runDemo(oneBatch, true);
        expectEnvelope(c);
        EXPECT_EQ(c.bht, 1);
        // With one bill left both modes give the same numbers, and they start at 1, so the
        // rejected bill left no gap.
        EXPECT_EQ(c.hl, (HLs{{"1", ""}, {"2", "1"}}));
        EXPECT_EQ(iTotInvalidBills, 2);  // the first, and the demo's own bill with a claim-total error
    }
}

TEST(DemoEnvelope, BatchCounterIsNotBoundOnTheBht) {
    // The engine counts BHT segments itself; a second count would make every
    // batch after the first look like a repeat.
    vqtest::EngineRun env(vqtest::readFile(kDemoDir + "SegmentID.ctl"));
    ProcFn counter = lookupProcFn("INCREMENTBHTCOUNT");
    // With a null counter the comparisons below would prove nothing.
    ASSERT_NE(counter, nullptr);
    for (const ProcPos& p : stSegBindings[SEGID_BHT].proc)
        for (int k = 0; k < p.n; ++k)
            EXPECT_NE(p.fn[static_cast<std::size_t>(k)], counter) << "BHT element " << p.elem;
}

// Batch and ST numbers must come through a run unchanged, while the HL number left at 99 must not
// reach the claim.
TEST(DemoEnvelope, BatchAndStNumbersSurviveARun) {
    sBatchNum6 = "123004";
    sBatchNum9 = "000000042";
    intSTNum = 7;
    iHLNum = 99;
    iBHTCount = 5;
    sOneBatch = "NO";
    Claim c = runDemo("YES");
    EXPECT_EQ(c.hl.front().first, "1");  // HL numbering starts afresh
    EXPECT_EQ(sBatchNum6, "123004");
    EXPECT_EQ(sBatchNum9, "000000042");
    EXPECT_EQ(intSTNum, 7);
}
