// The ERA conversion of 835 remittances: parts, names, claim counts, the
// BPR rewrite at a claim-limit cut, the rewrite rules and the ".proc" rename.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "engine/remit.h"
#include "engine/report.h"
#include "engine/state.h"
#include "platform/paths.h"
#include "support/engine_env.h"
#include "support/x12check.h"
#include "tables/strutil.h"
#include "tables/varsub.h"

namespace fs = std::filesystem;
using namespace vqtest;

namespace {

// A remittance-only segment-id table: the ids the conversion relies on, plus
// test tags for the ids whose segments an installation chooses (6 and 62).
const char* kRemitSegTable =
    "29,ISA,-,-,-,-,-,-,-\n17,GS,-,-,-,-,-,-,-\n71,ST,-,-,-,-,-,-,-\n70,SE,-,-,-,-,-,-,-\n"
    "16,GE,-,-,-,-,-,-,-\n28,IEA,-,-,-,-,-,-,-\n110,BPR,-,-,-,-,-,-,-\n126,N1,PE,-,-,-,-,-,-\n"
    "123,CLP,-,-,-,-,-,-,-\n84,NM1,QC,-,-,-,-,-,-\n63,REF,EA,-,-,-,-,-,-\n118,LQ,-,-,-,-,-,-,-\n"
    "119,SVC,-,-,-,-,-,-,-\n111,CAS,-,-,-,-,-,-,-\n144,MIA,-,-,-,-,-,-,-\n145,MOA,-,-,-,-,-,-,-\n"
    "130,DTM,-,-,-,-,-,-,-\n6,ZZD,-,-,-,-,-,-,-\n62,REF,6R,-,-,-,-,-,-\n99,DEFAULT,-,-,-,-,-,-,-\n";

// The ISA is a fixed-width segment, so the sender is padded with blanks to 15 characters; a longer
// one would be cut. Its control number 000000195 is the one interchange() repeats in the IEA.
std::string isa(const std::string& sender = "SENDER01") {
    std::string s = sender;
    s.resize(15, ' ');
    return "ISA*00*          *00*          *ZZ*" + s + "*ZZ*RECEIVER01     *140401*0820*^*00501*000000195*0*P*:~";
}
// One claim of five segments: CLP, NM1, SVC, DTM and CAS, with extra placed between NM1 and SVC.
// The segment counts expected in the split tests rest on this five. The paid amount stands in both
// CLP04 and the SVC, and k makes claim number C1, C2 and so on recognizable in a part.
std::string claim(int k, const std::string& paid = "10", const std::string& extra = "") {
    std::string n = std::to_string(k);
    return "CLP*C" + n + "*1*100*" + paid + "**12*ICN" + n + "~NM1*QC*1*LAST" + n + "*FIRST~" + extra +
           "SVC*HC:99213*100*" + paid + "~DTM*472*20140324~CAS*CO*45*10~";
}
// Five segments from BPR to LX. BPR02 holds the total that a cut rewrites, and the N1*PE name is
// the one that ends up in the part's file name.
std::string header(const std::string& total, const std::string& payee = "ACME CLINIC") {
    return "BPR*I*" + total + "*C*CHK************20140331~TRN*1*12345*1512345678~N1*PR*PAYER~N1*PE*" + payee +
           "*XX*1234567890~LX*1~";
}
// One transaction set with claims first..last, each paid paid.
std::string txn(const std::string& ctl, int first, int last, const std::string& total = "1500.00",
                const std::string& payee = "ACME CLINIC", const std::string& paid = "10") {
    // The total is passed on its own and need not match the claims; several tests make the two
    // differ on purpose.
    std::string s = "ST*835*" + ctl + "~" + header(total, payee);
    for (int k = first; k <= last; ++k) s += claim(k, paid);
    // SE01 is a fixed 99 and not a count, so a part whose SE shows the right number proves that
    // the conversion counted again.
    return s + "SE*99*" + ctl + "~";
}
// GE02 repeats GS06. GE01 stays 1 even when the body holds two transaction sets.
std::string group(const std::string& gs06, const std::string& body) {
    return "GS*HP*SENDER*RECEIVER*20140401*0820*" + gs06 + "*X*005010X221A1~" + body + "GE*1*" + gs06 + "~";
}
std::string interchange(const std::string& body, const std::string& sender = "SENDER01") {
    return isa(sender) + body + "IEA*1*000000195~";
}

// Gives the text before the first star of each segment, in order. A segment without a star comes
// back whole.
std::vector<std::string> tagsOf(const std::vector<std::string>& segs) {
    std::vector<std::string> t;
    for (const auto& s : segs) t.push_back(s.substr(0, s.find('*')));
    return t;
}
// The star is part of the comparison, so N1 counts N1*PE but not NM1*QC, and a longer tag with the
// same start is not mistaken for a shorter one.
int countTag(const std::vector<std::string>& segs, const std::string& tag) {
    return static_cast<int>(std::count_if(segs.begin(), segs.end(), [&](const std::string& s) {
        return s.compare(0, tag.size() + 1, tag + "*") == 0;
    }));
}
// Element n of a segment, where 0 is the tag. For BPR*I*900*C and n = 2 the position moves to 4,
// then 6, and the text up to the next star is 900. A segment with too few elements gives an empty
// string, and for the last element the length runs past the end, which substr cuts off.
std::string element(const std::string& seg, int n) {
    std::size_t p = 0;
    for (int i = 0; i < n; ++i) {
        p = seg.find('*', p);
        if (p == std::string::npos) return {};
        ++p;
    }
    return seg.substr(p, seg.find('*', p) - p);
}
// Same prefix rule as countTag, in input order. Many callers take [0] or [1] straight from the
// result, so they rely on the segment being there.
std::vector<std::string> withTag(const std::vector<std::string>& segs, const std::string& tag) {
    std::vector<std::string> out;
    for (const auto& s : segs)
        if (s.compare(0, tag.size() + 1, tag + "*") == 0) out.push_back(s);
    return out;
}

// One written part: its file name without folder, and its segments without their terminators.
struct Part {
    std::string name;
    std::vector<std::string> segs;
};

// Fixture with a data folder for the control tables and a dl folder where the remittance lies and
// its parts appear. Tests that run several cases empty dl between them, while the parts already
// read are kept aside for the check in TearDown.
class RemitTest : public ::testing::Test {
protected:
    TempDir dir;
    // Full path of the input. After a successful run it carries .proc at the end, unless such a
    // file was there already.
    std::string remit;

