// A corpus of malformed inputs run through the programs as a user runs them:
// vqrun on billing files and on broken control tables, vqremit --era on 835
// files. Each row names its outcome: a sound output (every claim file and
// ERA part one sound interchange, read again by the independent X12 parser)
// or a refusal with the message expected. After every run: a refused input
// is byte for byte as it was and left no output, part or temporary file;
// nothing was written outside the output folder; the tracker holds what it
// held, or one more when the run drew an id. Every billing file the envelope
// check accepts has a rewrite it accepts too (the run reads it unchecked).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/structure.h"
#include "fuzz/envelope_check.h"
#include "fuzz/era_check.h"
#include "support/testenv.h"

// Builds damaged inputs out of a few sound files, runs the built programs on them as child
// processes and compares the folders before and after. A row's Input is made when its test runs;
// the parameterised test then copies the data folder, lays the row's tables and tracker over the
// copy, starts the program through spawn() and judges exit status, log, outputs and what changed
// on disk. Outputs pass the in-process checkers first and nodeReads() after them. The last test
// leaves the table of rows and converts sound remittances at three claim limits, reading the parts
// back set by set.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Segs = std::vector<std::string>;

// Run starts vqrun on a billing file, Remit starts vqremit --era on an 835. The choice also
// decides where the input lies and which exit statuses count as a refusal.
enum class Prog { Run, Remit };
// NoClaim: the run ends, every bill left out, with no claim file (vqrun's
// exit status 3).
enum class Want { Sound, Refused, NoClaim };

// All that a row puts on disk. The test writes these over a private copy of the data folder, so a
// row names just what differs from the shipped tables.
struct Input {
    std::string text;                            // the billing file or the 835
    // Keyed by the file name inside the data folder. The content replaces the whole file, so a row
    // that damages one line passes the rest of the table along with it, as edited() does.
    std::map<std::string, std::string> tables;   // data-folder files to replace
    // The last id used, so a run that has to draw one gets 000000042, the number the row
    // ByteOrderMarkAndBlankIsa13 expects in its output.
    std::string tracker = "000000041\r\n";
};

// One case of the corpus. The input is a function and not a value, so the sample files are read
// when the row's test runs and not while the table is set up at program start. The name becomes
// part of the test's name: letters, digits and underscores, and no two rows alike.
struct Row {
    const char* name;
    Prog prog;
    std::function<Input()> make;
    Want want;
    // Looked for as a substring of standard output and standard error together. An empty text
    // skips the check.
    const char* message = "";  // part of the output of a refusal, or of a sound run
    // Compared with the nine bytes of ISA13 in each output; a null pointer skips the check.
    const char* id = nullptr;       // the transmission id the outputs must carry
    // Searched in the texts of all outputs put together, so it may stand in whichever part the
    // split gave it to. A null pointer skips the check.
    const char* holds = nullptr;    // a text the outputs of a sound run must hold
};

// ------------------------------------------------------------ the inputs

std::string src(const std::string& p) { return std::string(VQ_SOURCE_DIR) + "/" + p; }

