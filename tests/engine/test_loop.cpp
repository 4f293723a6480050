#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <sstream>
#include <functional>

#include "engine/billfile.h"
#include "engine/binding.h"
#include "engine/loop.h"
#include "engine/state.h"
#include "engine/writer.h"
#include "platform/async_out.h"
#include "support/engine_env.h"
#include "support/x12check.h"

namespace {

// Test checks: a bill whose CLM01 starts with "BAD" has a minor error; one
// starting with "WARN" a warning; "CRIT" ends the run.
T_ERR_CODE rejectBad(CString v) {
    // A check has two duties, raising the counter that belongs to its severity and returning the
    // matching code. The prefixes are compared by exact length, so BAD needs three characters and
    // WARN and CRIT four.
    if (v.Left(3) == "BAD") { ++iMinErr; return MIN_ERR; }
    if (v.Left(4) == "WARN") { ++iWarn; return WARN_ERR; }
    if (v.Left(4) == "CRIT") { ++iCritErr; return CRIT_ERR; }
    return NO_ERR;
}
// Answers to the same prefix as rejectBad but with a milder code, so one value can collect two
// different results at one position.
T_ERR_CODE alsoWarn(CString v) {
    if (v.Left(3) == "BAD") { ++iWarn; return WARN_ERR; }
    return NO_ERR;
}
// The value "<<" in an element makes the loop drop the whole segment, not just the element.
void dropIt(CString& v) { v = "<<"; }
void fillTwelve(CString& v) { v = "TWELVE"; }

void registerTestFns() {
    // Every Env calls this, while the name tables belong to the process, so the flag keeps the
    // names from being added again. The arrays are static and so stay valid after the call.
    static bool done = false;
    if (done) return;
    done = true;
    static const ErrFnEntry checks[] = {{"REJECTBAD", rejectBad}, {"ALSOWARN", alsoWarn}};
    addErrFnNames(checks, 2);
    static const ProcFnEntry procs[] = {VQ_PROCFN("DROPIT", dropIt, PF_NONE),
                                        VQ_PROCFN("FILLTWELVE", fillTwelve, PF_NONE)};
    addProcFnNames(procs, 2);
}

// The fields are segment id, element, component, function and message. Id 19 is CLM, so element 1
// is the bill's own id, and a component of 0 means the undivided element.
std::string checksOnClm() { return "19:1:0:REJECTBAD:Bad claim\n"; }

// The comma expression registers the functions before the base class is constructed with the table
// text that names them. A call in the constructor's body would come too late for that.
struct Env : vqtest::EngineRun {
    explicit Env(const std::string& procs = vqtest::kStdProcs, const std::string& checks = checksOnClm())
        : EngineRun((registerTestFns(), vqtest::segmentIdFile(procs, checks))) {}
};

// Checks the envelope of a claim file and returns the CLM01 values in it.
std::vector<std::string> checkEnvelope(const std::string& claim) {
    auto segs = vqtest::segments(claim);
    std::map<std::string, int> count;
    std::vector<std::string> claims;
    int st = -1, se = -1;
    for (int i = 0; i < static_cast<int>(segs.size()); ++i) {
        std::string tag = segs[i].substr(0, segs[i].find('*'));
        ++count[tag];
        if (tag == "ST") st = i;
        if (tag == "SE") se = i;
        // The value starts at offset 4, after "CLM*", and runs to the next star. In CLM*OK1*10
        // that star is at 7, so 3 characters are taken.
        if (tag == "CLM") claims.push_back(segs[i].substr(4, segs[i].find('*', 4) - 4));
    }
    for (const char* t : {"ISA", "GS", "ST", "SE", "GE", "IEA"}) EXPECT_EQ(count[t], 1) << t << " in " << claim;
    if (st >= 0 && se >= 0) {
        std::string se01 = segs[se].substr(3, segs[se].find('*', 3) - 3);
        // SE01 counts the segments from ST to SE with both ends included, hence the 1 added: ST at
        // index 2 and SE at 11 make 10.
        EXPECT_EQ(std::stoi(se01), se - st + 1) << claim;
    }
    return claims;
}

}  // namespace

// A bill whose batch header carries a REF*87 (id 55, dropped with a
// repeated batch header).
std::string billWithRef87(const std::string& id) {
    // The REF goes in just before NM1*41, inside the batch header. A sample bill without an NM1*41
    // would make insert throw.
    std::string b = vqtest::bill(id);
    std::size_t at = b.find("NM1*41");
    return b.insert(at, "REF*87*004010X098A1~");
}