    // Both control files are written before the data folder is set and the parameters are loaded.
    // The claim limit starts at 2, and tests that need another call setTable again before run.
    void SetUp() override {
        setTable("002");
        dir.write("data/SegmentID.ctl", segmentIdFile("", "", kRemitSegTable));
        setDataFolder(CString(dir.file("data")));
        loadParams();
        // The settings are process-wide, so they are reset here as well as in TearDown; a test
        // that sets an exempt sender or hyphenated numbers does not affect the next.
        remitSettings() = RemitSettings();
        sSavedRemitOption = "NEW";
        crossover() = "N";
        // The hook reads crossover() at the time it is called, so a test changes the flag by
        // assignment and need not install the hook again.
        setRemitPracticeHooks({nullptr, [](const CString&) { return crossover(); }});
        fs::create_directories(dir.file("dl"));
        remit = dir.file("dl/remit.835");
    }
    void TearDown() override {
        setRemitPracticeHooks({nullptr, nullptr});
        remitSettings() = RemitSettings();
        // Every part any case wrote is one sound interchange.
        vqtest::x12check(seen, true);
    }
    // A folder apart from dir, because the tests delete the files in dl between cases and the
    // envelope check happens only in TearDown.
    TempDir keep;
    // Paths of the copies made by parts(), which is const and still has to add to them, hence
    // mutable. Calling parts() twice on the same files just adds second copies.
    mutable std::vector<std::string> seen;
    // Parameters set so far in this test; loadParams is given the full list each time.
    std::vector<ConfigParam::CfgRecord> extra;
    // Replaces an earlier record of the same tag and leaves other tags alone, so a loop can set
    // KEEPCHART anew for each case without stacking values.
    void param(const std::string& tag, const CString& value) {
        std::erase_if(extra, [&](const ConfigParam::CfgRecord& r) { return r.tag == tag; });
        extra.push_back({tag, value.str(), "c"});
        loadParams(extra);
    }
    // Static because the hook lambda captures no fixture; the value outlives a test, so SetUp sets
    // it to N.
    static CString& crossover() {
        static CString flag;
        return flag;
    }
    void setTable(const std::string& line1, const std::string& line2 = "") {
        dir.write("data/REMIT.835.ctl", "<START_ERR_HEADER>\n" + line1 + "\n" + (line2.empty() ? "" : line2 + "\n") +
                                            "<END_ERR_HEADER>\n");
    }
    // Writes the input anew each time, since a successful run has renamed the last one. A .proc
    // file left in dl would keep the input from being renamed, so loops clear the folder first.
    int run(const std::string& text, vq::AppServices* app = nullptr) {
        dir.write("dl/remit.835", text);
        return ProcessRemitFileToEra(app, CString(remit));
    }
    // The parts beside the remittance, by part number.
    std::vector<Part> parts() const {
        // Keyed by part number because a directory is listed in no fixed order, and so that part
        // 10 comes after part 2.
        std::map<int, Part> byNo;
        for (const auto& e : fs::directory_iterator(dir.file("dl"))) {
            std::string n = e.path().filename().string();
            if (n.size() < 16 || n.compare(0, 9, "remit.835") != 0 || n.compare(n.size() - 4, 4, ".era") != 0)
                continue;
            // stoi stops at the first character that is not a digit, so remit.8351ACME CLINIC.era
            // gives 1. This needs payee names that do not start with a digit.
            int no = std::stoi(n.substr(9));
            std::string text = readFile(e.path().string());
            byNo[no] = Part{n, segments(text)};
            // The running count of copies serves as the file name, so parts of the same number
            // from different cases do not overwrite each other.
            seen.push_back(keep.write(std::to_string(seen.size()) + ".era", text));
        }
        // The vector closes gaps: when part numbers skip, index 1 may hold part 3, and the number
        // has to be read from the name.
        std::vector<Part> out;
        for (auto& [no, p] : byNo) out.push_back(p);
        return out;
    }
    // Joins the parts for tests of single segments where the part boundary does not matter.
    // Envelope and header segments appear once for each part that repeats them.
    std::vector<std::string> allSegs() const {
        std::vector<std::string> all;
        for (const Part& p : parts()) all.insert(all.end(), p.segs.begin(), p.segs.end());
        return all;
    }
};

// --------------------------------------------------------------- the public samples

std::vector<std::string> sampleFiles() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(std::string(VQ_SAMPLES_DIR) + "/X221A1")) out.push_back(e.path());
    // Sorted so that cases run in the same order on every machine.
    std::sort(out.begin(), out.end());
    return out;
}

// Text between the first N1*PE* and the next star or terminator, for example ACME CLINIC from
// N1*PE*ACME CLINIC*XX. It is used unchanged in expected file names, so it fits payees that need
// no replaced characters.
std::string payeeOf(const std::string& text) {
    std::size_t p = text.find("N1*PE*");
    return p == std::string::npos ? std::string() : text.substr(p + 6, text.find_first_of("*~", p + 6) - p - 6);
}