// Segments of a file, split at "~" and without line breaks.
Segs split(const std::string& text) {
    Segs out;
    std::string cur;
    for (char c : text) {
        if (c == '~') {
            out.push_back(cur);
            cur.clear();
        } else if (c != '\r' && c != '\n') {
            cur += c;
        }
    }
    // A segment is stored when its "~" is met, so text after the last terminator is dropped, and
    // two terminators in a row give an empty segment.
    return out;
}
// The inverse of split() but for the line breaks, which come from end alone. An empty segment
// comes out as a lone terminator, which is how LoneTerminatorInABill is made.
std::string join(const Segs& segs, const std::string& end = "~\n") {
    std::string s;
    for (const auto& x : segs) s += x + end;
    return s;
}
Segs demo() { return split(vqtest::readFile(src("data/demo/demo837.txt"))); }
Segs remitSample() { return split(vqtest::readFile(src("tests/fuzz/corpus/fuzz_remit/one-claim.835"))); }
// Index of the first segment at or after from that begins with head. The match is by prefix, so
// head has to be long enough to tell bills apart: "ST*837*0002" finds the second one where "ST*"
// would stop at the first.
std::size_t find(const Segs& s, const std::string& head, std::size_t from = 0) {
    for (std::size_t i = from; i < s.size(); ++i)
        if (s[i].compare(0, head.size(), head) == 0) return i;
    // A sample that no longer holds the segment fails the test here. The 0 returned is still a
    // valid index for the callers, which go on with the first segment.
    ADD_FAILURE() << "no segment " << head;
    return 0;
}
// Takes out the first match alone. The list is passed by value, here and in the two helpers below,
// so the calls can be nested and the caller's segments stay as they are.
Segs without(Segs s, const std::string& head) {
    s.erase(s.begin() + static_cast<long>(find(s, head)));
    return s;
}
// The whole segment is exchanged, not just the part that matched, so with has to spell out every
// element the new segment needs.
Segs replaced(Segs s, const std::string& head, const std::string& with) {
    s[find(s, head)] = with;
    return s;
}
// The added segments keep their order and stand right before the first segment that begins with
// before.
Segs inserted(Segs s, const std::string& before, const Segs& add) {
    s.insert(s.begin() + static_cast<long>(find(s, before)), add.begin(), add.end());
    return s;
}
// The ISA is of fixed width: ISA13 takes the nine bytes from offset 90. Blanks of the same number
// keep the later elements on their places; the rows use this to make the run draw an id from the
// tracker.
std::string blankIsa13(std::string isa) { return isa.replace(90, 9, std::string(9, ' ')); }
Input raw(std::string text) {
    Input in;
    in.text = std::move(text);
    return in;
}
Input bill(const Segs& s, const std::string& end = "~\n") { return raw(join(s, end)); }
// The billing file stays sound here, so whatever the run does differently comes from the one table
// replaced.
Input table(const std::string& file, const std::string& content) {
    Input in = bill(demo());
    in.tables[file] = content;
    return in;
}
std::string segmentIdFile() { return vqtest::readFile(src("data/SegmentID.ctl")); }
// Changes the first occurrence of from. If the shipped table no longer holds that text, the test
// fails here instead of passing on an undamaged table.
std::string edited(std::string text, const std::string& from, const std::string& to) {
    std::size_t p = text.find(from);
    EXPECT_NE(p, std::string::npos) << from;
    if (p != std::string::npos) text.replace(p, from.size(), to);
    return text;
}
// The C++ standard fixes the output of mt19937 for a given seed, so the same "random" file is made
// on every run and platform, and a failure can be repeated.
std::string bytes(std::size_t n, unsigned seed) {
    std::mt19937 g(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(g() & 0xff);
    return s;
}
// Bill 1 of the demo with its claim and service lines, as in the file.
Segs demoBill(std::size_t which) {
    Segs s = demo();
    std::size_t st = 0;
    // Steps from one ST to the next, counting from 0. The search for a further bill starts one
    // past the ST just found, or it would find the same one again: which = 2 takes three searches
    // and ends on the third ST.
    for (std::size_t k = 0; k <= which; ++k) st = find(s, "ST*", st + (k ? 1 : 0));
    std::size_t se = find(s, "SE*", st);
    // The range is half open, so the 1 added keeps the SE in the bill.
    return Segs(s.begin() + static_cast<long>(st), s.begin() + static_cast<long>(se) + 1);
}
Input severalGroupsWithRejects() {
    // Two groups of two bills; the first bill of each group is the demo's
    // invalid one (its claim charge differs from its lines).
    Segs s = demo();
    // Just the ISA is kept of the demo; the groups and the IEA are written anew below.
    Segs out(s.begin(), s.begin() + 1);
    // The first bill of each group is the same segments, so one ST02 occurs twice in the file,
    // though in different groups.
    Segs bad = demoBill(2), good = demoBill(0), good2 = demoBill(1);
    for (int g = 0; g < 2; ++g) {
        std::string id = std::to_string(101 + g);
        out.push_back("GS*HC*1234567890*9876543210*20261221*1705*" + id + "*X*005010X222A1");
        out.insert(out.end(), bad.begin(), bad.end());
        out.insert(out.end(), (g ? good2 : good).begin(), (g ? good2 : good).end());
        // GE01 counts the two bills, and GE02 repeats the number given in the GS above: 101 for
        // the first group, 102 for the second.
        out.push_back("GE*2*" + id);
    }
    out.push_back("IEA*2*000000101");
    return bill(out);
}
// Gives the first claim n service lines and sets the two totals that depend on them, the claim
// charge and the segment count, so that size alone is what the row tries.
Input manyLines(int n) {
    Segs s = demo();
    std::size_t clm = find(s, "CLM*26463774"), se = find(s, "SE*", clm);
    Segs lines;
    for (int i = 1; i <= n; ++i) {
        lines.push_back("LX*" + std::to_string(i));
        lines.push_back("SV1*HC:99213*1*UN*1***1");
        lines.push_back("DTP*472*D8*20261203");
    }
    // Cuts from the second segment after the CLM up to the SE, so the CLM and the segment
    // following it stay. The new lines go in at the same index.
    s.erase(s.begin() + static_cast<long>(clm) + 2, s.begin() + static_cast<long>(se));
    s.insert(s.begin() + static_cast<long>(clm) + 2, lines.begin(), lines.end());
    // Each line charges 1, so the claim charge has to be n; a claim whose charge differs from its
    // lines would be left out as invalid.
    s[clm] = "CLM*26463774*" + std::to_string(n) + "***11:B:1*Y*A*Y*I";
    // The old index is stale after the erase and the insert, so the SE is searched for again.
    se = find(s, "SE*", clm);
    // SE01 counts the segments from ST to SE with both ends, hence the 1 added: an ST at index 2
    // and an SE at index 10 make 9.
    s[se] = "SE*" + std::to_string(se - find(s, "ST*837*0001") + 1) + "*0001";
    return bill(s);
}
// The first element holds the two components "HC" and "99213" and n more of one digit each, so n =
// 10000 gives 10002.
std::string manyComponents(int n) {
    std::string v = "SV1*HC:99213";
    for (int i = 0; i < n; ++i) v += ":" + std::to_string(i % 10);
    return v + "*40*UN*1***1";
}
// Unlike bill(), the default writes no line breaks, so the whole 835 is one line and the refusals
// expected for it give segment numbers without line numbers.
Input remit(const Segs& s, const std::string& end = "~") { return raw(join(s, end)); }
Segs twoGroups() { return split(vqtest::readFile(src("tests/fuzz/corpus/fuzz_remit/two-groups.835"))); }
// The remittance control table with a claim limit of n (written with
// leading zeros: shorter lines are comments to the table's reader).
std::string claimLimitTable(int n) {
    std::string v = std::to_string(n);
    // The padding is to three characters: 1 is written as "001", 5 as "005", while 450 needs none.
    return "<START_ERR_HEADER>\n" + std::string(v.size() < 3 ? 3 - v.size() : 0, '0') + v + "\n<END_ERR_HEADER>\n";
}
// The limit reaches the program through the row's own REMIT.835.ctl; rows that call remit() run
// with the shipped one.
Input cutRemit(const Segs& s, int limit) {
    Input in = remit(s);
    in.tables["REMIT.835.ctl"] = claimLimitTable(limit);
    return in;
}
// The remittance's segment that begins with head, with element n replaced.
Segs withElement(Segs s, const std::string& head, int n, const std::string& value) {
    // A reference into the local copy, so the edit below lands in the list that is returned.
    std::string& seg = s[find(s, head)];
    std::size_t p = 0;
    // After n rounds p is the offset just past the nth "*". In "BPR*I*20.00*C" with n = 2 it goes
    // to 4 and then to 6, where "20.00" begins. The segment must have n separators: a failed
    // find() plus 1 wraps to 0 and the count would start over at the tag.
    for (int i = 0; i < n; ++i) p = seg.find('*', p) + 1;
    // The element ends at the next "*", or at the end of the segment when it is the last one; npos
    // as the length covers that case.
    seg.replace(p, seg.find('*', p) == std::string::npos ? std::string::npos : seg.find('*', p) - p, value);
    return s;
}
// One transaction set of many claims of a fraction of a cent each.
Input tinyClaims(int n, const std::string& paid, const std::string& total) {
    Segs s = remitSample();
    std::size_t clp = find(s, "CLP*"), se = find(s, "SE*");
    // Everything from the CLP up to the SE is the pattern for one claim, so the segments that
    // follow the CLP are repeated with it.
    Segs claim(s.begin() + static_cast<long>(clp), s.begin() + static_cast<long>(se));
    Segs out(s.begin(), s.begin() + static_cast<long>(clp));
    for (int k = 0; k < n; ++k)
        for (std::string c : claim) {
            // Numbers the copies C0, C1 and so on, which lets the split's check tell one claim
            // from another. c is a copy, so the pattern stays unchanged for the next round.
            if (c.compare(0, 4, "CLP*") == 0) c = "CLP*C" + std::to_string(k) + "*1*100*" + paid + "**12*ICN";
            out.push_back(c);
        }
    out.insert(out.end(), s.begin() + static_cast<long>(se), s.end());
    // BPR02 has to be the exact sum: 450 claims of 0.005 make 2.25. Claims rounded to a cent
    // before adding would make 4.50, which is what the row is there to notice.
    return remit(withElement(out, "BPR*", 2, total));
}

// This text and the three below are compared as they stand with the programs' output, so a change
// of wording there has to be made here too.
const char* kNotX12 = "The first segment in a billing file must be an ISA segment.";
const char* kSeparator = "must match the configuration parameter.";
const char* kValid = "Valid Claims:";
// The longer refusals about a segment hold these words as well, so a row using it shows that the
// file was refused but not for which reason.
const char* kBroken = "cannot be processed";

// clang-format off
const Row kRows[] = {
    // ---- billing files
    {"Empty", Prog::Run, [] { return Input{}; }, Want::Refused, kNotX12},
    {"BinaryBytes", Prog::Run, [] { return raw(bytes(4096, 7)); }, Want::Refused, kNotX12},
    {"NulBytesInAName", Prog::Run, [] { return bill(replaced(demo(), "NM1*IL*1*SMITH", std::string("NM1*IL*1*SM\0TH*JANE****MI*JS00111223333", 39))); }, Want::Sound, kValid},
    {"NoIsa", Prog::Run, [] { return bill(without(demo(), "ISA")); }, Want::Refused, kNotX12},
    {"IsaShortOf106", Prog::Run, [] { Segs s = demo(); s[0] = s[0].substr(0, 96); return bill(s); }, Want::Refused, kNotX12},
    {"IsaElementsOffTheirPlaces", Prog::Run, [] { Segs s = demo(); s[0].replace(89, 13, "*00000010*10*"); return bill(s); }, Want::Refused, "not of their fixed widths"},
    {"IsaElementHoldsTheComponentSeparator", Prog::Run, [] { Segs s = demo(); s[0].replace(4, 2, ":0"); return bill(s); }, Want::Refused, "not of their fixed widths"},
    {"GroupControlNumberWithComponents", Prog::Run, [] { return bill(replaced(demo(), "GS*", "GS*HC*1234567890*9876543210*20261221*1705*1:01*X*005010X222A1")); }, Want::Refused, "whose elements hold the component separator"},
    {"WrongElementSeparator", Prog::Run, [] { std::string t = join(demo()); std::replace(t.begin(), t.end(), '*', '|'); return raw(t); }, Want::Refused, kSeparator},
    {"WrongSegmentTerminator", Prog::Run, [] { return bill(demo(), "'\n"); }, Want::Refused, kNotX12},
    {"MissingSe", Prog::Run, [] { return bill(without(demo(), "SE*25*0001")); }, Want::Refused, "has no SE trailer before this ST"},
    {"MissingGe", Prog::Run, [] { return bill(without(demo(), "GE*")); }, Want::Refused, kBroken},
    {"MissingIea", Prog::Run, [] { return bill(without(demo(), "IEA*")); }, Want::Refused, kBroken},
    {"MissingSeGeIea", Prog::Run, [] { Segs s = demo(); s.resize(s.size() - 3); return bill(s); }, Want::Refused, "ends without the SE trailer"},
    {"WrongSe01", Prog::Run, [] { return bill(replaced(demo(), "SE*25*0001", "SE*99*0001")); }, Want::Sound, kValid},
    {"NestedSt", Prog::Run, [] { return bill(inserted(demo(), "CLM*26463774", {"ST*837*0009*005010X222A1"})); }, Want::Refused, "has no SE trailer before this ST"},
    {"UnclosedMarkedRun", Prog::Run, [] { return bill(inserted(demo(), "ST*837*0002", {"1 NOTES OF THE OFFICE"})); }, Want::Refused, "opens a marked run that no later segment starting with \"2\" closes"},
    {"ClosedMarkedRun", Prog::Run, [] { return bill(inserted(demo(), "ST*837*0002", {"1 NOTES OF THE OFFICE", "NTE*ADD*KEPT OUT", "2 END"})); }, Want::Sound, kValid},
    {"SegmentOf1MB", Prog::Run, [] { return bill(inserted(demo(), "LX*1", {"NTE*ADD*" + std::string(1 << 20, 'A')})); }, Want::Refused, "is longer than"},
    {"LineOf10MBWithoutTerminator", Prog::Run, [] { Segs s = demo(); return raw(join({s[0], s[1]}) + std::string(10 << 20, 'B')); }, Want::Refused, "is longer than"},
    {"ElementOf10000Components", Prog::Run, [] { return bill(replaced(demo(), "SV1*HC:99213", manyComponents(10000))); }, Want::Sound, kValid},
    {"BillOf10000Lines", Prog::Run, [] { return manyLines(10000); }, Want::Sound, kValid},
    {"CrOnlyLineEnds", Prog::Run, [] { return bill(demo(), "~\r"); }, Want::Sound, kValid},
    {"CrLfLineEnds", Prog::Run, [] { return bill(demo(), "~\r\n"); }, Want::Sound, kValid},
    {"NoLineEnds", Prog::Run, [] { return bill(demo(), "~"); }, Want::Sound, kValid},
    {"Latin1Name", Prog::Run, [] { return bill(replaced(demo(), "NM1*IL*1*SMITH", "NM1*IL*1*M\xDCLLER*JOS\xC9****MI*JS00111223333")); }, Want::Sound, kValid},
    {"Utf8Name", Prog::Run, [] { return bill(replaced(demo(), "NM1*IL*1*SMITH", "NM1*IL*1*M\xC3\x9CLLER*JOS\xC3\x89****MI*JS00111223333")); }, Want::Sound, kValid},
    {"HtmlInPatientName", Prog::Run, [] { return bill(replaced(demo(), "NM1*IL*1*SMITH", "NM1*IL*1*<script>alert(1)</script>*<b>JANE</b>****MI*JS00111223333")); }, Want::Sound, kValid},
    {"SeveralGroupsWithRejects", Prog::Run, severalGroupsWithRejects, Want::Sound, kValid},
    {"StraySegmentBeforeFirstSt", Prog::Run, [] { return bill(inserted(demo(), "ST*837*0001", {"REF*EI*587654321"})); }, Want::Refused, "a segment outside any transaction set"},
    {"LoneTerminatorInABill", Prog::Run, [] { return bill(inserted(demo(), "LX*1", {""})); }, Want::Sound, kValid},
    {"LowerCaseSegments", Prog::Run, [] { std::string t = join(demo()); for (std::size_t i = 106; i < t.size(); ++i) t[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(t[i]))); return raw(t); }, Want::Sound, kValid},
    {"TwoInterchanges", Prog::Run, [] { Segs s = demo(), t = demo(); s.insert(s.end(), t.begin(), t.end()); return bill(s); }, Want::Sound, kValid},
    {"TextAfterIea", Prog::Run, [] { return raw(join(demo()) + "END OF EXPORT\n"); }, Want::Sound, kValid},
    {"SegmentOf40Elements", Prog::Run, [] { return bill(inserted(demo(), "LX*1", {"NTE*ADD" + std::string(40, '*') + "X"})); }, Want::Sound, kValid},
    {"BlankIsa13TrackerGarbage", Prog::Run, [] { Segs s = demo(); s[0] = blankIsa13(s[0]); Input in = bill(s); in.tracker = "garbage\r\n"; return in; }, Want::Refused, "Cannot generate valid transmission ID."},
    {"BlankIsa13TrackerAtTop", Prog::Run, [] { Segs s = demo(); s[0] = blankIsa13(s[0]); Input in = bill(s); in.tracker = "999999999\r\n"; return in; }, Want::Sound, kValid, "000000001"},
    {"Isa13NamesAPath", Prog::Run, [] { Segs s = demo(); s[0].replace(90, 9, "../../../"); return bill(s); }, Want::Refused, "that is not nine digits"},
    {"St01DamagedFromTheFuzzer", Prog::Run, [] { return bill(replaced(replaced(demo(), "ST*837*0001", "ST*8<<37*0021*005010X222A1"), "SE*25*0001", "SE*25*0021")); }, Want::Refused, "segment 3 (line 3), \"ST*8<<37*0021*005010X222A1~\": an envelope segment ST whose elements hold \"<\""},
    {"Isa01TheDropMark", Prog::Run, [] { Segs s = demo(); s[0].replace(4, 2, "<<"); return bill(s); }, Want::Refused, "an envelope segment ISA whose elements hold \"<\""},
    {"Gs01TheDropMark", Prog::Run, [] { return bill(replaced(demo(), "GS*HC", "GS*<<*1234567890*9876543210*20261221*1705*101*X*005010X222A1")); }, Want::Refused, "an envelope segment GS whose elements hold \"<\""},
    {"Bill2St01WithALessThanSign", Prog::Run, [] { return bill(replaced(demo(), "ST*837*0002", "ST*A<B*0002*005010X222A1")); }, Want::Refused, "segment 30 (line 30), \"ST*A<B*0002*005010X222A1~\": an envelope segment ST"},
    {"ClaimNumberTheDropMark", Prog::Run, [] { return bill(replaced(demo(), "CLM*26463774", "CLM*<<*100***11:B:1*Y*A*Y*I")); }, Want::Refused, "\"CLM*<<*100***11:B:1*Y*A*Y*I~\": a segment whose element 1 or 3 is \"<<\""},
    {"LoneElementSeparatorInABill", Prog::Run, [] { return bill(inserted(demo(), "LX*1", {"*"})); }, Want::Refused, "\"*~\": a segment without a tag"},
    {"StrayTwoOutsideAMarkedRun", Prog::Run, [] { return bill(inserted(demo(), "LX*1", {"2XYZ"})); }, Want::Refused, "a segment whose tag \"2XYZ\" is not a segment identifier"},
    {"BytesBeforeATag", Prog::Run, [] { return bill(inserted(demo(), "LX*1", {std::string(10, '\x9A') + "NTE*ADD*X"})); }, Want::Refused, "is not a segment identifier"},
    {"LowerCaseLetterInATag", Prog::Run, [] { return bill(replaced(demo(), "DTP*472*D8*20261203", "DtP*472*D8*20261203")); }, Want::Sound, kValid},
    {"OneLineRefusalNamesTheSegment", Prog::Run, [] { return bill(without(demo(), "SE*25*0001"), "~"); }, Want::Refused, "cannot be processed: segment 29, \"ST*837*0002*005010X222A1~\": the transaction set opened at segment 3 has no SE"},
    {"RefusalNamesTheSegmentAndItsLine", Prog::Run, [] { return raw("\r\n\r\n" + join(without(demo(), "SE*25*0001"))); }, Want::Refused, "cannot be processed: segment 29 (line 31), \"ST*837*0002*005010X222A1~\": the transaction set opened at segment 3 (line 5) has no SE"},
    {"ByteOrderMarkBeforeIsa", Prog::Run, [] { return raw("\xEF\xBB\xBF" + join(demo())); }, Want::Sound, kValid},
    {"BlanksAndLineBreaksBeforeIsa", Prog::Run, [] { return raw("   \r\n\n\t  " + join(demo())); }, Want::Sound, kValid},
    {"ByteOrderMarkAndBlankIsa13", Prog::Run, [] { Segs s = demo(); s[0] = blankIsa13(s[0]); return raw("\xEF\xBB\xBF\r\n" + join(s)); }, Want::Sound, kValid, "000000042"},
    {"Isa13WithAComponentSeparator", Prog::Run, [] { Segs s = demo(); s[0].replace(90, 9, "00000:101"); return bill(s); }, Want::Refused, "that is not nine digits"},
    // ---- broken control tables under the demo billing file
    {"SegmentIdNotANumber", Prog::Run, [] { return table("SegmentID.ctl", edited(segmentIdFile(), "19,CLM", "X9,CLM")); }, Want::Sound, kValid},
    {"SegmentIdOutOfRange", Prog::Run, [] { return table("SegmentID.ctl", edited(segmentIdFile(), "19,CLM", "300,CLM")); }, Want::Sound, kValid},
    {"BindingFieldOutOfRange", Prog::Run, [] { return table("SegmentID.ctl", edited(segmentIdFile(), "<START_SEG_PROC_FN_TABLE>\n", "<START_SEG_PROC_FN_TABLE>\n19:99:0:INCNUMCLAIMS\n19:1:77:INCNUMCLAIMS\n-3:1:0:INCNUMCLAIMS\n")); }, Want::Sound, kValid},
    {"BindingUnknownFunction", Prog::Run, [] { return table("SegmentID.ctl", edited(segmentIdFile(), "<START_SEG_PROC_FN_TABLE>\n", "<START_SEG_PROC_FN_TABLE>\n19:1:0:NOSUCHFUNCTION\n")); }, Want::Sound, kValid},
    {"SegmentIdMissingEndTag", Prog::Run, [] { return table("SegmentID.ctl", edited(segmentIdFile(), "<END_SEG_ID_TABLE>", "")); }, Want::Sound, kValid},
    {"SegmentIdEmpty", Prog::Run, [] { return table("SegmentID.ctl", ""); }, Want::NoClaim, "no bill passed its checks"},
    {"ReportControlMissingEndTag", Prog::Run, [] { return table("RPTCTL837.ctl", edited(vqtest::readFile(src("data/RPTCTL837.ctl")), "<END_", "<ENDX_")); }, Want::Sound, kValid},
    // ---- 835 remittances
    {"RemitEmpty", Prog::Remit, [] { return Input{}; }, Want::Refused, "was not converted completely"},
    {"RemitBinaryBytes", Prog::Remit, [] { return raw(bytes(4096, 9)); }, Want::Refused, "was not converted completely"},
    {"RemitNoIsa", Prog::Remit, [] { return remit(without(remitSample(), "ISA")); }, Want::Refused, "a segment before the interchange header ISA"},
    {"RemitComponentSeparatorIsElementSeparator", Prog::Remit, [] { Segs s = remitSample(); s[0][104] = '*'; return remit(s); }, Want::Refused, "not of their fixed widths"},
    {"RemitNulBytes", Prog::Remit, [] { return remit(replaced(remitSample(), "NM1*QC", std::string("NM1*QC*1*LA\0T1*FIRST", 20))); }, Want::Sound, "converted"},
    {"RemitMissingSe", Prog::Remit, [] { return remit(without(remitSample(), "SE*")); }, Want::Refused, "its SE is missing or misplaced"},
    {"RemitMissingGeIea", Prog::Remit, [] { Segs s = remitSample(); s.resize(s.size() - 2); return remit(s); }, Want::Refused, "ends without the GE trailer"},
    {"RemitMissingAllTrailers", Prog::Remit, [] { Segs s = remitSample(); s.resize(s.size() - 3); return remit(s); }, Want::Refused, "ends without the SE trailer"},
    {"RemitPayeeNameClimbsFolders", Prog::Remit, [] { return remit(replaced(remitSample(), "N1*PE", "N1*PE*../../../ESCAPE*XX*1234567890")); }, Want::Sound, "converted"},
    {"RemitHtmlInPayeeName", Prog::Remit, [] { return remit(replaced(remitSample(), "N1*PE", "N1*PE*<b>ACME</b>*XX*1234567890")); }, Want::Sound, "converted"},
    {"RemitCrLfLineEnds", Prog::Remit, [] { return remit(remitSample(), "~\r\n"); }, Want::Sound, "converted"},
    {"RemitLowerCaseLetterInAClpTag", Prog::Remit, [] { return raw(vqtest::readFile(src("tests/fuzz/corpus/fuzz_remit/lower-case-letter-in-a-clp-tag"))); }, Want::Sound, "converted", nullptr, "~CLP*C5*1*50*5**12*ICN5~"},
    {"RemitBytesBeforeAClpTag", Prog::Remit, [] { return raw(vqtest::readFile(src("tests/fuzz/corpus/fuzz_remit/bytes-before-a-clp-tag"))); }, Want::Refused, "CLP*C6*1*40*4**12*ICN6~\": a segment whose tag"},
    {"RemitLowerCaseClpAndBytesBeforeAClp", Prog::Remit, [] { return raw(vqtest::readFile(src("tests/fuzz/corpus/fuzz_remit/lower-case-clp-and-bytes-before-a-clp"))); }, Want::Refused, "is not a segment identifier"},
    {"RemitTrailerTagAfterTheElementSeparator", Prog::Remit, [] { return remit(inserted(remitSample(), "DTM*472", {"*SE*5*0001"})); }, Want::Refused, "segment 12, \"*SE*5*0001~\": a segment without a tag"},
    {"RemitDigitsAfterTheElementSeparator", Prog::Remit, [] { return remit(inserted(remitSample(), "DTM*472", {"*1811901945"})); }, Want::Refused, "a segment without a tag"},
    {"RemitClaimNumberTheDropMark", Prog::Remit, [] { return raw(vqtest::readFile(src("tests/fuzz/corpus/fuzz_remit/clp01-the-drop-mark"))); }, Want::Refused, "segment 9, \"CLP*<<*1*100*10.25**12*ICN1~\": a segment whose element 1 or 3 is \"<<\""},
    {"RemitSt01TheDropMark", Prog::Remit, [] { return remit(replaced(remitSample(), "ST*835", "ST*<<*0001")); }, Want::Refused, "an envelope segment ST whose elements hold \"<\""},
    {"RemitByteOrderMark", Prog::Remit, [] { return raw("\xEF\xBB\xBF" + join(remitSample(), "~")); }, Want::Sound, "converted", nullptr, "~CLP*C1*"},
    {"RemitBlankLinesBeforeIsa", Prog::Remit, [] { return raw("\n  \n" + join(remitSample(), "~\n")); }, Want::Sound, "converted", nullptr, "~CLP*C1*"},
    {"RemitSegmentOf1MB", Prog::Remit, [] { return remit(inserted(remitSample(), "CLP*", {"NTE*ADD*" + std::string(1 << 20, 'A')})); }, Want::Refused, "is longer than"},
    // Amounts a split sums and cuts: refused before any part, naming the segment.
    {"RemitBpr02BeyondTheMoneyRange", Prog::Remit, [] { return cutRemit(withElement(twoGroups(), "BPR*", 2, "99999999999999999"), 5); }, Want::Refused, "segment 4 \"BPR*I*99999999999999999*C*CHK************20140331\": the payment amount BPR02 \"99999999999999999\" is beyond the range of an amount"},
    {"RemitBpr02NotANumber", Prog::Remit, [] { return remit(withElement(remitSample(), "BPR*", 2, "TEN")); }, Want::Refused, "the payment amount BPR02 \"TEN\" is not a number"},
    {"RemitClp04NotANumber", Prog::Remit, [] { return remit(withElement(remitSample(), "CLP*", 4, "1O.25")); }, Want::Refused, "segment 9 \"CLP*C1*1*100*1O.25**12*ICN1\": the claim payment amount CLP04 \"1O.25\" is not a number"},
    {"RemitClp04Empty", Prog::Remit, [] { return remit(withElement(remitSample(), "CLP*", 4, "")); }, Want::Refused, "CLP04 \"\" is not a number"},
    {"RemitClp04OfFiveDecimals", Prog::Remit, [] { return remit(withElement(remitSample(), "CLP*", 4, "10.25001")); }, Want::Refused, "has more decimals than the split into parts can carry exactly"},
    {"RemitClaimsAddUpBeyondTheRange", Prog::Remit, [] { Segs s = withElement(twoGroups(), "CLP*C1", 4, "900000000000000"); return remit(withElement(s, "CLP*C2", 4, "900000000000000")); }, Want::Refused, "add up beyond the range of an amount"},
    {"RemitHalfCentClaimsSplitExactly", Prog::Remit, [] { return tinyClaims(450, "0.005", "2.25"); }, Want::Sound, "converted"},
    // Transaction sets that cannot give parts to import.
    {"RemitSetWithoutBpr", Prog::Remit, [] { return cutRemit(without(twoGroups(), "BPR*I*20.00"), 1); }, Want::Refused, "segment 30 \"CLP*C4*1*100*10**12*ICN4\": the transaction set 0002 (segment 25) has no BPR before its first claim"},
    {"RemitSetWithTwoBprs", Prog::Remit, [] { return remit(inserted(remitSample(), "TRN*", {"BPR*I*1*C*CHK"})); }, Want::Refused, "a second BPR in the transaction set 0001"},
    {"RemitBprAfterAClaim", Prog::Remit, [] { return remit(inserted(remitSample(), "SE*", {"BPR*I*1*C*CHK"})); }, Want::Refused, "a BPR after the claims of the transaction set 0001"},
    {"RemitSetWithoutClaims", Prog::Remit, [] { Segs s = twoGroups(); std::size_t a = find(s, "CLP*C6"), b = find(s, "SE*12*0003"); s.erase(s.begin() + static_cast<long>(a), s.begin() + static_cast<long>(b)); return remit(s); }, Want::Refused, "segment 50 \"SE*12*0003\": the transaction set 0003 (segment 44) holds no claim (CLP)"},
    {"RemitWithoutAnyClaim", Prog::Remit, [] { Segs s = remitSample(); std::size_t a = find(s, "CLP*"), b = find(s, "SE*"); s.erase(s.begin() + static_cast<long>(a), s.begin() + static_cast<long>(b)); return remit(s); }, Want::Refused, "holds no claim (CLP)"},
    {"RemitTwoInterchanges", Prog::Remit, [] { Segs s = remitSample(), t = remitSample(); s.insert(s.end(), t.begin(), t.end()); return remit(s); }, Want::Refused, "a second interchange"},
    {"RemitEmptySt02", Prog::Remit, [] { return remit(replaced(remitSample(), "ST*", "ST*835*")); }, Want::Refused, "the transaction set control number ST02 is empty"},
    // Trailers that do not match their headers: every part's trailers are
    // written from the headers the part holds.
    {"RemitTrailersOfOtherNumbers", Prog::Remit, [] { Segs s = replaced(twoGroups(), "SE*17*0002", "SE*17*4444"); s = replaced(s, "GE*2*77", "GE*2*99999"); return cutRemit(replaced(s, "IEA*", "IEA*2*000000999"), 1); }, Want::Sound, "converted"},
    {"RemitTrailersWithoutNumbers", Prog::Remit, [] { Segs s = replaced(twoGroups(), "SE*22*0001", "SE*22"); s = replaced(s, "GE*1*78", "GE*1*"); return cutRemit(replaced(s, "IEA*", "IEA*2"), 2); }, Want::Sound, "converted"},
    {"RemitSt02OfTenDigits", Prog::Remit, [] { Segs s = replaced(twoGroups(), "ST*835*0001", "ST*835*9999999996"); return cutRemit(replaced(s, "SE*22*0001", "SE*22*9999999996"), 1); }, Want::Sound, "converted"},
    // A trace ahead of the BPR goes with the BPR into every part.
    {"RemitTraceAheadOfTheBpr", Prog::Remit, [] { Segs s = twoGroups(); std::size_t trn = find(s, "TRN*"), bpr = find(s, "BPR*"); std::swap(s[trn], s[bpr]); return cutRemit(s, 1); }, Want::Sound, "converted"},
    // Runs of the office's notes, holding claims the reader drops.
    {"RemitMarkedRunsAroundClaims", Prog::Remit, [] { Segs s = inserted(twoGroups(), "CLP*C2", {"3 NOTES", "CLP*X1*1*100*5**12*ICNX", "NM1*QC*1*NOTE", "4 END"}); return cutRemit(inserted(s, "CLP*C5", {"1 NOTES", "CLP*X2*1*1*1", "2"}), 1); }, Want::Sound, "converted"},
};
// clang-format on

