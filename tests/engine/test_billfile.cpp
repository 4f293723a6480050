#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "config/cfgparam.h"
#include "engine/billfile.h"
#include "engine/loop.h"
#include "engine/writer.h"
#include "support/engine_env.h"
#include "support/testenv.h"
#include "tables/globals.h"

namespace {

// A reader over a file with the given text and segment-id table.
struct Reader {
    vqtest::TempDir dir;
    CBillFile file;
    explicit Reader(const std::string& text, const std::string& segTable = "") {
        dir.write("SegmentID.ctl", "<START_SEG_ID_TABLE>\n" + segTable + "<END_SEG_ID_TABLE>\n");
        setDataFolder(CString(dir.path()));
        file.reset();
        dir.write("bill.txt", text);
        EXPECT_EQ(file.open(CString(dir.file("bill.txt"))), BILL_FILE_VALID);
    }
    Segment next() {
        Segment s;
        int r = file.getNxtSeg(s, 0);
        EXPECT_GT(r, 0);
        return s;
    }
};

}  // namespace

TEST(BillFile, ParsesElementsAndComponents) {
    Reader r("NM1*QC*1*ABC**~NM1*QC*1*ABC*~hi*bk:401*BF:272~");
    Segment a = r.next();
    EXPECT_EQ(a.sSegTag, "NM1");
    EXPECT_EQ(a.iLastField, 5);
    EXPECT_EQ(a[3][0], "ABC");
    EXPECT_EQ(r.next().iLastField, 4);
    Segment hi = r.next();
    EXPECT_EQ(hi.sSegTag, "HI");  // lower case is returned upper case
    EXPECT_EQ(hi[1].iLastSubField, 2);
    EXPECT_EQ(hi[1][0], "");
    EXPECT_EQ(hi[1][1], "BK");
    EXPECT_EQ(hi[1][2], "401");
}

// The loop reads every segment into one Segment and looks at only some of
// its elements; elements are filled from the segment's text when first
// looked at. Whatever is looked at, written or changed, the segment reads and
// writes as one read fresh and filled whole, and nothing of a segment
// reaches the next one.
TEST(BillFile, ElementsLookedAtLateReadAsReadAtOnce) {
    vqtest::loadParams();
    std::string many = "X";
    for (int i = 1; i <= 31; ++i) many += "*" + std::to_string(i);
    const std::string text = "NM1*QC*1*DOE*JANE*A*B*C*D~SV1*HC:99213:25*184.53*UN*1***1:2~DTP*472*D8*20230101~" +
                             many + "~HI*BK:401*BF:272::~N4* A *:B*C: ~REF*EI~NM1*IL~CLM*<<*1~SBR*P**<V>~" +
                             "NM1*QC*1*DOE*JANE*A*B*C*D~HL*1**20*1~";
    // Which elements each pass looks at before the segment is written, and
    // whether it changes one.
    struct Pass {
        const char* name;
        std::vector<int> look;
        int change;  // element whose component 0 is set, or 0
    };
    const Pass passes[] = {{"nothing", {}, 0},       {"first", {1}, 0},         {"third", {3}, 0},
                           {"all", {1, 2, 3, 4, 5, 6, 7, 8, 9, 30}, 0}, {"change 2", {}, 2},
                           {"change 4 after 1", {1}, 4},                {"empty 1", {}, -1}};
    for (const Pass& pass : passes) {
        SCOPED_TRACE(pass.name);
        Reader lazy(text), fresh(text);
        lazy.file.assocCfgParam(&CConfigParam);
        fresh.file.assocCfgParam(&CConfigParam);
        Segment seg, kept;  // seg is reused, as the loop reuses its segment
        std::vector<Segment> copies;
        int n = 0;
        while (lazy.file.getNxtSeg(seg, 0) > 0) {
            Segment whole;
            ASSERT_GT(fresh.file.getNxtSeg(whole, 0), 0);
            SCOPED_TRACE(whole.sSegTag.str() + " #" + std::to_string(++n));
            for (int e = 0; e <= kMaxElements; ++e) (void)whole[e];  // filled whole
            for (int e : pass.look) EXPECT_EQ(seg[e][0], whole[e][0]) << e;
            EXPECT_EQ(seg.simpleValue(1), whole[1][0].view());
            EXPECT_EQ(seg.simpleValueIs(3, "<<"), whole[3][0] == "<<");
            if (pass.change > 0 && seg.iLastField >= pass.change) {
                seg[pass.change][0] = "NEW";
                whole[pass.change][0] = "NEW";
                whole[pass.change].iLastSubField = seg[pass.change].iLastSubField = 0;
                for (int c = 1; c <= kMaxComponents; ++c) seg[pass.change][c].Empty(), whole[pass.change][c].Empty();
            }
            if (pass.change < 0) seg[1][0].Empty(), seg[1].iLastSubField = 0, whole[1][0].Empty(),
                                 whole[1].iLastSubField = 0;
            for (int c = 1; pass.change < 0 && c <= kMaxComponents; ++c) seg[1][c].Empty(), whole[1][c].Empty();
            EXPECT_EQ(writeSegment(seg), writeSegment(whole));
            // The loop's recount after the processing functions.
            processSegment(seg);
            processSegment(whole);
            EXPECT_EQ(seg.iLastField, whole.iLastField);
            EXPECT_EQ(writeSegment(seg), writeSegment(whole));
            // A copy made now holds this segment after the reader has moved on.
            copies.push_back(seg);
            for (int e = 1; e <= kMaxElements; ++e) {
                EXPECT_EQ(seg[e].iLastSubField, whole[e].iLastSubField) << e;
                for (int c = 0; c <= kMaxComponents; ++c) EXPECT_EQ(seg[e][c], whole[e][c]) << e << ":" << c;
            }
            if (n == 1) kept = copies.back();
        }
        ASSERT_EQ(copies.size(), 12u);
        if (pass.change == 0) {
            EXPECT_EQ(writeSegment(kept), "NM1*QC*1*DOE*JANE*A*B*C*D~");
        }
        EXPECT_EQ(kept[4][0], pass.change == 4 ? CString("NEW") : CString("JANE"));
    }
}