TEST_F(RemitTest, SamplesBecomeOnePartEachAndAreRenamed) {
    auto files = sampleFiles();
    // Guards against a missing or partly filled sample folder, where the loop would pass with
    // little or nothing tested.
    ASSERT_EQ(files.size(), 7u);
    for (const auto& f : files) {
        SCOPED_TRACE(f);
        // Removes the parts and the .proc file of the sample before; either would change what this
        // run does or what parts() finds.
        for (const auto& e : fs::directory_iterator(dir.file("dl"))) fs::remove(e.path());
        setTable("200");
        std::string text = readFile(f);
        ASSERT_EQ(run(text), 0);
        EXPECT_FALSE(exists(remit));
        EXPECT_EQ(readFile(remit + ".proc"), text);  // the input itself is untouched
        auto ps = parts();
        ASSERT_EQ(ps.size(), 1u);
        // Input name, then part number 1, then the payee, then .era, with no separator between
        // them.
        EXPECT_EQ(ps[0].name, "remit.8351" + payeeOf(text) + ".era");
        auto in = segments(text);
        EXPECT_EQ(countTag(ps[0].segs, "CLP"), countTag(in, "CLP"));
        EXPECT_EQ(tagsOf(ps[0].segs).front(), "ISA");
        EXPECT_EQ(tagsOf(ps[0].segs).back(), "IEA");
        EXPECT_EQ(countTag(ps[0].segs, "SVC"), countTag(in, "SVC"));
    }
}

// Checks a split remittance: every claim in exactly one part, each part's
// BPR02 the exact sum of its claims' CLP04 (the last part carries the
// remainder), and the parts' BPR02 adding up to the input's.
void expectExactSplit(const std::vector<std::string>& in, const std::vector<Part>& ps, int limit) {
    // The total comes from the first BPR, so the remittance passed in is treated as one with a
    // single payment.
    vq::Money input = CStringToMoney(CString(element(withTag(in, "BPR")[0], 2)));
    vq::Money allClaims, parts, beforeLast;
    for (const auto& c : withTag(in, "CLP")) allClaims += CStringToMoney(CString(element(c, 4)));
    int claims = 0;
    for (std::size_t i = 0; i < ps.size(); ++i) {
        SCOPED_TRACE(ps[i].name);
        const int n = countTag(ps[i].segs, "CLP");
        claims += n;
        if (i + 1 < ps.size()) {
            // A cut comes when one more claim would follow limit + 1 claims, so a limit of 2 gives
            // parts of three. The last part just holds what is left and is not tested for size.
            EXPECT_EQ(n, limit + 1);
        }
        std::string amount = element(withTag(ps[i].segs, "BPR")[0], 2);
        vq::Money sum;
        for (const auto& c : withTag(ps[i].segs, "CLP")) sum += CStringToMoney(CString(element(c, 4)));
        vq::Money bpr = CStringToMoney(CString(amount));
        if (i + 1 < ps.size()) {
            EXPECT_EQ(bpr, sum) << amount;
            beforeLast += bpr;
        } else {
            // The last part takes what the earlier ones left of the input total. For 900 with
            // parts of 300.25 and 299.75 that is 300.
            EXPECT_EQ(bpr, input - beforeLast) << amount;
            // A remittance can pay something other than the sum of its claims. The difference
            // lands in the last part, so its BPR equals its own claims only when the two totals
            // agree.
            if (input == allClaims) {
                EXPECT_EQ(bpr, sum) << amount;
            }
        }
        // A rewritten amount is an X12 decimal: no trailing zeros after the
        // point.
        if (ps.size() > 1 && amount.find('.') != std::string::npos) {
            EXPECT_NE(amount.back(), '0') << amount;
        }
        parts += bpr;
    }
    EXPECT_EQ(claims, countTag(in, "CLP"));
    EXPECT_EQ(parts, input);
}

TEST_F(RemitTest, SampleSplitsAtOneTwoAndThreeClaimsKeepEveryCent) {
    for (const auto& f : sampleFiles()) {
        std::string text = readFile(f);
        auto in = segments(text);
        for (int limit : {1, 2, 3}) {
            SCOPED_TRACE(f + ", limit " + std::to_string(limit));
            for (const auto& e : fs::directory_iterator(dir.file("dl"))) fs::remove(e.path());
            // The zeros in front make the line three characters long; a shorter one would be
            // skipped and the limit would fall back to 200.
            setTable("00" + std::to_string(limit));
            ASSERT_EQ(run(text), 0);
            auto ps = parts();
            ASSERT_FALSE(ps.empty());
            expectExactSplit(in, ps, limit);
        }
    }
}

TEST_F(RemitTest, SplitOfClaimsWithCentsGivesExactPartTotals) {
    // Nine claims of 900 in all; parts of three claims sum to 300.25,
    // 299.75 and 300.
    const char* paid[] = {"100.10", "100.05", "100.10", "99.90", "99.95", "99.90", "100", "100", "100"};
    std::string body = "ST*835*0001~" + header("900");
    for (int k = 0; k < 9; ++k) body += claim(k + 1, paid[k]);
    std::string text = interchange(group("77", body + "SE*99*0001~"));
    // A limit of 2 puts three claims in a part, so nine claims make three parts.
    setTable("002");
    ASSERT_EQ(run(text), 0);
    auto ps = parts();
    ASSERT_EQ(ps.size(), 3u);
    std::vector<std::string> amounts;
    for (const Part& p : ps) amounts.push_back(element(withTag(p.segs, "BPR")[0], 2));
    // Cents are kept where there are any, and the last amount is written as 300 and not 300.00.
    EXPECT_EQ(amounts, (std::vector<std::string>{"300.25", "299.75", "300"}));
    expectExactSplit(segments(text), ps, 2);
}