// ------------------------------------------------------------ running

struct Ran {
    // Stays -1 when the program could not be started, which keeps a failed start from passing for
    // exit status 0.
    int code = -1;
    std::string output;
};

// Runs one program to its end and returns its exit status with all it printed. No shell is
// involved, so blanks, quotes and other signs in a path reach the program unchanged.
Ran spawn(const std::vector<std::string>& args, const std::string& log) {
    std::vector<char*> argv;
    // The pointers lead into args, which outlives the call. posix_spawn wants them non-const by
    // its signature but does not write through them.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // The argument list has to end with a null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Has to come after the open: the actions are carried out in order, and standard error is to
    // join the log that descriptor 1 then stands for, in place of the terminal.
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = 0;
    Ran r;
    // posix_spawn does not search PATH, so the first argument must be a path to the program. The
    // child gets the environment of the test itself.
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) {
        int st = 0;
        // Waiting also makes the log complete before it is read below.
        waitpid(pid, &st, 0);
        // A death by signal is mapped to 128 and more, as shells do: signal 11 gives 139. The
        // corpus test relies on this to tell a crash from a refusal.
        r.code = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
    posix_spawn_file_actions_destroy(&fa);
    r.output = vqtest::readFile(log);
    return r;
}

// Every file under dir (but skip) with its content.
std::map<std::string, std::string> tree(const std::string& dir, const std::string& skip) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        std::string p = e.path().string();
        // skip is compared as a prefix of the path, so a file beside the output folder whose name
        // begins with the same letters would be left out too; keep other names in the test folder
        // distinct. Folders themselves are not recorded.
        if (p.compare(0, skip.size(), skip) == 0 || !e.is_regular_file()) continue;
        out[p] = vqtest::readFile(p);
    }
    return out;
}