TEST(SegmentLoop, RejectMatrixKeepsEnvelopeCountsRight) {
    // Bills per functional group, in file order.
    const std::vector<std::vector<int>> shapes = {{1, 1, 1}, {3}, {2, 1}, {1, 2}, {2, 2}, {3, 1}, {1, 1, 2}, {2, 3}};
    // Without this extra row REF*87 would not have id 55, and the drop of repeated batch headers
    // could not be tested on it.
    const std::string table = std::string(vqtest::kStdSegTable) + "55,REF,87,-,-,-,-,-,-\n";
    vqtest::TempDir keep;
    std::vector<std::string> written;
    for (const auto& shape : shapes) {
        int bills = 0;
        for (int n : shape) bills += n;
        // Each bit of the mask stands for one bill, so every combination of accepted and rejected
        // bills is tried: 8 masks for three bills, 32 for five, 112 runs over all the shapes.
        for (int mask = 0; mask < (1 << bills); ++mask) {
            registerTestFns();
            vqtest::EngineRun env(vqtest::segmentIdFile(vqtest::kStdProcs, checksOnClm(), table));
            std::string text = vqtest::kIsa, name;
            std::vector<std::string> kept;
            int b = 0;
            for (std::size_t g = 0; g < shape.size(); ++g) {
                name += (g ? "," : "") + std::to_string(shape[g]);
                std::string gs06 = std::to_string(g + 1);
                text += "GS*HC*S*R*20261221*1200*" + gs06 + "*X*005010X222A1~";
                for (int k = 0; k < shape[g]; ++k, ++b) {
                    // The bill number b runs on across groups. For the shape {2,1}, mask 5 rejects
                    // bill 0 in the first group and bill 2, the only one in the second.
                    bool bad = (mask >> b) & 1;
                    std::string id = (bad ? "BAD" : "OK") + std::to_string(b);
                    if (!bad) kept.push_back(id);
                    text += billWithRef87(id);
                }
                text += "GE*" + std::to_string(shape[g]) + "*" + gs06 + "~";
            }
            text += "IEA*" + std::to_string(shape.size()) + "*000000777~";
            CString result = env.run(text);
            SCOPED_TRACE("groups {" + name + "}, reject mask " + std::to_string(mask));
            ASSERT_EQ(result.Left(13), "Valid Claims:") << result;
            EXPECT_EQ(iTotValidBills, static_cast<int>(kept.size()));
            EXPECT_EQ(iTotInvalidBills, bills - static_cast<int>(kept.size()));
            // With every bill rejected there must be no claim file at all, not an envelope with
            // nothing inside.
            if (kept.empty()) {
                EXPECT_FALSE(env.hasClaim());
                continue;
            }
            ASSERT_TRUE(env.hasClaim());
            // Whatever the number of groups read, the accepted bills come out in file order inside
            // one group and one transaction set.
            EXPECT_EQ(checkEnvelope(env.claim()), kept);
            auto segs = vqtest::segments(env.claim());
            // One batch header: the first accepted bill's.
            EXPECT_EQ(std::count_if(segs.begin(), segs.end(), [](auto& x) { return x.starts_with("REF*87"); }), 1);
            // Control numbers: every one is the transmission id.
            EXPECT_NE(segs.front().find("*000000777*"), std::string::npos);
            EXPECT_EQ(segs.back(), "IEA*1*000000777");
            EXPECT_EQ(segs[segs.size() - 2], "GE*1*000000777");
            // The shape and mask together make the name unique. The copy goes to keep because env
            // and its folder last for only one pass, while the checker runs after all of them.
            written.push_back(keep.write("clm/" + name + "-" + std::to_string(mask) + ".clm", env.claim()));
        }
    }
    vqtest::x12check(written);
}

TEST(SegmentLoop, TrailersAreWrittenWithoutABillCounterBound) {
    // Only the transmission id is bound here, to ISA13, and no check is given. The trailers must
    // still be written and counted without the other standard functions.
    Env env("29:13:0:SAVETRANSMISSIONID\n", "");
    env.run(std::string(vqtest::kIsa) + "GS*HC*S*R*20261221*1200*1*X*005010X222A1~" + vqtest::bill("A") +
            vqtest::bill("B") + "GE*2*1~IEA*1*000000777~");
    ASSERT_TRUE(env.hasClaim());
    EXPECT_EQ(checkEnvelope(env.claim()), (std::vector<std::string>{"A", "B"}));
}

TEST(SegmentLoop, ResultTextCountsValidAndInvalid) {
    Env env;
    CString r = env.run(std::string(vqtest::kIsa) + "GS*HC*S*R*1*1*1*X*1~" + vqtest::bill("OK1", "100.10") +
                        vqtest::bill("BAD1", "25.5") + vqtest::bill("WARN1", "0.20") + "GE*3*1~IEA*1*1~");
    // A warning does not reject a bill, so WARN1 counts as valid and its 0.20 joins the 100.10 to
    // make $100.30 for two bills. Only BAD1 falls under the invalid claims.
    EXPECT_EQ(r,
              "Valid Claims:\r\n\tCharges:\t# bills:\t# Claims:\r\n\t$100.30\t\t2\t2\r\n"
              "Invalid Claims:\t\n\tCharges:\t# bills:\t# Claims:\r\n\t$25.50\t\t1\t1\r\n\r\n"
              "Press OK to continue or Cancel to stop.");
    EXPECT_EQ(iTotRptWarn, 1);
    // The rejected bill's error line is in the index and the error report.
    EXPECT_NE(env.index().find("ERR*(19:CLM:BAD1:1:0) - BAD CLAIM BAD1</br>\r\n"), std::string::npos);
    EXPECT_NE(vqtest::readFile(env.stem + ".err.html").find("(19:CLM:BAD1:1:0) - BAD CLAIM BAD1"), std::string::npos);
}