TEST_F(RemitTest, TwoSampleTransactionSetsInOneGroupGiveTwoNamedParts) {
    // Cuts out one transaction set, from its ST up to and including the terminator before GE.
    auto body = [](const std::string& t) {
        std::size_t a = t.find("ST*"), b = t.find("~GE*");
        return t.substr(a, b - a + 1);
    };
    std::string one = readFile(std::string(VQ_SAMPLES_DIR) + "/X221A1/era-sample.edi");
    std::string two = readFile(std::string(VQ_SAMPLES_DIR) + "/X221A1/secondary-payments.edi");
    // The first sample's ISA and GS, both transaction sets, then the first sample's GE and IEA.
    // The limit of 2 from SetUp is not reached by one claim and two claims, so the split comes
    // from the second ST alone.
    std::string text = one.substr(0, one.find("ST*")) + body(one) + body(two) + one.substr(one.find("GE*"));
    ASSERT_EQ(run(text), 0);
    auto ps = parts();
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_EQ(ps[0].name, "remit.8351" + payeeOf(one) + ".era");
    EXPECT_EQ(ps[1].name, "remit.8352" + payeeOf(two) + ".era");
    EXPECT_EQ(countTag(ps[0].segs, "CLP"), 1);
    EXPECT_EQ(countTag(ps[1].segs, "CLP"), 2);
    // The second part has to open with the envelope headers again, though the input has them once.
    EXPECT_EQ(tagsOf(ps[1].segs)[0], "ISA");
    EXPECT_EQ(tagsOf(ps[1].segs)[1], "GS");
}

// --------------------------------------------------------------- parts and limits

TEST_F(RemitTest, ClaimLimitCutsPartsOfLimitPlusOneClaims) {
    setTable("002");
    ASSERT_EQ(run(interchange(group("77", txn("0001", 1, 7)))), 0);
    auto ps = parts();
    ASSERT_EQ(ps.size(), 3u);
    EXPECT_EQ(ps[0].name, "remit.8351ACME CLINIC.era");
    EXPECT_EQ(ps[2].name, "remit.8353ACME CLINIC.era");
    std::vector<int> counts;
    for (const Part& p : ps) counts.push_back(countTag(p.segs, "CLP"));
    // Seven claims at a limit of 2: three, three and the one left over.
    EXPECT_EQ(counts, (std::vector<int>{3, 3, 1}));
    for (int i : {0, 1}) {
        auto& s = ps[static_cast<std::size_t>(i)].segs;
        ASSERT_GE(s.size(), 3u);
        // ST, BPR, the four header segments, three claims of five, SE.
        EXPECT_EQ(s[s.size() - 3], "SE*22*0001");
        EXPECT_EQ(s[s.size() - 2], "GE*1*77");
        EXPECT_EQ(s[s.size() - 1], "IEA*1*000000195");
    }
    // Parts after the first start with a copy of the envelope and the whole header up to LX,
    // followed directly by their first claim.
    for (int i : {1, 2}) {
        auto tags = tagsOf(ps[static_cast<std::size_t>(i)].segs);
        EXPECT_EQ(std::vector<std::string>(tags.begin(), tags.begin() + 9),
                  (std::vector<std::string>{"ISA", "GS", "ST", "BPR", "TRN", "N1", "N1", "LX", "CLP"}));
    }
    EXPECT_EQ(ps[2].segs.back(), "IEA*1*000000195");
    // Twelve is ST, five header segments, five of the claim and the SE itself; the input said 99.
    EXPECT_EQ(ps[2].segs[ps[2].segs.size() - 3], "SE*12*0001");  // the input's SE counts what the part holds
}

TEST_F(RemitTest, CutFallsBetweenClaimsAndTheNextPartHasItsClaimsLxLoop) {
    // Each claim in an LX loop of its own, and a header of more segments
    // than twenty: the part ends with its last claim, and the next part
    // repeats the whole header and then the LX of the claim it starts with.
    std::string hdr = "BPR*I*40*C*CHK************20140331~TRN*1*12345*1512345678~";
    for (int k = 0; k < 22; ++k) hdr += "REF*EV*R" + std::to_string(k) + "~";
    hdr += "N1*PR*PAYER~N1*PE*ACME CLINIC*XX*1234567890~";
    std::string body = "ST*835*0001~" + hdr;
    // LX and TS3 stand before their claim, so when the cut before claim 3 is decided these two
    // have already been read and must move to the next part with it.
    for (int k = 1; k <= 4; ++k) body += "LX*" + std::to_string(k) + "~TS3*1234567*11*20141231*1*100~" + claim(k);
    setTable("001");
    ASSERT_EQ(run(interchange(group("77", body + "SE*99*0001~"))), 0);
    auto ps = parts();
    ASSERT_EQ(ps.size(), 2u);
    auto tags0 = tagsOf(ps[0].segs);
    EXPECT_EQ(tags0[tags0.size() - 4], "CAS");  // the last claim's last segment, then SE, GE, IEA
    // LX*3 must not be left at the end of the first part, which would show as a third LX.
    EXPECT_EQ(countTag(ps[0].segs, "LX"), 2);
    auto& s1 = ps[1].segs;
    EXPECT_EQ(countTag(s1, "REF"), 22);
    EXPECT_EQ(withTag(s1, "LX"), (std::vector<std::string>{"LX*3", "LX*4"}));
    auto lx = std::find(s1.begin(), s1.end(), "LX*3");
    ASSERT_NE(lx, s1.end());
    EXPECT_EQ(*(lx + 1), "TS3*1234567*11*20141231*1*100");
    EXPECT_EQ((lx + 2)->substr(0, 7), "CLP*C3*");
    // Two claims of 10 give 20 for the first part, and 40 less 20 leaves 20 for the second.
    EXPECT_EQ(element(withTag(ps[0].segs, "BPR")[0], 2), "20");
    EXPECT_EQ(element(withTag(s1, "BPR")[0], 2), "20");
}