TEST(BillFile, LimitsOfElementsAndComponents) {
    std::string many = "X";
    for (int i = 1; i <= 35; ++i) many += "*" + std::to_string(i);
    std::string comps = "Y*";
    for (int i = 1; i <= 25; ++i) comps += (i > 1 ? ":" : "") + std::to_string(i);
    Reader r(many + "~" + comps + "~Z*:A~");
    Segment x = r.next();
    EXPECT_EQ(x.iLastField, 30);
    EXPECT_EQ(x[30][0], "30");
    Segment y = r.next();
    EXPECT_EQ(y[1].iLastSubField, 20);
    EXPECT_EQ(y[1][20], "20");
    Segment z = r.next();  // a leading separator leaves component 1 empty
    EXPECT_EQ(z[1].iLastSubField, 1);
    EXPECT_EQ(z[1][1], "A");
}

TEST(BillFile, IsaComponentSeparatorAndLineBreaks) {
    std::string isa =
        "ISA*00*          *00*          *ZZ*123456789012345*ZZ*123456789012346*061015*1705*^*00501*000010216*0*T*:~";
    ASSERT_EQ(isa.size(), 106u);
    Reader r(isa + "\r\nNM1*QC\r\n*1~  tail without terminator");
    Segment s = r.next();
    EXPECT_EQ(s.iLastField, 16);
    EXPECT_EQ(s[16].iLastSubField, 0);
    EXPECT_EQ(s[16][0], ":");
    Segment n = r.next();
    EXPECT_EQ(n.iLastField, 2);
    EXPECT_EQ(n[2][0], "1");
    Segment end;
    EXPECT_EQ(r.file.getNxtSeg(end, 0), -1);
}