// era: the files are ERA parts, which may hold several groups and sets.
bool nodeReads(const std::vector<std::string>& files, std::string& why, bool era = false) {
    // env looks node up in PATH, which spawn() itself does not do.
    std::vector<std::string> args = {"/usr/bin/env", "node", src("tests/x12check/check.js")};
    if (era) args.push_back("--era");
    args.insert(args.end(), files.begin(), files.end());
    // The log goes to a folder of its own. In the test's folder it would show up as a file written
    // outside the output folder.
    vqtest::TempDir d;
    Ran r = spawn(args, d.file("node.log"));
    why = r.output;
    return r.code == 0;
}

// The texts of ERA parts ("remit.835" + number + payee + ".era"), in the
// order of their numbers.
std::vector<std::string> partTexts(std::vector<std::string> files) {
    // "remit.83512ACME.era" gives 12: strtol starts after ".835" and stops at the first character
    // that is no digit. A name without ".835", or with no digit after it, counts as 0.
    auto number = [](const std::string& f) {
        std::string n = fs::path(f).filename().string();
        std::size_t p = n.find(".835");
        return p == std::string::npos ? 0L : std::strtol(n.c_str() + p + 4, nullptr, 10);
    };
    // Sorted as numbers, since by name part 10 would come before part 2, and the check of a split
    // reads the claims in the order of the parts.
    std::sort(files.begin(), files.end(), [&](const auto& a, const auto& b) { return number(a) < number(b); });
    std::vector<std::string> texts;
    for (const auto& f : files) texts.push_back(vqtest::readFile(f));
    return texts;
}