TEST(SegmentLoop, CriticalCheckEndsRunAndLeavesNoClaimFile) {
    for (bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "a claim file of an earlier run" : "no earlier claim file");
        Env env;
        // A claim file from an earlier run stays as it was, and the message
        // says it is there.
        if (earlier) env.dir.write("out/000000777.clm", "old claim file");
        CString r = env.run(std::string(vqtest::kIsa) + "GS*HC*S*R*1*1*1*X*1~" + vqtest::bill("OK1") +
                            vqtest::bill("CRIT1") + vqtest::bill("OK2") + "GE*3*1~IEA*1*1~");
        std::string want = "(19:CLM:CRIT1:1:0) - BAD CLAIM CRIT1</br>\r\n";
        if (earlier)
            want += "\r\nThe claim file " + env.stem + ".clm of an earlier run of this transmission id is still there: "
                    "this run did not write it.";
        EXPECT_EQ(r, want);
        // Nothing of the run is left: no claim file, no unfinished file.
        std::vector<std::string> left;
        for (auto& e : std::filesystem::directory_iterator(env.dir.file("out"))) left.push_back(e.path().filename());
        EXPECT_EQ(left, earlier ? std::vector<std::string>{"000000777.clm"} : std::vector<std::string>{});
        if (earlier) {
            EXPECT_EQ(env.claim(), "old claim file");
        }
        EXPECT_FALSE(lastRunOutcome().claimWritten);
    }
}

TEST(SegmentLoop, TwoChecksAtOnePositionCombineCodes) {
    // The rejecting check comes first and the warning second. If the later code simply replaced
    // the earlier one, the bill would pass as valid; if the first failure ended the checking, the
    // second message would be missing.
    Env env(vqtest::kStdProcs, "19:1:0:REJECTBAD:One\n19:1:0:ALSOWARN:Two\n");
    env.run(std::string(vqtest::kIsa) + "GS*HC*S*R*1*1*1*X*1~" + vqtest::bill("BAD1") + "GE*1*1~IEA*1*1~");
    std::string idx = env.index();
    EXPECT_NE(idx.find("- ONE BAD1"), std::string::npos);
    EXPECT_NE(idx.find("- TWO BAD1"), std::string::npos);
    EXPECT_EQ(iTotInvalidBills, 1);
}

TEST(SegmentLoop, DroppedSegmentHasNoIndexLineAndKeepsCount) {
    // Both NM1*85 and SV1 fall under id 99 here, so dropping at that id removes the two of them.
    // SE01 must then count only what was written, which checkEnvelope verifies.
    Env env(std::string(vqtest::kStdProcs) + "99:3:0:DROPIT\n", "99:1:0:REJECTBAD:Checked even when dropped\n");
    env.run(std::string(vqtest::kIsa) + "GS*HC*S*R*1*1*1*X*1~" + vqtest::bill("OK1") + "GE*1*1~IEA*1*1~");
    std::string claim = env.claim();
    EXPECT_EQ(claim.find("NM1*85"), std::string::npos);
    EXPECT_EQ(claim.find("SV1"), std::string::npos);
    EXPECT_EQ(env.index().find("NM1*85"), std::string::npos);
    checkEnvelope(claim);
}

TEST(SegmentLoop, FunctionFillsElementBeyondTheEnd) {
    Env env(std::string(vqtest::kStdProcs) + "1:12:0:FILLTWELVE\n", "");
    env.run(std::string(vqtest::kIsa) + "GS*HC*S*R*1*1*1*X*1~" + vqtest::bill("OK1") + "GE*1*1~IEA*1*1~");
    // The HL segment has four elements, so filling the twelfth leaves elements 5 to 11 empty:
    // seven gaps, and thus eight stars before TWELVE.
    EXPECT_NE(env.claim().find("HL*1**20*1********TWELVE~"), std::string::npos);
}

// A segment no function touches is written in its written form, whatever
// form it was read in: as read when that is already it, else rebuilt
// (blanks trimmed, empty last components and elements gone).
TEST(SegmentLoop, UntouchedSegmentsAreWrittenInTheirWrittenForm) {
    Env env;
    std::string b = vqtest::bill("OK1");
    // The 21 characters replaced are the whole segment with its terminator. The new text adds an
    // empty last component and two empty last elements, while the next line adds a REF with blanks
    // to trim and a DTP already in written form.
    b.replace(b.find("SV1*HC:99213*10*UN*1~"), 21, "SV1*HC:99213:*10*UN*1**~");
    b.insert(b.find("CLM*"), "REF*EI* 12 ~DTP*472*D8*20261201~");
    env.run(std::string(vqtest::kIsa) + "GS*HC*S*R*1*1*1*X*1~" + b + "GE*1*1~IEA*1*1~");
    const std::string claim = env.claim(), index = env.index();
    for (const char* seg : {"SV1*HC:99213*10*UN*1~", "REF*EI*12~", "DTP*472*D8*20261201~"}) {
        EXPECT_NE(claim.find(seg), std::string::npos) << seg << " in " << claim;
        EXPECT_NE(index.find(seg), std::string::npos) << seg;
    }
    EXPECT_EQ(claim.find("HC:99213:"), std::string::npos) << claim;
}

TEST(SegmentLoop, IndexLineHasThirteenFields) {
    Env env;
    env.run(std::string(vqtest::kIsa) + "GS*HC*S*R*1*1*1*X*1~" + vqtest::bill("OK1") + "GE*1*1~IEA*1*1~");
    auto lines = std::vector<std::string>();
    std::string idx = env.index();
    std::size_t s = 0;
    // Only text closed by a line break becomes a line; anything after the last break would be left
    // out of the count.
    for (std::size_t p; (p = idx.find("\r\n", s)) != std::string::npos; s = p + 2) lines.push_back(idx.substr(s, p - s));
    // One line per segment that is not dropped, the rebuilt trailers included.
    EXPECT_EQ(lines.size(), 2u + 10u + 2u + 3u);
    const std::string& clm = lines[9];
    // line, transmission id, seven empty bookkeeping texts, segment id, real
    // bill number, written flag (empty: it goes to the claim file), count.
    EXPECT_EQ(clm, "10*000000777********19***8*CLM*OK1*10***11:B:1~");
    // The input's trailer was IEA*1*1, so the transmission id in this line shows that it belongs
    // to the rebuilt trailer.
    EXPECT_TRUE(lines.back().ends_with("*28***12*IEA*1*000000777~")) << lines.back();
}