TEST(BillFile, SkippedRunsAndPeekDifferences) {
    Reader r("A*1~1ABC~XYZ*1~2~3ABC~XYZ*2~4~B*1~");
    EXPECT_EQ(r.next().sSegTag, "A");
    r.file.saveSeg();
    Segment p;
    std::vector<std::string> peeked;
    while (r.file.peekNxtSeg(p, 0) > 0) peeked.push_back(p.sSegTag.str());
    EXPECT_EQ(peeked, (std::vector<std::string>{"3ABC", "XYZ", "4", "B"}));
    r.file.resetReadPtr();
    Segment b = r.next();
    EXPECT_EQ(b.sSegTag, "B");
    EXPECT_EQ(b.iLineNo, 8);  // every raw segment counts
}

TEST(BillFile, LoneTerminatorIsBlankAndUnclosedRunIsAnError) {
    {
        Reader r("A*1~~ \r\n~  ~B*2~");
        EXPECT_EQ(r.next().sSegTag, "A");
        Segment b = r.next();
        EXPECT_EQ(b.sSegTag, "B");  // no empty segment in between
        EXPECT_EQ(b.iLineNo, 5);    // blank raw segments still count as lines
    }
    // Closed runs keep their meaning; one left open ends the read with an
    // error rather than swallow the rest of the file.
    const struct { const char* text; const char* mark; } open[] = {
        {"A*1~1X~B*2~C*3~", "\"2\""}, {"A*1~3X~B*2~2~C*3~", "\"4\""}};
    for (const auto& c : open) {
        SCOPED_TRACE(c.text);
        Reader r(c.text);
        EXPECT_EQ(r.next().sSegTag, "A");
        Segment s;
        EXPECT_EQ(r.file.getNxtSeg(s, 0), 0);
        EXPECT_NE(r.file.readError().find("Segment 2 of"), std::string::npos) << r.file.readError();
        EXPECT_NE(r.file.readError().find(c.mark), std::string::npos) << r.file.readError();
    }
    Reader peek("A*1~1X~B*2~");
    Segment s;
    EXPECT_EQ(peek.file.peekNxtSeg(s, 0), 1);
    EXPECT_EQ(peek.file.peekNxtSeg(s, 0), 0);
    EXPECT_FALSE(peek.file.readError().empty());
}

TEST(BillFile, LookAheadRestoresLoopContext) {
    Reader r("CLM*1~NM1*85~N3*X~NM1*QC~N3*Y~", "20,N3,-,85,-,-,-,-,-\n21,N3,-,QC,-,-,-,-,-\n");
    r.next();
    r.next();  // NM1*85
    r.file.saveSeg();
    Segment p;
    for (int i = 0; i < 3; ++i) r.file.peekNxtSeg(p, 0);
    EXPECT_EQ(p.iSegID, 21);  // the peek saw NM1*QC
    r.file.resetReadPtr();
    EXPECT_EQ(r.next().iSegID, 20);  // context is back to NM1*85
}

TEST(BillFile, OverlongSegmentIsOneSegmentAndHugeOneIsAnError) {
    std::string longText(6000, 'A');
    Reader r("NTE*ADD*" + longText + "~N3*X~");
    Segment s = r.next();
    EXPECT_EQ(s[2][0].GetLength(), 6000);
    EXPECT_EQ(r.next().sSegTag, "N3");

    vqtest::LogCapture log;
    Reader h("NTE*" + std::string(kMaxRawSegment + 10, 'B') + "~");
    Segment x;
    EXPECT_EQ(h.file.getNxtSeg(x, 0), 0);
    EXPECT_NE(h.file.readError().find("longer than"), std::string::npos);
}

TEST(SegmentIds, LookupByContext) {
    const std::string table =
        "20,N3,-,85,-,-,-,-,-\n21,N3,-,QC,-,-,-,-,-\n30,REF,-,-,-,X,-,-,-\n31,DTP,-,-,-,-,-,0,-\n"
        "32,DTP,-,-,-,-,-,X,-\n33,HI,BK,-,-,-,-,-,-\n34,NM1,85,85,-,-,-,-,-\n9,DEFAULT,-,-,-,-,-,-,-\n";
    Reader r("N3*A~NM1*85~N3*B~NM1*QC~N3*C~REF*1~CLM*1~REF*2~DTP*1~LX*1~DTP*2~HI*BK:1~", table);
    std::vector<int> ids;
    Segment s;
    while (r.file.getNxtSeg(s, 0) > 0) ids.push_back(s.iSegID);
    EXPECT_EQ(ids, (std::vector<int>{9, 34, 20, 9, 21, 9, 9, 30, 31, 9, 32, 33}));
    EXPECT_EQ(r.file.defaultSegID(), 9);
}