TEST_F(RemitTest, TrailersCarryTheControlNumbersOfTheHeadersWritten) {
    // Trailers of other numbers than their headers, and an ST02 of ten
    // digits: every part's SE02, GE02 and IEA02 are those of its ST, GS and
    // ISA as written.
    std::string body = "ST*835*9999999996~" + header("20");
    for (int k = 1; k <= 2; ++k) body += claim(k);
    std::string text = isa() + "GS*HP*SENDER*RECEIVER*20140401*0820*278*X*005010X221A1~" + body +
                       "SE*99*4444~GE*1*99999~IEA*1*000000999~";
    // The rule has to hold under both a high and a low limit. The ten-digit ST02 is larger than a
    // 32-bit integer can hold, so it has to come through with its digits intact.
    for (const char* limit : {"200", "001"}) {
        SCOPED_TRACE(limit);
        for (const auto& e : fs::directory_iterator(dir.file("dl"))) fs::remove(e.path());
        setTable(limit);
        ASSERT_EQ(run(text), 0);
        for (const Part& p : parts()) {
            EXPECT_EQ(element(withTag(p.segs, "SE")[0], 2), "9999999996") << p.name;
            EXPECT_EQ(element(withTag(p.segs, "GE")[0], 2), "278") << p.name;
            EXPECT_EQ(element(withTag(p.segs, "IEA")[0], 2), "000000195") << p.name;
        }
    }
}

TEST_F(RemitTest, CutRewritesBprToTheExactPartSum) {
    struct Case { std::string total, paid, first, second; };
    const Case cases[] = {
        // 3 x 104.1666: the exact sum, never rounded to cents, so the
        // parts still add up to the remittance.
        {"1500.00", "104.1666", "312.4998", "1187.5002"},
        {"1500", "104.1666", "312.4998", "1187.5002"},  // wider than the input's text
        {"90.0", "10", "30", "60"},
        {"5", "1000.01", "3000.03", "-2995.03"},     // more than the remittance pays
    };
    // Five claims at a limit of 2 split into three and two. The first amount is three times the
    // paid value and the second is the total less that: 90 - 30 = 60, and 5 - 3000.03 = -2995.03,
    // so a negative remainder is kept as it is.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        for (const auto& e : fs::directory_iterator(dir.file("dl"))) fs::remove(e.path());
        setTable("002");
        ASSERT_EQ(run(interchange(group("77", txn("0001", 1, 5, c.total, "ACME CLINIC", c.paid)))), 0);
        auto ps = parts();
        ASSERT_EQ(ps.size(), 2u);
        EXPECT_EQ(element(withTag(ps[0].segs, "BPR")[0], 2), c.first);
        EXPECT_EQ(element(withTag(ps[1].segs, "BPR")[0], 2), c.second);
        // The rest of the BPR is untouched by the rewrite, and the segments
        // after it follow whole.
        EXPECT_EQ(withTag(ps[0].segs, "BPR")[0], "BPR*I*" + c.first + "*C*CHK************20140331");
        EXPECT_EQ(tagsOf(ps[0].segs)[4], "TRN");
    }
}

// Six claims of 100 in parts of two. A second cut that changed the first part's BPR, or subtracted
// the wrong amount, would break one of the three values of 200.
TEST_F(RemitTest, SecondCutFindsTheBprOfItsOwnPart) {
    setTable("001");
    ASSERT_EQ(run(interchange(group("77", txn("0001", 1, 6, "600.00", "ACME CLINIC", "100")))), 0);
    auto ps = parts();
    ASSERT_EQ(ps.size(), 3u);
    for (const Part& p : ps) EXPECT_EQ(element(withTag(p.segs, "BPR")[0], 2), "200") << p.name;
}