TEST(SegmentLoop, RunsStartFromZeroAfterAnAbortedRun) {
    Env env;
    env.run(std::string(vqtest::kIsa) + "GS*HC*S*R*1*1*1*X*1~" + vqtest::bill("BAD0") + vqtest::bill("CRIT") + "GE*1*1~IEA*1*1~");
    // The same process and folder are used again after CRIT has cut the first run short with a
    // rejected bill already counted. The totals are globals, so any that were not reset would show
    // here.
    env.run(std::string(vqtest::kIsa) + "GS*HC*S*R*1*1*1*X*1~" + vqtest::bill("OK1") + "GE*1*1~IEA*1*1~");
    EXPECT_EQ(iTotValidBills, 1);
    EXPECT_EQ(iTotInvalidBills, 0);
    EXPECT_EQ(iTotMinErr + iTotCritErr, 0);
}

TEST(Writer, SegmentTextAndStripStar) {
    vqtest::loadParams();
    Segment s;
    s.sSegTag = "NM1";
    s[1][0] = "85";
    s[2][0] = "2";
    s[3][0] = "NAME";
    // The last field may lie beyond the filled ones. Elements 4 to 8 are empty and leave no stars
    // behind.
    s.iLastField = 8;
    EXPECT_EQ(writeSegment(s), "NM1*85*2*NAME~");
    // Component 0 holds an undivided element, and components count from 1 once iLastSubField is
    // set. An empty component in the middle keeps its place, which gives A::C.
    s[4].iLastSubField = 3;
    s[4][1] = "A";
    s[4][3] = "C";
    EXPECT_EQ(writeSegment(s), "NM1*85*2*NAME*A::C~");
    Segment empty;
    empty.sSegTag = "LX";
    EXPECT_EQ(writeSegment(empty), "LX~");  // never without its terminator
}

namespace {
// The text cycles through twenty consecutive characters instead of repeating one, so a copy that
// is shifted or cut short shows up in the comparison. With the starting characters used below it
// never contains "~" or "!", which end the segments.
std::string pieceText(std::size_t n, char first) {
    std::string t(n, ' ');
    for (std::size_t i = 0; i < n; ++i) t[i] = static_cast<char>(first + i % 20);
    return t;
}
// The parameter names run crosswise to the usual X12 terms: ANSICOMPONENT is what stands between
// elements and ANSIELEMENT what stands between components. Swapping them to match the names would
// turn NM1*85 into NM1:85.
void loadSeparators(const char* el, const char* comp, const char* end) {
    CConfigParam.load("c", "P", "I", {{"ANSICOMPONENT", el, "c"}, {"ANSIELEMENT", comp, "c"}, {"ANSILINEEND", end, "c"},
                                      {"SPECID", "005010X222A1", "c"}, {"NAME", "Test Practice", "c"}});
}
}  // namespace

// The ten texts of the index prefix in their order, set and read through
// their own types: the first eight count their changes.
struct PrefixTexts {
    static constexpr std::size_t size() { return 10; }
    static void set(std::size_t k, const std::string& v) {
        PrefixText* const counted[] = {&sTransmissionID, &sBillNo, &sNm1Type, &sLevelNo,
                                       &sClaimNo,        &sSbrType, &sLineNo, &sPayorID};
        if (k < 8) *counted[k] = CString(v);
        else (k == 8 ? sRealBillNo : sXmitWrittenFlag) = CString(v);
    }
    static const std::string& get(std::size_t k) {
        const CString* const all[] = {&sTransmissionID.get(), &sBillNo.get(), &sNm1Type.get(), &sLevelNo.get(),
                                      &sClaimNo.get(),        &sSbrType.get(), &sLineNo.get(), &sPayorID.get(),
                                      &sRealBillNo,           &sXmitWrittenFlag};
        return all[k]->str();
    }
    static void clear() {
        for (std::size_t k = 0; k < size(); ++k) set(k, "");
    }
};