TEST(SegmentIds, TableFileRules) {
    vqtest::LogCapture log;
    Reader r("", "5,BHT,-,-,-,-,-,-,-\n300,BAD,-,-,-,-,-,-,-\n\n7,REF,0,-,-,-,-,-,-\n");
    EXPECT_EQ(r.file.segTable().count, 2);
    EXPECT_EQ(r.file.segTable().rows[1].qualifier, "");  // "0" means must be empty
    EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                            [](const std::string& l) { return l.find("out of range") != std::string::npos; }),
              1);  // the row with id 300
    // Blanks after the start tag: the section is not opened.
    vqtest::TempDir d;
    d.write("SegmentID.ctl", "<START_SEG_ID_TABLE> \n5,BHT,-,-,-,-,-,-,-\n<END_SEG_ID_TABLE>\n");
    setDataFolder(CString(d.path()));
    CBillFile f;
    f.reset();
    EXPECT_EQ(f.segTable().count, 0);
    setDataFolder(CString(d.file("nowhere")));
    log.lines.clear();
    CBillFile g;  // a reader loads its table at reset, not when it is made
    EXPECT_TRUE(log.lines.empty());
    g.reset();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Fatal Error - Cannot open Default Segment ID definition table"}));
}

// A byte-order mark, then blanks and line breaks, before the ISA are no
// part of the file's first segment: it is read as the ISA, as its own
// separators, and again after the read pointer goes back to the start.
TEST(BillFile, ByteOrderMarkAndBlanksBeforeTheIsaAreSkipped) {
    const std::string isa(vqtest::kIsa);
    for (const std::string lead : {"\xEF\xBB\xBF", "  \t", "\r\n\r\n", "\xEF\xBB\xBF \r\n \n"}) {
        SCOPED_TRACE(lead);
        Reader r(lead + isa + "GS*HC*S*R*1~");
        EXPECT_EQ(r.file.setSeparators(), BILL_FILE_VALID);
        Segment s;
        EXPECT_EQ(r.file.getNxtSeg(s, 0), 1);
        EXPECT_EQ(s.sSegTag, "ISA");
        EXPECT_EQ(s[1][0], "00");
        EXPECT_EQ(r.file.lastRaw(), isa);
        EXPECT_EQ(r.file.getNxtSeg(s, 0), 2);
        EXPECT_EQ(s.sSegTag, "GS");
        r.file.open(CString(r.dir.file("bill.txt")));
        EXPECT_EQ(r.file.peekNxtSeg(s, 0), 1);
        EXPECT_EQ(s.sSegTag, "ISA");
    }
}