TEST_F(RemitTest, ClaimLimitFromTheControlTable) {
    struct Case { std::string line; int limit; };
    // Lines of fewer than three characters are comments to the section
    // reader, so a short limit is written with leading zeros.
    const Case cases[] = {{"ABC", 200}, {"000", 200}, {"-5", 200}, {"", 200}, {"12.7", 12}, {"003", 3}, {"3", 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        for (const auto& e : fs::directory_iterator(dir.file("dl"))) fs::remove(e.path());
        setTable(c.line);
        // Two claims more than the limit make a full first part of limit + 1 claims and a second
        // part with one.
        ASSERT_EQ(run(interchange(group("77", txn("0001", 1, c.limit + 2)))), 0);
        auto ps = parts();
        ASSERT_EQ(ps.size(), 2u);
        EXPECT_EQ(countTag(ps[0].segs, "CLP"), c.limit + 1);
    }
    // No ERR_HEADER section at all.
    for (const auto& e : fs::directory_iterator(dir.file("dl"))) fs::remove(e.path());
    dir.write("data/REMIT.835.ctl", "// nothing\n");
    // The same sum for the default: 202 claims give 201 in the first part.
    ASSERT_EQ(run(interchange(group("77", txn("0001", 1, 202)))), 0);
    EXPECT_EQ(countTag(parts()[0].segs, "CLP"), 201);
}

TEST_F(RemitTest, TransactionSetsOfOneGroupGoToTheirOwnPartsUnlessSenderIsExempt) {
    std::string text = interchange(group("77", txn("0001", 1, 2) + txn("0002", 3, 4)));
    setTable("200");
    ASSERT_EQ(run(text), 0);
    auto ps = parts();
    ASSERT_EQ(ps.size(), 2u);
    // The whole tag list shows that nothing of the second set slipped in before the trailers and
    // that the first set was closed once.
    EXPECT_EQ(tagsOf(ps[0].segs),
              (std::vector<std::string>{"ISA", "GS", "ST", "BPR", "TRN", "N1", "N1", "LX", "CLP", "NM1", "SVC", "DTM",
                                        "CAS", "CLP", "NM1", "SVC", "DTM", "CAS", "SE", "GE", "IEA"}));
    EXPECT_EQ(ps[0].segs[ps[0].segs.size() - 2], "GE*1*77");
    EXPECT_EQ(ps[1].segs.back(), "IEA*1*000000195");
    EXPECT_EQ(countTag(ps[1].segs, "ST"), 1);
    EXPECT_EQ(element(withTag(ps[1].segs, "ST")[0], 2), "0002");

    // The exempt sender keeps both in one part, and its SE counts towards
    // the claim limit: with 2 the part is cut before the second set's claim.
    for (const auto& e : fs::directory_iterator(dir.file("dl"))) fs::remove(e.path());
    remitSettings().exemptSender = "EXEMPT001";
    setTable("200");
    ASSERT_EQ(run(interchange(group("77", txn("0001", 1, 2) + txn("0002", 3, 4)), "EXEMPT001")), 0);
    ASSERT_EQ(parts().size(), 1u);
    EXPECT_EQ(countTag(parts()[0].segs, "ST"), 2);

    for (const auto& e : fs::directory_iterator(dir.file("dl"))) fs::remove(e.path());
    setTable("002");
    ASSERT_EQ(run(interchange(group("77", txn("0001", 1, 2) + txn("0002", 3, 4)), "EXEMPT001")), 0);
    ps = parts();
    ASSERT_EQ(ps.size(), 2u);
    // Two claims and the SE count as three, the same as three claims would, so the second set
    // starts a new part with C3.
    EXPECT_EQ(countTag(ps[0].segs, "CLP"), 2);
    EXPECT_EQ(element(withTag(ps[1].segs, "CLP")[0], 1), "C3");
}

// Two transaction sets in one group are split, but a new group alone does not start a new part.
TEST_F(RemitTest, GroupsOfOneSetStayInOnePartAndPartNumbersSkip) {
    setTable("200");
    ASSERT_EQ(run(interchange(group("77", txn("0001", 1, 1)) + group("78", txn("0002", 2, 2)))), 0);
    ASSERT_EQ(parts().size(), 1u);
    EXPECT_EQ(countTag(parts()[0].segs, "GS"), 2);

    for (const auto& e : fs::directory_iterator(dir.file("dl"))) fs::remove(e.path());
    setTable("001");
    ASSERT_EQ(run(interchange(group("77", txn("0001", 1, 1)) + group("78", txn("0002", 2, 3)))), 0);
    // The first group's SE counted towards the limit and raised the number.
    auto ps = parts();
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_EQ(countTag(ps[1].segs, "CLP"), 2);
    // Number 2 is passed over and no file carries it, so readers of the parts must not expect the
    // numbers to run without gaps.
    EXPECT_EQ(ps[1].name, "remit.8353ACME CLINIC.era");
}

TEST_F(RemitTest, PayeeNameIsMadeSafeForTheFileName) {
    setTable("200");
    ASSERT_EQ(run(interchange(group("77", txn("0001", 1, 1, "10", "A/B..C")))), 0);
    auto ps = parts();
    ASSERT_EQ(ps.size(), 1u);
    // The slash becomes an underscore, and of two dots in a row the second does, which gives
    // A_B._C.
    EXPECT_EQ(ps[0].name, "remit.8351A_B._C.era");
    EXPECT_EQ(sSaveProvName, "A/B..C");  // the payee itself is kept as read
    // The letter in front stands for the text that precedes the payee in a real file name, so the
    // cleaned part is judged as it is used. The hex escape in the last name ends at y, which is no
    // hex digit.
    for (const char* bad : {"a/b", "a\\b", "..", "x\x01y"})
        EXPECT_TRUE(vq::isSafeFileName("n" + remitSafeNamePart(bad))) << bad;
}

TEST_F(RemitTest, StatusShowsTheClaimCount) {
    // Keeps just the latest message, so the test sees the final count and not the steps before it.
    struct Fake : vq::NullAppServices {
        std::string last;
        void SetStatusMessage(const std::string& t) override { last = t; }
    } app;
    setTable("200");
    ASSERT_EQ(run(interchange(group("77", txn("0001", 1, 4))), &app), 0);
    EXPECT_EQ(app.last, "Total Number of Remitted Claims Processed: 4");
}

// --------------------------------------------------------------- failures

TEST_F(RemitTest, FailuresWriteNothingAndKeepTheName) {
    // dropTable belongs to the last case and must stay there: the control table is not written
    // again inside the loop.
    struct Case { const char* what; std::string text; bool dropTable; };
    const Case cases[] = {
        {"empty", "", false},
        {"not an ISA", "GS*HP*A*B*20140401*0820*1*X*005010X221A1~", false},
        {"no ST", isa() + "GS*HP*A*B*20140401*0820*1*X*005010X221A1~GE*0*1~IEA*1*000000195~", false},
        {"no table", interchange(group("77", txn("0001", 1, 1))), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(dir.file("dl"))) fs::remove(e.path());
        if (c.dropTable) fs::remove(dir.file("data/REMIT.835.ctl"));
        EXPECT_EQ(run(c.text), -1);
        // On failure the input stays under its own name with no .proc beside it, so the conversion
        // can be tried again, and the global flag must be down for the next run.
        EXPECT_TRUE(exists(remit));
        EXPECT_FALSE(exists(remit + ".proc"));
        EXPECT_TRUE(parts().empty());
        EXPECT_FALSE(bProcessingRemit);
    }
    EXPECT_EQ(ProcessRemitFileToEra(nullptr, CString(dir.file("dl/missing.835"))), -1);
}

// A name already taken is no failure of the conversion: it returns 0 and leaves the input where it
// was, with a log line as the sign.
TEST_F(RemitTest, ExistingProcFileIsNeverReplaced) {
    dir.write("dl/remit.835.proc", "older");
    LogCapture log;
    ASSERT_EQ(run(interchange(group("77", txn("0001", 1, 1)))), 0);
    EXPECT_EQ(readFile(remit + ".proc"), "older");
    EXPECT_TRUE(exists(remit));
    ASSERT_FALSE(log.lines.empty());
    EXPECT_NE(log.lines.back().find("that file exists"), std::string::npos);
}

TEST_F(RemitTest, BrokenRemittanceIsRefusedWithoutAnyPart) {
    setTable("200");
    // Seventeen segments: ST, five of the header, ten of two claims and SE. After ISA and GS the
    // ST is segment 3, and with the SE taken off the GE becomes segment 19, the numbers the
    // messages below expect.
    const std::string body = txn("0001", 1, 2);
    const std::string gs = "GS*HP*SENDER*RECEIVER*20140401*0820*77*X*005010X221A1~";
    const struct { const char* what; std::string text; const char* message; } cases[] = {
        {"cut short after a claim", isa() + gs + "ST*835*0001~" + header("10") + claim(1),
         "ends without the SE trailer of the transaction set opened at segment 3."},
        {"SE missing", isa() + gs + body.substr(0, body.rfind("SE*")) + "GE*1*77~IEA*1*000000195~",
         "segment 19, \"GE*1*77~\": an envelope segment inside the transaction set opened at segment 3 ("},
        {"GE and IEA missing", isa() + gs + body, "ends without the GE trailer of the functional group"},
        {"a segment after IEA", interchange(group("77", body)) + "CLP*X~", "a segment after the interchange trailer IEA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(dir.file("dl"))) fs::remove(e.path());
        EXPECT_EQ(run(c.text), -1);
        // The messages are searched for and not compared whole, since some of the expected texts
        // are just a piece of the full message. Find gives -1 when the text is absent.
        EXPECT_NE(remitFailure().Find(c.message), -1) << remitFailure();
        EXPECT_TRUE(parts().empty());
        EXPECT_EQ(readFile(remit), c.text);  // not renamed, not changed
        EXPECT_FALSE(exists(remit + ".proc"));
        EXPECT_FALSE(bProcessingRemit);
    }
}

TEST_F(RemitTest, PartsThatCannotBeCreatedStopTheConversion) {
    // A payee name too long for a file name makes the part impossible to
    // create, whoever runs the test.
    std::string longName(300, 'P');
    {
        LogCapture log;
        EXPECT_EQ(run(interchange(group("77", txn("0001", 1, 1, "10", longName)))), -1);
        ASSERT_FALSE(log.lines.empty());
        // The log names the remittance, not the part that could not be created.
        EXPECT_EQ(log.lines.back(), "couldn't open " + remit);
        EXPECT_TRUE(exists(remit));
    }
    // A later part: the parts before it stay, the remittance keeps its name.
    for (const auto& e : fs::directory_iterator(dir.file("dl"))) fs::remove(e.path());
    // The first transaction set makes a valid part 1, and the second one's payee makes part 2
    // impossible. A run that ends with -1 can therefore leave finished parts behind.
    EXPECT_EQ(run(interchange(group("77", txn("0001", 1, 1) + txn("0002", 2, 2, "10", longName)))), -1);
    EXPECT_EQ(parts().size(), 1u);
    EXPECT_TRUE(exists(remit));
    EXPECT_FALSE(exists(remit + ".proc"));
    EXPECT_FALSE(bProcessingRemit);
}

// --------------------------------------------------------------- rewrite rules

TEST_F(RemitTest, ClaimNumberBlanksBecomeUnderscoresOrHyphens) {
    param("REMITCHARTREPLACE", "YES");
    // The list holds claim numbers as they arrive, with their blanks. A number found in it gets
    // hyphens, another gets underscores.
    remitSettings().hyphenBillNumbers = {"XY 9 8"};
    std::string body = "ST*835*0001~" + header("10") + "CLP*AB 12 3*1*100*10~CLP*XY 9 8*1*100*0~SE*9*0001~";
    ASSERT_EQ(run(interchange(group("77", body))), 0);
    auto clps = withTag(allSegs(), "CLP");
    ASSERT_EQ(clps.size(), 2u);
    EXPECT_EQ(element(clps[0], 1), "AB_12_3");
    EXPECT_EQ(element(clps[1], 1), "XY-9-8");
}

TEST_F(RemitTest, OldOptionRebuildsBillNumbers) {
    sSavedRemitOption = "OLD";
    std::string body = "ST*835*0001~" + header("10") +
                       "CLP*000123-1*4*100*10~REF*EA*55-XY99~REF*6R*ANY~SE*9*0001~";
    ASSERT_EQ(run(interchange(group("77", body))), 0);
    auto segs = allSegs();
    // The old option turns status 4 into 1 here.
    EXPECT_EQ(element(withTag(segs, "CLP")[0], 2), "1");
    // Index 1 because REF*EA comes first. Its value ANY is replaced by the rebuilt number, where
    // 000123 has lost its leading zeros.
    EXPECT_EQ(withTag(segs, "REF")[1], "REF*6R*123-0001");
    EXPECT_EQ(sBillNo, "123");
    EXPECT_EQ(getVarValue("<REFEASAVE>"), "123-0001");
    // The procedure code is taken from the end of the EA reference 55-XY99.
    EXPECT_EQ(getVarValue("<REMITCPT>"), "99");
}

// A case lists what goes in and the three values that must come out. For 4711-S-97110 the claim
// number is cut to 4711, status 1 becomes 2, and the SVC code 97530 is replaced by 97110. In the
// name cases O'NEILL loses its apostrophe, is cut to five letters and gets 0000 after it.
TEST_F(RemitTest, CodeInClaimNumberPayerRules) {
    struct Case { const char* what; std::string clp01, line2, lq, name, keepChart; std::string wantClp01, wantStatus, wantSvc; };
    const Case cases[] = {
        {"S form", "4711-S-97110", "", "", "DOE", "", "4711", "2", "97110"},
        {"P form, second", "4711-P-97110", "SECOND", "", "DOE", "", "4711", "1", "97530"},
        {"P form with N4", "4711-P-97110", "", "N4", "DOE", "", "4711", "2", "97110"},
        {"other dash, name", "4711-PX", "", "", "O'NEILL", "", "ONEIL0000", "1", "97530"},
        {"other dash, empty name", "4711-PX", "", "", "", "", "0000", "1", "97530"},
        {"other dash, keep chart", "4711-PX", "", "", "O'NEILL", "YES", "4711-PX", "1", "97530"},
        // Without a code in the claim number the procedure code takes the empty
        // reference, as the rule says.
        {"no dash, N4", "4711", "", "N4", "DOE", "", "4711", "2", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(dir.file("dl"))) fs::remove(e.path());
        setTable("200", c.line2);
        // Set in each case, empty ones included, so the YES of one case does not stay in force for
        // the next.
        param("KEEPCHART", CString(c.keepChart));
        // An empty name or LQ leaves the whole segment out, which tests the rule with nothing read
        // and not with an empty element.
        std::string claimText = "CLP*" + c.clp01 + "*1*100*10~" +
                                (c.name.empty() ? std::string() : "NM1*QC*1*" + c.name + "*JO~") +
                                (c.lq.empty() ? std::string() : "LQ*HE*" + c.lq + "~") + "SVC*HC:97530*100*10~";
        std::string body = "ST*835*0001~" + header("10") + claimText + "SE*9*0001~";
        ASSERT_EQ(run(interchange(group("77", body), "EMEDNYBAT")), 0);
        auto segs = allSegs();
        std::string clp = withTag(segs, "CLP")[0];
        EXPECT_EQ(element(clp, 1), c.wantClp01);
        EXPECT_EQ(element(clp, 2), c.wantStatus);
        EXPECT_EQ(element(withTag(segs, "SVC")[0], 1), "HC:" + c.wantSvc);
    }
}

// With Y, status 19 becomes 1 and MA07 is removed whatever the status; with N, 22 becomes 19 and
// MA07 stays. The exempt sender is given the pairs that would otherwise change, and keeps both
// values.
TEST_F(RemitTest, CrossoverRulesUnlessExempt) {
    struct Case { std::string flag, sender, status, want; bool ma07Kept; };
    const Case cases[] = {
        {"Y", "SENDER01", "19", "1", false}, {"N", "SENDER01", "22", "19", true},
        {"Y", "SENDER01", "22", "22", false}, {"N", "SENDER01", "19", "19", true},
        {"Y", "EXEMPT001", "19", "19", true}, {"N", "EXEMPT001", "22", "22", true},
    };
    remitSettings().exemptSender = "EXEMPT001";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag + c.sender + c.status);
        for (const auto& e : fs::directory_iterator(dir.file("dl"))) fs::remove(e.path());
        crossover() = CString(c.flag);
        std::string body = "ST*835*0001~" + header("10") + "CLP*1*" + c.status + "*100*10~MOA***MA07*N4~SE*9*0001~";
        ASSERT_EQ(run(interchange(group("77", body), c.sender)), 0);
        auto segs = allSegs();
        EXPECT_EQ(element(withTag(segs, "CLP")[0], 2), c.want);
        // The MA07 element is emptied and its star kept, so N4 stays in the same position of the
        // MOA.
        EXPECT_EQ(withTag(segs, "MOA")[0], c.ma07Kept ? "MOA***MA07*N4" : "MOA****N4");
    }
}