// The writers format into reserved room with word-sized copies: whatever the
// separators (as each run's parameters give them, changed between runs of
// one process) and the lengths of the texts, a segment's text and an index
// line are the plain joins of their pieces, in a buffer, written to an
// output file, or made by the index-line thread straight into the file's
// blocks between other text written to the file.
TEST(Writer, LinesAreThePlainJoinOfTheirPiecesForAnySeparatorsAndLengths) {
    struct Seps {
        const char *el, *comp, *end;
    };
    const Seps seps[] = {{"*", ":", "~"}, {"|", "^", "!"}, {"*|", "::", "~\r\n"}, {"ELEMENTSEPARATOR0123", ":", "~"}};
    const std::size_t lengths[] = {0, 1, 3, 7, 8, 15, 16, 17, 31, 40, 300};
    const int numbers[] = {0, 7, 10, 99, 100, 12345, 1234567890, -1, -100, INT_MIN, INT_MAX};
    PrefixTexts texts;
    vqtest::TempDir d;
    std::ostringstream plain;
    {
        vq::OutputThread writer;
        vq::AsyncOFStream file(writer), threaded(writer);
        ASSERT_TRUE(file.open(d.path() + "/idx.txt"));
        ASSERT_TRUE(threaded.open(d.path() + "/threaded.txt"));
        // The loop's way: lines made on a thread, and other text between them.
        IndexLineThread lines(threaded);
        int round = 0;
        for (const Seps& s : seps) {
            loadSeparators(s.el, s.comp, s.end);
            const std::string el = s.el, comp = s.comp, end = s.end;
            for (std::size_t len : lengths) {
                Segment seg;
                seg.sSegTag = "NM1";
                std::string t1 = pieceText(len, 'a'), c1 = pieceText((len + 5) % 41, 'A'), c3 = pieceText(len / 2, 'K'),
                            t3 = pieceText(17, 'k');
                seg[1][0] = t1;
                seg[2].iLastSubField = 3;
                seg[2][1] = c1;
                seg[2][3] = c3;
                seg[3][0] = t3;
                seg.iLastField = 5;  // two empty elements at the end
                std::string want = "NM1" + el + t1 + el + c1 + comp + comp + c3 + el + t3 + el + el + end;
                // The element separators right before the line end go.
                std::size_t term = want.rfind(end[0]);
                while (term > 0 && want[term - 1] == el[0]) want.erase(--term, 1);
                EXPECT_EQ(writeSegment(seg), want) << "separator " << el << " length " << len;

                // Every text of the index line at its own length, and numbers
                // of every width and sign.
                std::string prefix;
                auto num = [&](int k) { return numbers[(round + k) % std::size(numbers)]; };
                seg.iLineNo = num(0);
                seg.iSegID = num(3);
                iSegCnt = num(7);
                for (std::size_t k = 0; k < texts.size(); ++k)
                    texts.set(k, pieceText(lengths[(round + k) % std::size(lengths)], static_cast<char>('a' + k)));
                prefix += std::to_string(seg.iLineNo) + el;
                for (std::size_t k = 0; k < 8; ++k) prefix += texts.get(k) + el;
                prefix += std::to_string(seg.iSegID) + el + sRealBillNo.str() + el + sXmitWrittenFlag.str() + el +
                          std::to_string(iSegCnt) + el;
                EXPECT_EQ(writeIdxPrefix(seg), prefix) << "separator " << el << " round " << round;
                CString text = writeSegment(seg);
                // Enough lines that the file's blocks fill and are handed over
                // in the middle of the lines.
                for (int rep = 0; rep < 400; ++rep) {
                    writeIdxLine(seg, text, file);
                    writeIdxLine(seg, text, static_cast<std::ostream&>(plain));
                    lines.line(seg, text.view());
                    if (rep % 97 == 0) {
                        const std::string other = "ERR" + el + pieceText(rep % 41, 'E');
                        file << other;
                        plain << other;
                        lines.stream() << other;
                    }
                }
                EXPECT_EQ(plain.str().substr(plain.str().size() - prefix.size() - want.size() - 2),
                          prefix + want + "\r\n");
                ++round;
            }
        }
        file.close();
        EXPECT_TRUE(file.good());
        lines.finish();
        threaded.close();
        EXPECT_TRUE(threaded.good());
    }
    EXPECT_GT(plain.str().size(), 3u << 20);
    EXPECT_TRUE(vqtest::readFile(d.path() + "/idx.txt") == plain.str());
    EXPECT_TRUE(vqtest::readFile(d.path() + "/threaded.txt") == plain.str());

    // A value changed within a set is seen at once.
    loadSeparators("*", ":", "~");
    Segment lx;
    lx.sSegTag = "LX";
    lx[1][0] = "1";
    lx.iLastField = 1;
    EXPECT_EQ(writeSegment(lx), "LX*1~");
    ASSERT_TRUE(CConfigParam.setValue("ANSILINEEND", "!"));
    EXPECT_EQ(writeSegment(lx), "LX*1!");
    texts.clear();
    iSegCnt = 0;
    vqtest::loadParams();
}