// GoogleTest finds this by the type of its argument, so it has to stay in the namespace of Row.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class Malformed : public ::testing::TestWithParam<Row> {};

TEST_P(Malformed, OutcomeAndNothingLostOrLeftBehind) {
    const Row& row = GetParam();
    vqtest::TempDir dir;
    const std::string data = dir.file("data"), out = dir.file("out"), tracker = data + "/LastTransmissionIDUsed.bin";
    // Each test works on its own copy, because the programs write into the data folder: tracker,
    // error log, locks and configuration store.
    fs::copy(std::string(VQ_BIN_DIR) + "/data", data, fs::copy_options::recursive);
    Input in = row.make();
    // Written after the copy, so the row's tables and its tracker win over the shipped files.
    for (const auto& [file, content] : in.tables) dir.write("data/" + file, content);
    dir.write("data/LastTransmissionIDUsed.bin", in.tracker);
    const bool remit = row.prog == Prog::Remit;
    // vqremit is given no output folder, and its parts are looked for beside its input, so the 835
    // is put straight into out. The billing file stays apart from the claim files.
    const std::string input = remit ? dir.write("out/remit.835", in.text) : dir.write("in/bill.txt", in.text);
    if (!remit) fs::create_directories(out);
    // Taken after the whole input is in place and before the program starts, so a later difference
    // is the program's doing. The output folder is left out here and in the second snapshot.
    const auto before = tree(dir.path(), out);
    // Asked before the run, while the file still has the row's text: an accepted billing run
    // rewrites its input. The answer is needed again at the end of the test.
    const StructureVerdict verdict = checkX12Structure(CString(input), "billing file", '*');

    std::vector<std::string> args;
    if (remit)
        args = {std::string(VQ_BIN_DIR) + "/vqremit", "--data", data, "--params", src("data/demo.cfg"), "--era", input};
    else
        args = {std::string(VQ_BIN_DIR) + "/vqrun", "--data", data, "--params", src("data/demo.cfg"), "--out", out, input};
    Ran r = spawn(args, dir.file("run.log"));
    SCOPED_TRACE(r.output.substr(0, 2000));
    // Nothing below would mean much after a crash, so the test stops here.
    ASSERT_LT(r.code, 128) << "the program died";

    // Outputs, temporary files and parts in the output folder.
    std::vector<std::string> outputs, sound;
    // An 835 input lies in this folder too, but it ends in neither ".clm" nor ".era" and so is not
    // taken for an output.
    for (const auto& e : fs::directory_iterator(out)) {
        std::string n = e.path().filename().string();
        EXPECT_EQ(n.find(".tmp"), std::string::npos) << "temporary file " << n;
        EXPECT_EQ(n.find(".part"), std::string::npos) << "unfinished part " << n;
        // The length is tested first: for a name of fewer than four characters the subtraction
        // would wrap around and compare() would throw.
        if (n.size() > 4 && (n.compare(n.size() - 4, 4, ".clm") == 0 || n.compare(n.size() - 4, 4, ".era") == 0))
            outputs.push_back(e.path().string());
    }
    // Status 3 means "no claim file" for vqrun alone; from vqremit it counts as a refusal like any
    // other status but 0.
    const bool noClaim = !remit && r.code == 3;
    const bool refused = r.code != 0 && !noClaim;
    if (row.want == Want::NoClaim) {
        EXPECT_TRUE(noClaim) << "expected a run without a claim file";
        EXPECT_TRUE(outputs.empty()) << "a run that left every bill out wrote a claim file";
    }
    // A run that ends with status 3 gets past this check, and is caught further down where a sound
    // run must have an output.
    if (row.want == Want::Sound) {
        EXPECT_FALSE(refused) << "expected a sound output";
    }
    if (row.want == Want::Refused) {
        EXPECT_TRUE(refused) << "expected a refusal";
    }
    if (*row.message) {
        EXPECT_NE(r.output.find(row.message), std::string::npos) << "expected the message: " << row.message;
    }
    if (refused) {
        // The one place where the input is compared: the snapshots leave out the output folder,
        // where the 835 lies, and the comparison below passes over a billing file because accepted
        // runs may change it.
        EXPECT_EQ(vqtest::readFile(input), in.text) << "a refused input was changed";
        EXPECT_TRUE(outputs.empty()) << "a refused input left " << outputs.size() << " claim files or parts";
    } else {
        if (row.want == Want::Sound) {
        EXPECT_FALSE(outputs.empty()) << "no claim file or part";
    }
        std::string all;
        for (const auto& f : outputs) {
            std::string why = vqtest::checkInterchange(vqtest::readFile(f), !remit);
            EXPECT_EQ(why, "") << f;
            all += vqtest::readFile(f);
            if (row.id) {
                // Offset 90 is ISA13 again, read from the file itself and not through a parser.
                EXPECT_EQ(vqtest::readFile(f).substr(90, 9), row.id) << f << ": ISA13";
            }
        }
        if (row.holds) {
            EXPECT_NE(all.find(row.holds), std::string::npos) << "the outputs lack " << row.holds;
        }
        if (remit) {
            // The parts are held against the row's own text without its marked runs, because the
            // program drops the claims inside them: X1 and X2 of RemitMarkedRunsAroundClaims must
            // not be missed here.
            EXPECT_EQ(vqtest::checkEraSplit(vqtest::dropMarkedRuns(in.text), partTexts(outputs)), "");
        }
        std::string why;
        // A run without a claim file comes this way too and has nothing to hand to the parser.
        if (!outputs.empty()) {
        EXPECT_TRUE(nodeReads(outputs, why, remit)) << why;
    }
        // Reports show names as text, never as markup.
        for (const auto& e : fs::directory_iterator(out)) {
            std::string n = e.path().filename().string();
            if (n.size() > 5 && n.compare(n.size() - 5, 5, ".html") == 0) {
                std::string html = vqtest::readFile(e.path().string());
                // Upper case on both sides finds the markup in whatever letter case the report
                // writes it.
                for (auto& c : html) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                EXPECT_EQ(html.find("<SCRIPT"), std::string::npos) << n;
                EXPECT_EQ(html.find("<B>JANE"), std::string::npos) << n;
            }
        }
    }

    // The tracker, and nothing written outside the output folder.
    std::string t = vqtest::readFile(tracker);
    // Refused runs are left out because their tracker may hold anything, such as the "garbage" of
    // BlankIsa13TrackerGarbage. After 999999999 the next id is 000000001, so the nine digits hold
    // there as well.
    if (!refused) {
        // Stops the test on a short tracker, so that the check below always looks at nine
        // characters.
        ASSERT_GE(t.size(), 9u);
        EXPECT_EQ(t.substr(0, 9).find_first_not_of("0123456789"), std::string::npos) << "tracker " << t;
    }
    auto after = tree(dir.path(), out);
    for (auto& [p, content] : before) {
        // The three files that an accepted run may change: the tracker when an id is drawn, the
        // billing file when it is rewritten, and the error log when something is noted.
        if (p == tracker || p == input || p == data + "/VarnoquisteSystemError.log") continue;
        // count() is asked first, so a file that has vanished fails here instead of being added to
        // the map by the subscript.
        EXPECT_TRUE(after.count(p) && after[p] == content) << p << " changed";
    }
    for (auto& [p, content] : after) {
        // The log and the program's own configuration store, made on first use.
        if (p == dir.file("run.log") || p == data + "/VarnoquisteSystemError.log" || p == data + "/VarnoquisteConfig.db")
            continue;
        // Lock files are let pass inside the data folder; anywhere else they are reported.
        if (p.compare(0, data.size() + 1, data + "/") == 0 && p.find(".lock") != std::string::npos) continue;
        EXPECT_TRUE(before.count(p)) << p << " was written outside the output folder";
    }
    if (refused) {
        // Compared with its line end included, so even a rewrite with the same number but other
        // bytes is noticed.
        EXPECT_EQ(t, in.tracker) << "a refused run moved the tracker";
    }
    // A refused billing file is refused with its reason alone: the run read
    // beside the check logs nothing of it.
    if (refused && !remit) {
        const std::string log = data + "/VarnoquisteSystemError.log";
        // The log may be absent before the run, after it or both times; it then counts as empty.
        // before is const, hence at() and not the subscript.
        const std::string was = before.count(log) ? before.at(log) : "", now = after.count(log) ? after.at(log) : "";
        // The old log must still be the beginning of the new one, which also makes was.size() the
        // right place to start reading what this run added.
        EXPECT_EQ(now.compare(0, was.size(), was), 0) << "the log was rewritten";
        // Looks for the path of the input, not its content, and only in the part added by this
        // run, so older entries of the shipped log do not count.
        EXPECT_EQ(now.find(input, was.size()), std::string::npos) << "a refused run logged: " << now.substr(was.size());
    }
    // Concerns billing files that the check accepted and the run did not refuse. The input on disk
    // is now the rewrite, so the second call to the check judges another text than the first did.
    if (!remit && !refused && verdict.refusal.IsEmpty()) {
        EXPECT_TRUE(verdict.rewriteKeepsEnvelopes);
        EXPECT_EQ(checkX12Structure(CString(input), "billing file", '*').refusal, "") << "the check refuses the rewrite";
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, Malformed, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& i) { return std::string(i.param.name); });