TEST_F(RemitTest, DroppedSegmentsNeverReachAPart) {
    // This parameter drops the CAS*CO segments, while ZZD is dropped through its id in the segment
    // table. The second claim after ZZD shows that the reading goes on normally.
    param("KEEPCASCO", "NO");
    std::string body = "ST*835*0001~" + header("10") + claim(1) + "ZZD*ANY~" + claim(2) + "SE*9*0001~";
    ASSERT_EQ(run(interchange(group("77", body))), 0);
    auto segs = allSegs();
    EXPECT_EQ(countTag(segs, "CAS"), 0);
    EXPECT_EQ(countTag(segs, "ZZD"), 0);
    EXPECT_EQ(countTag(segs, "CLP"), 2);
    // The value 45 comes from a CAS that was not written, so segments are recorded before they are
    // dropped.
    EXPECT_EQ(getVarValue("<CASSAVE2>"), "45");  // still recorded
}

TEST_F(RemitTest, ClaimValuesDoNotLeakIntoTheNextClaim) {
    // The first claim fills name, reference and LQ, the second gives none of them, and the third
    // gives just a name. Whatever is found at the end besides ROE would have come from an earlier
    // claim.
    std::string body = "ST*835*0001~" + header("10") + "CLP*1*1*100*10~NM1*QC*1*DOE~REF*EA*12-34~LQ*HE*N4~" +
                       "CLP*2*1*100*10~SVC*HC:1*1*1~CLP*3*1*1*1~NM1*QC*1*ROE~SE*9*0001~";
    dir.write("dl/remit.835", interchange(group("77", body)));
    // The values gathered for each claim, seen through the rules' claim
    // variables and the globals at the end.
    ASSERT_EQ(ProcessRemitFileToEra(nullptr, CString(remit)), 0);
    EXPECT_EQ(sSavedNM1QCLastName, "ROE");
    EXPECT_EQ(sSavedRefEA, "");
    EXPECT_EQ(sSavedRefEAPart2, "");
    EXPECT_EQ(sSavedRefLQ, "");
    // Unlike the globals above, this rule variable keeps the first claim's value, as no later
    // claim has an EA reference to replace it.
    EXPECT_EQ(getVarValue("<REFEASAVE>"), "12-34-0001");
    EXPECT_EQ(getVarValue("<CLPPAIDSAVE>"), "1");
}

TEST_F(RemitTest, McdcClearsClaimVariablesAndUsesReferenceAsBillNumber) {
    param("INSTYPE", "MCDC");
    std::string body = "ST*835*0001~" + header("10") + "CLP*1*1*100*10~REF*EA*777~REF*6R*X~DTM*472*20140324~SE*9*0001~";
    ASSERT_EQ(run(interchange(group("77", body))), 0);
    // The EA reference 777 takes the place of the claim number 1 in front, and the old 6R value X
    // follows the hyphen.
    EXPECT_EQ(withTag(allSegs(), "REF")[1], "REF*6R*777-X");
    // The SE cleared the claim's variables again.
    EXPECT_EQ(getVarValue("<REMITCPT>"), "UNKNOWN");
    EXPECT_EQ(getVarValue("<SVCDATESAVE>"), "");
    EXPECT_EQ(getVarValue("<REFEASAVE>"), "1-0001");
}

}  // namespace