// The texts of an index line's prefix change about once per bill and are
// formatted once for the lines that share them: a text changed in any way
// between two lines (set, edited in place at the same length, grown past a
// short text's buffer, emptied, changed beyond its first 16 bytes) and a
// changed separator show on the very next line, in every writer.
TEST(Writer, IndexLinesShowEveryChangeOfTheirTextsOnTheNextLine) {
    loadSeparators("*", ":", "~");
    PrefixTexts texts;
    for (std::size_t k = 0; k < texts.size(); ++k) texts.set(k, std::string(1, static_cast<char>('a' + k)));
    Segment seg;
    seg.sSegTag = "LX";
    seg[1][0] = "1";
    seg.iLastField = 1;
    seg.iSegID = 23;
    iSegCnt = 5;
    const CString text = writeSegment(seg);
    auto want = [&] {
        const std::string el = vq::separatorsOf(CConfigParam).element;
        std::string line = std::to_string(seg.iLineNo) + el;
        for (std::size_t k = 0; k < 8; ++k) line += texts.get(k) + el;
        return line + std::to_string(seg.iSegID) + el + sRealBillNo.str() + el + sXmitWrittenFlag.str() + el +
               std::to_string(iSegCnt) + el + text.str() + "\r\n";
    };
    const std::string longText(40, 'L');
    struct Edit {
        const char* what;
        std::function<void()> apply;
    };
    const Edit edits[] = {
        {"nothing", [] {}},
        {"set", [] { sBillNo = "B1"; }},
        {"same length in place", [] { sBillNo.change([](CString& v) { v.SetAt(1, '2'); }); }},
        {"same length through str()", [] { sLevelNo.change([](CString& v) { v.str()[0] = 'Z'; }); }},
        {"grown past 16", [] { sClaimNo.change([](CString& v) { v.str().append(20, 'c'); }); }},
        {"long, changed at 30", [&] { sPayorID = longText; sPayorID.change([](CString& v) { v.SetAt(30, 'x'); }); }},
        {"long, changed at 35", [] { sPayorID.change([](CString& v) { v.SetAt(35, 'y'); }); }},
        {"long, changed at 15", [] { sPayorID.change([](CString& v) { v.SetAt(15, 'w'); }); }},
        {"emptied", [] { sNm1Type.Empty(); }},
        {"first text", [] { sTransmissionID.change([](CString& v) { v.SetAt(0, '9'); }); }},
        {"last of the run", [] { sPayorID = "P"; }},
        {"several at once", [] {
             sSbrType = "S";
             sLineNo = "12";
             sLevelNo = "";
         }},
        {"bill number", [] { sRealBillNo = "7"; }},
        {"flag", [] { sXmitWrittenFlag = "NO"; }},
        {"bill number in place", [] { sRealBillNo.SetAt(0, '8'); }},
        {"the same value again", [] { sBillNo = CString("B2"); }},
        {"separator", [] { ASSERT_TRUE(CConfigParam.setValue("ANSICOMPONENT", "|")); }},
        {"separator of two", [] { ASSERT_TRUE(CConfigParam.setValue("ANSICOMPONENT", "*|")); }},
        {"shorter after the separator", [] { sClaimNo = "c"; }},
    };
    vqtest::TempDir d;
    std::string all;
    {
        vq::OutputThread writer;
        vq::AsyncOFStream file(writer), threaded(writer);
        ASSERT_TRUE(file.open(d.path() + "/idx.txt"));
        ASSERT_TRUE(threaded.open(d.path() + "/threaded.txt"));
        IndexLineThread lines(threaded);
        for (const Edit& e : edits) {
            e.apply();
            ++seg.iLineNo;
            std::ostringstream plain;
            writeIdxLine(seg, text, static_cast<std::ostream&>(plain));
            EXPECT_EQ(plain.str(), want()) << e.what;
            writeIdxLine(seg, text, file);
            lines.line(seg, text.view());
            all += want();
        }
        file.close();
        EXPECT_TRUE(file.good());
        lines.finish();
        threaded.close();
        EXPECT_TRUE(threaded.good());
    }
    EXPECT_EQ(vqtest::readFile(d.path() + "/idx.txt"), all);
    EXPECT_EQ(vqtest::readFile(d.path() + "/threaded.txt"), all) << "the lines made on the thread";
    texts.clear();
    iSegCnt = 0;
    vqtest::loadParams();
}

TEST(Writer, IsaIsPaddedAndSenderSaved) {
    vqtest::loadParams();
    Segment s;
    s.iSegID = 29;
    s.sSegTag = "ISA";
    const char* v[] = {"00", "", "00", "", "ZZ", " SENDER ", "ZZ", "RECV", "261221", "1200", "^", "00501", "101", "0", "T", ":"};
    // The fixed widths add up to 86 characters; with the tag, 16 separators and the terminator
    // that makes 106. The sender is saved without its surrounding blanks, although the written
    // element is padded.
    for (int e = 1; e <= 16; ++e) s[e][0] = v[e - 1];
    s.iLastField = 16;
    fmtISA(s);
    EXPECT_EQ(sSavedIDPayor, "SENDER");
    EXPECT_EQ(writeSegment(s).GetLength(), 106);
}

namespace {
// The segments (without terminators) of ISA, GS, bills A and B, GE, IEA:
// lines 1, 2, 3-12, 13-22, 23, 24 of the file written one to a line.
std::vector<std::string> twoBillSegments() {
    std::string text = std::string(vqtest::kIsa) + "GS*HC*S*R*20261221*1200*1*X*005010X222A1~" + vqtest::bill("A") +
                       vqtest::bill("B") + "GE*2*1~IEA*1*000000777~";
    return vqtest::segments(text);
}
// One segment per line makes the line number in a refusal equal to the segment's index plus one.
std::string joinLines(const std::vector<std::string>& segs) {
    std::string out;
    for (const auto& s : segs) out += s + "~\n";
    return out;
}
}  // namespace