// A lower bound for the table as a whole, so that rows cannot drop out in number without a test
// failing.
TEST(MalformedCorpus, HoldsFortyInputsOrMore) { EXPECT_GE(std::size(kRows), 40u); }

// ------------------------------------------------------------ ERA splits

// The 835 inputs a split is tried on: every public sample, the fuzz seeds,
// and the nine-claim sample with its group twice (the second a group of its
// own numbers), each also from the exempt sender.
struct SplitInput {
    // The name is used in failure messages, so it should tell which sample and which sender was
    // tried.
    std::string name, text;
    bool exempt = false;
};
std::vector<SplitInput> splitInputs() {
    std::vector<SplitInput> in;
    // Whatever files the sample folder holds are taken, so a new sample there is tried without a
    // change here.
    for (const auto& e : fs::directory_iterator(std::string(VQ_SAMPLES_DIR) + "/X221A1"))
        in.push_back({e.path().filename().string(), vqtest::readFile(e.path().string())});
    for (const char* seed : {"two-groups.835", "one-claim.835", "many-claims.835"})
        in.push_back({seed, vqtest::readFile(src("tests/fuzz/corpus/fuzz_remit/") + seed)});
    Segs nine = split(vqtest::readFile(std::string(VQ_SAMPLES_DIR) + "/X221A1/multiple-claims-single-check.edi"));
    // The ISA and the first group, without the IEA, which is written anew once the second group is
    // in.
    Segs doubled(nine.begin(), nine.end() - 1);
    // Runs from the segment after the ISA to the one before the IEA, so the group is copied
    // without the envelope around it. This needs the IEA to be the last segment of the sample.
    for (std::size_t i = 1; i + 1 < nine.size(); ++i) {
        std::string seg = nine[i];
        // Cuts the GS at its control number 278 and writes 279 with the elements that follow it.
        // The search runs from the end, so an equal number in an earlier element is not hit. The
        // GE below gets the same 279.
        if (seg.compare(0, 3, "GS*") == 0) seg = seg.substr(0, seg.rfind("*278*")) + "*279*X*005010X221A1";
        if (seg.compare(0, 3, "GE*") == 0) seg = "GE*1*279";
        doubled.push_back(seg);
    }
    // Counts two groups now.
    doubled.push_back("IEA*2*000000195");
    in.push_back({"nine-claims-group-twice", join(doubled, "~")});
    // Fixed before the loop, because the loop appends to the same vector and would otherwise never
    // reach its end.
    const std::size_t n = in.size();
    for (std::size_t i = 0; i < n; ++i) {
        // The same sender as the exempt one of the data folder.
        SplitInput x = in[i];
        x.name += " exempt";
        // The sender is ISA06, fifteen bytes from offset 35. The name is padded with blanks to
        // that width, so the ISA keeps its length; the text has to begin with the ISA for the
        // offset to hold.
        x.text.replace(35, 15, "EXEMPT001      ");
        x.exempt = true;
        in.push_back(x);
    }
    return in;
}