// The loop writes a segment no processing function touched as it was read
// when the reader says the raw segment is already its written form. That
// must hold exactly: the flag set means the writer's text is the raw text.
TEST(BillFile, RawIsTextOnlyWhenTheWriterWouldWriteIt) {
    vqtest::loadParams();
    auto check = [](const std::string& text, std::vector<bool> want) {
        SCOPED_TRACE(text);
        Reader r(text);
        r.file.assocCfgParam(&CConfigParam);
        std::vector<bool> got;
        Segment s;
        while (r.file.getNxtSeg(s, 0) > 0) {
            got.push_back(s.bRawIsText);
            if (s.bRawIsText) {
                EXPECT_EQ(writeSegment(s), CString(r.file.lastRaw())) << r.file.lastRaw();
            }
        }
        if (!want.empty()) {
            EXPECT_EQ(got, want);
        }
        return got.size();
    };
    std::string many = "X";
    for (int i = 1; i <= 31; ++i) many += "*" + std::to_string(i);
    std::string comps = "Y*";
    for (int i = 1; i <= 21; ++i) comps += (i > 1 ? ":" : "") + std::to_string(i);
    const struct { std::string text; bool raw; } shapes[] = {
        {"NM1*QC*1*DOE*JANE~", true},
        {"nm1*qc*1*doe~", true},  // upper-cased, as the writer writes it
        {"SV1*HC:99213:25*184.53*UN*1***1:2~", true},
        {"CLM*A**11:B:1~", true},
        {"REF*G1*TWO  WORDS~", true},
        {"SE~", true},
        {"N3*X\r\n*Y~", true},  // line breaks are not part of the segment
        {"NM1*QC*1*ABC**~", false},  // empty elements at the end go
        {"NM1*QC*~", false},
        {"NM1* QC*1~", false},  // blanks around a value go
        {"NM1*QC *1~", false},
        {"NM1*  *1~", false},
        {"HI*:BK:401~", false},  // a leading component separator moves the components
        {"HI*BK:401:~", false},  // so does an empty last component
        {"HI*BK :401~", false},
        {"HI*BK: 401~", false},
        {"*NM1*QC~", false},
        {many + "~", false},   // elements past the 30th are dropped
        {comps + "~", false},  // components past the 20th too
        {"ISA*00*          *00*          *ZZ*123456789012345*ZZ*123456789012346*061015*1705*^*00501*000010216*0*T*:~",
         false},
    };
    for (const auto& c : shapes) check(c.text, {c.raw});
    // A blank before a segment goes; at the start of the file it is skipped
    // with a byte-order mark, before any segment.
    check("LX*1~ NM1*QC~", {true, false});
    check("\xEF\xBB\xBF \r\n NM1*QC~", {true});
    // Over real files: every segment the flag is set on is written as read.
    int files = 0;
    std::size_t segments = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(VQ_SAMPLES_DIR)) {
        if (e.path().extension() != ".edi") continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        segments += check(text, {});
        ++files;
    }
    EXPECT_GT(files, 20);
    EXPECT_GT(segments, 500u);
}

// Segments of every length, with line breaks before, inside and after them,
// read across the reader's block edges: each raw segment is the text between
// terminators without its line breaks.
TEST(BillFile, RawSegmentsAcrossBlockEdgesAndLineBreaks) {
    std::string text;
    std::vector<std::string> want;
    unsigned seed = 12345;
    auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    const char* breaks[] = {"", "", "", "\r\n", "\n", "\r", "\r\n\r\n"};
    while (text.size() < 700000) {
        std::string raw = "S" + std::to_string(want.size()) + "*";
        std::string body(next(90), 'x');
        for (char& c : body) c = static_cast<char>('a' + next(26));
        raw += body + "~";
        std::string written;
        for (char c : raw) {
            if (c != '~' && next(40) == 0) written += breaks[next(7)];
            written += c;
        }
        text += breaks[next(7)] + written;
        std::string up = raw;
        for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        want.push_back(up);
    }
    Reader r(text);
    std::size_t n = 0;
    Segment s;
    while (r.file.getNxtSeg(s, 0) > 0) {
        ASSERT_LT(n, want.size());
        ASSERT_EQ(r.file.lastRaw(), want[n]) << "segment " << n;
        ++n;
    }
    EXPECT_EQ(n, want.size());
}

// A read that fails is an error, never the end of the file: a run must not
// take the segments read so far for the whole billing file.
TEST(BillFile, AFailedReadIsAnErrorNotTheEnd) {
    vqtest::TempDir dir;
    std::filesystem::create_directories(dir.file("bill.txt"));  // opens, but cannot be read
    CBillFile f;
    ASSERT_EQ(f.open(CString(dir.file("bill.txt"))), BILL_FILE_VALID);
    vqtest::LogCapture log;
    Segment s;
    EXPECT_EQ(f.getNxtSeg(s, 0), 0);
    EXPECT_NE(f.readError().find("failed before its end"), std::string::npos) << f.readError();
    EXPECT_EQ(f.peekNxtSeg(s, 0), 0);
}