TEST(SegmentLoop, BrokenEnvelopesGiveASoundClaimFileOrAClearRefusal) {
    using Edit = std::function<void(std::vector<std::string>&)>;
    auto insertAt = [](int line, std::string seg) {
        return Edit([=](std::vector<std::string>& s) { s.insert(s.begin() + (line - 1), seg); });
    };
    auto eraseAt = [](int line) { return Edit([=](std::vector<std::string>& s) { s.erase(s.begin() + (line - 1)); }); };
    auto moveTo = [](int from, int to) {
        return Edit([=](std::vector<std::string>& s) {
            std::string seg = s[static_cast<std::size_t>(from - 1)];
            s.erase(s.begin() + (from - 1));
            s.insert(s.begin() + (to - 1), seg);
        });
    };
    struct Case {
        const char* what;
        Edit edit;
        const char* refusal;  // nullptr: a sound claim file with bills A and B
    };
    const Case cases[] = {
        {"a segment between GS and the first ST", insertAt(3, "REF*XX*1"), "segment 3 (line 3), \"REF*XX*1~\": a segment outside any transaction set"},
        {"GS moved inside a bill", moveTo(2, 4), "segment 2 (line 2), \"ST*837*A"},
        {"the only GE right after the first ST", moveTo(23, 4), "segment 4 (line 4), \"GE*2*1~\": an envelope segment inside the transaction set opened at segment 3 (line 3)"},
        {"SE moved up, a claim outside ST..SE", moveTo(12, 9), "segment 10 (line 10), \"NM1*85*2*PROVIDER~\": a segment outside any transaction set"},
        {"SE missing", eraseAt(12), "segment 12 (line 12), \"ST*837*B*005010X222A1~\": the transaction set opened at segment 3 (line 3) has no SE"},
        {"nested ST", insertAt(5, "ST*837*X"), "segment 5 (line 5), \"ST*837*X~\": the transaction set opened at segment 3 (line 3)"},
        {"IEA missing", eraseAt(24), "it ends without the IEA trailer of the interchange opened at segment 1 (line 1)"},
        {"GE missing", eraseAt(23), "segment 23 (line 23), \"IEA*1*000000777~\": the functional group opened at segment 2 (line 2) has no GE"},
        {"segments after IEA", insertAt(25, "NM1*XX*1"), "segment 25 (line 25), \"NM1*XX*1~\": a segment after the interchange trailer IEA"},
        {"a marked run that never closes", insertAt(9, "1ABC"), "segment 9 (line 9), \"1ABC~\" opens a marked run that no later segment starting with \"2\" closes"},
        {"a 3 run that never closes", insertAt(15, "3ABC"), "segment 15 (line 15), \"3ABC~\" opens a marked run that no later segment starting with \"4\" closes"},
        // Segments without a segment id: refused, not written as segments.
        {"a lone element separator inside a bill", insertAt(9, "*"), "segment 9 (line 9), \"*~\": a segment without a tag"},
        {"a tag after the element separator", insertAt(9, "*SE*7*A"), "segment 9 (line 9), \"*SE*7*A~\": a segment without a tag"},
        {"a stray 2 segment outside a marked run", insertAt(9, "2XYZ"), "segment 9 (line 9), \"2XYZ~\": a segment whose tag \"2XYZ\" is not a segment identifier"},
        {"bytes before a tag", insertAt(9, "\x9A\x9ANM1*ZZ*1"), "segment 9 (line 9), \"\x9A\x9ANM1*ZZ*1~\": a segment whose tag"},
        {"a tag of four letters", insertAt(9, "NTEX*1"), "a segment whose tag \"NTEX\" is not a segment identifier"},
        // "<" and "<<" in an envelope value: refused, never dropped.
        {"ISA01 the drop mark", [](auto& s) { s[0].replace(4, 2, "<<"); }, "segment 1 (line 1), \"ISA*<<*"},
        {"GS01 the drop mark", [](auto& s) { s[1] = "GS*<<*S*R*20261221*1200*1*X*005010X222A1"; }, "segment 2 (line 2), \"GS*<<*S*R*20261221*1200*1*X*005010X222A1~\": an envelope segment GS whose elements hold \"<\""},
        {"ST01 damaged", [](auto& s) { s[2] = "ST*8<<37*A*005010X222A1"; }, "segment 3 (line 3), \"ST*8<<37*A*005010X222A1~\": an envelope segment ST whose elements hold \"<\""},
        {"bill B's ST01 with a less-than sign", [](auto& s) { s[12] = "ST*A<B*B*005010X222A1"; }, "segment 13 (line 13), \"ST*A<B*B"},
        {"SE02 a claim variable", [](auto& s) { s[11] = "SE*10*<A>"; }, "segment 12 (line 12), \"SE*10*<A>~\": an envelope segment SE"},
        // The drop mark read from the file would drop a claim or a line.
        {"CLM01 the drop mark", [](auto& s) { s[9] = "CLM*<<*10***11:B:1"; }, "segment 10 (line 10), \"CLM*<<*10***11:B:1~\": a segment whose element 1 or 3 is \"<<\""},
        {"NM103 the drop mark", [](auto& s) { s[8] = "NM1*85*2* << "; }, "a segment whose element 1 or 3 is \"<<\""},
        {"a drop mark inside a value is data", [](auto& s) { s[8] = "NM1*85*2*A<<B"; }, nullptr},
        // Ordinals and lines differ where lines hold no segment.
        {"blank lines before the ISA, SE missing", [](auto& s) { s[0] = "\n\n" + s[0]; s.erase(s.begin() + 11); },
         "segment 12 (line 14), \"ST*837*B*005010X222A1~\": the transaction set opened at segment 3 (line 5) has no SE"},
        {"GE with a wrong count", [](auto& s) { s[22] = "GE*7*1"; }, nullptr},
        {"a byte-order mark and blank lines before the ISA", [](auto& s) { s[0] = "\xEF\xBB\xBF \r\n\r\n" + s[0]; }, nullptr},
        {"a tag with lower-case letters", insertAt(9, "nTe*ADD*kept"), nullptr},
        {"SE with a wrong count", [](auto& s) { s[11] = "SE*99*A"; }, nullptr},
        {"a lone terminator inside a bill", insertAt(9, ""), nullptr},
        {"blank segments between bills", insertAt(13, "   "), nullptr},
        {"a claim-variable line before each ST", [](auto& s) {
             s.insert(s.begin() + 12, "<V>*<BILLNO>2");
             s.insert(s.begin() + 2, "<V>*<BILLNO>0");
         }, nullptr},
        {"closed marked runs inside a bill", [](auto& s) {
             s.insert(s.begin() + 8, {"1SKIP", "NM1*ZZ*1", "2END", "3SKIP", "NM1*ZZ*2", "4END"});
         }, nullptr},
        {"two interchanges", [](auto& s) {
             auto copy = s;
             s.erase(s.begin() + 12, s.begin() + 22);  // first holds bill A
             copy.erase(copy.begin() + 2, copy.begin() + 12);  // second bill B
             s.insert(s.end(), copy.begin(), copy.end());
         }, nullptr},
    };
    vqtest::TempDir keep;
    std::vector<std::string> written;
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Env env;
        auto segs = twoBillSegments();
        c.edit(segs);
        const std::string text = joinLines(segs);
        env.dir.write("out/000000777.clm", "claim file of an earlier run");
        CString result = env.run(text);
        EXPECT_EQ(vqtest::readFile(env.dir.file("bill.txt")), text);  // the input is never changed
        if (c.refusal) {
            EXPECT_NE(result.Find(c.refusal), -1) << result;
            EXPECT_NE(result.Find("Nothing was written"), -1) << result;
            // No output of its own; the claim file of an earlier run stays
            // as it was, and the message says so.
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(env.dir.file("out")), {}), 1);
            EXPECT_EQ(env.claim(), "claim file of an earlier run");
            EXPECT_NE(result.Find("The claim file " + env.stem + ".clm of an earlier run of this transmission id is still there"), -1)
                << result;
            continue;
        }
        ASSERT_EQ(result.Left(13), "Valid Claims:") << result;
        ASSERT_TRUE(env.hasClaim());
        EXPECT_EQ(checkEnvelope(env.claim()), (std::vector<std::string>{"A", "B"}));
        EXPECT_EQ(env.claim().find("~*~"), std::string::npos);
        EXPECT_EQ(env.claim().find("NM1*ZZ"), std::string::npos);  // marked runs stay out
        written.push_back(keep.write("clm/" + std::to_string(++k) + ".clm", env.claim()));
    }
    vqtest::x12check(written);
}