// Converts every input at claim limits 1 to 3 with vqremit and the shipped
// tables, and reads every part per transaction set: each set has its BPR
// ahead of its claims, its TRN and N1 loops and an LX before its first
// claim, holds claims, and pays exactly them when it is a piece cut from a
// set; the pieces pay what the set pays, and hold its claims in order.
TEST(EraSplit, EveryPartOfEverySetIsSoundAtLimitsOneToThree) {
    const auto inputs = splitInputs();
    // Half of the inputs are the exempt copies, so this asks for ten different texts at least. An
    // empty or missing set of samples would otherwise let the loops pass with nothing tried.
    ASSERT_GE(inputs.size(), 20u);
    vqtest::TempDir dir;
    const std::string data = dir.file("data");
    fs::copy(std::string(VQ_BIN_DIR) + "/data", data, fs::copy_options::recursive);
    // Added to the shipped settings and not in place of them. The line break in front keeps the
    // new line apart even if the file does not end with one. The name has to match the sender
    // written by splitInputs().
    dir.write("data/settings.ctl", vqtest::readFile(data + "/settings.ctl") + "\nRemitExemptSender: EXEMPT001\n");
    int cut = 0;
    for (const SplitInput& in : inputs) {
        std::vector<vqtest::EraSet> sets;
        ASSERT_EQ(vqtest::readEraSets(in.text, sets), "") << in.name;
        bool balanced = true;
        // Payment and claims may rightly differ, for instance through provider adjustments (PLB),
        // so the input itself decides whether its parts can be held to an exact match below.
        for (const auto& st : sets) balanced = balanced && st.bpr == st.claimSum;
        for (int limit : {1, 2, 3}) {
            SCOPED_TRACE(in.name + ", limit " + std::to_string(limit));
            dir.write("data/REMIT.835.ctl", claimLimitTable(limit));
            // A new folder for each run, so parts made at one limit are not counted at the next.
            // The counter moves on here, hence the cut - 1 two lines further: the first run uses
            // out0 in both places.
            const std::string out = dir.file("out" + std::to_string(cut++));
            fs::create_directories(out);
            const std::string file = dir.write("out" + std::to_string(cut - 1) + "/remit.835", in.text);
            Ran r = spawn({std::string(VQ_BIN_DIR) + "/vqremit", "--data", data, "--params", src("data/demo.cfg"), "--era", file},
                          dir.file("run.log"));
            // Ends the whole test at the first input that is not converted; the trace above names
            // the input and the limit.
            ASSERT_EQ(r.code, 0) << r.output;
            std::vector<std::string> files;
            for (const auto& e : fs::directory_iterator(out))
                if (e.path().extension() == ".era") files.push_back(e.path().string());
            const auto parts = partTexts(files);
            EXPECT_EQ(vqtest::checkEraSplit(in.text, parts), "");
            // Where the remittance pays exactly its claims, so does every
            // transaction set of every part.
            for (std::size_t p = 0; balanced && p < parts.size(); ++p) {
                std::vector<vqtest::EraSet> got;
                ASSERT_EQ(vqtest::readEraSets(parts[p], got), "");
                for (const auto& st : got)
                    EXPECT_EQ(st.bpr, st.claimSum) << "part " << p + 1 << ", ST " << st.st02;
            }
            std::string why;
            // All parts of one split go to the parser in a single run.
            EXPECT_TRUE(nodeReads(files, why, true)) << why;
        }
    }
}

}  // namespace