// An unresolved claim variable is element 1's value beginning with "<",
// whatever the length of the tag; a "<" inside a value is data.
TEST(SegmentLoop, OnlyElementOneOpeningWithALessThanSignIsAnUnresolvedVariable) {
    Env env;
    auto segs = twoBillSegments();
    segs.insert(segs.begin() + 9, {"N3*1<2 MAIN ST", "N4*<CITY>*FL", "REF*<NO>*1", "NTE*ADD*A<B"});
    env.run(joinLines(segs));
    ASSERT_TRUE(env.hasClaim());
    EXPECT_EQ(checkEnvelope(env.claim()), (std::vector<std::string>{"A", "B"}));
    EXPECT_NE(env.claim().find("~N3*1<2 MAIN ST~"), std::string::npos) << env.claim();
    EXPECT_NE(env.claim().find("~NTE*ADD*A<B~"), std::string::npos) << env.claim();
    EXPECT_EQ(env.claim().find("<CITY>"), std::string::npos) << env.claim();
    EXPECT_EQ(env.claim().find("<NO>"), std::string::npos) << env.claim();
}

// A segment that no processing function changed writes as it was read when
// its text is already its written form, which is how the loop writes it: on
// the shipped bindings, over the demo files and the public samples, every
// segment processSegment calls unchanged writes as its text, and both kinds
// occur (segments a function ran on but left as they were among them).
TEST(ProcessSegment, ASegmentNoFunctionChangedWritesAsItWasRead) {
    vqtest::loadParams();
    vqtest::EngineRun env(vqtest::readFile(VQ_SOURCE_DIR "/data/SegmentID.ctl"));
    std::vector<std::string> files;
    for (const char* dir : {VQ_SOURCE_DIR "/data/demo", VQ_SAMPLES_DIR "/X222A1"})
        for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    int changed = 0, keptAfterARun = 0, kept = 0;
    for (const std::string& path : files) {
        CCurBillFile.reset();
        CCurBillFile.assocCfgParam(&CConfigParam);
        ASSERT_EQ(CCurBillFile.open(CString(path)), BILL_FILE_VALID) << path;
        Segment seg;
        while (CCurBillFile.getNxtSeg(seg, 0) > 0) {
            const std::string raw(CCurBillFile.lastRaw());
            const bool rawIsText = seg.bRawIsText;
            const bool bound = seg.iSegID >= 0 && seg.iSegID < kMaxSegIDs &&
                               !stSegBindings[static_cast<std::size_t>(seg.iSegID)].proc.empty();
            if (processSegment(seg)) {
                ++changed;
                continue;
            }
            if (!rawIsText) continue;
            ++kept;
            if (bound) ++keptAfterARun;
            EXPECT_EQ(writeSegment(seg).str(), raw) << path << ", segment " << seg.iLineNo;
        }
        CCurBillFile.close();
    }
    EXPECT_GT(changed, 20);
    EXPECT_GT(keptAfterARun, 20);
    EXPECT_GT(kept, keptAfterARun);
}
