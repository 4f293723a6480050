/*
 * Checks how control files are cut into sections, lines and values, and how entries reach the
 * system error log. The parsing tests feed text through two local helpers, one that searches the
 * start tag and collects lines up to the end tag, and one that splits a line at a separator. The
 * log tests write to a scratch folder under a fixed clock and compare the file byte for byte. The
 * log's file name, clock and hook are process-wide, so a test that sets them has to put them back
 * before its scratch folder and locals go.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "platform/clock.h"
#include "support/testenv.h"
#include "tables/ctlfile.h"

namespace {

// The flag from readStartTag is handed on to the line reader, which gives no line when the tag was
// not found; a missing section thus comes out as an empty list. upper chooses between the
// upper-casing reader and the case-keeping one, whose end-tag rules differ.
std::vector<std::string> section(const std::string& text, const char* start, const char* end, bool upper = true) {
    std::istringstream in(text);
    bool notFound = readStartTag(in, start);
    std::vector<std::string> out;
    CString line;
    while (upper ? readFileWithTag(in, notFound, end, line) : readFileWithTagNoUpper(in, notFound, end, line))
        out.push_back(line.str());
    return out;
}

// getNxtVal returns the position to go on from, negative once the last value is out. The loop
// tests after storing, because the call that returns a negative position still delivers a value.
std::vector<std::string> split(const char* line, char sep) {
    std::vector<std::string> out;
    CString v;
    int i = 0;
    do {
        i = getNxtVal(line, i, sep, v);
        out.push_back(v.str());
    } while (i >= 0);
    return out;
}

using V = std::vector<std::string>;

}  // namespace

TEST(ControlFile, SectionLineRules) {
    const std::string f =
        "before\n<START_PAY_CTL>\nab\n  \n\t\n// comment\nabc\n12345,7.50 // cost\r\n<END_PAY_CTL>\nafter\n";
    // "ab", the blank lines and the comment line are dropped. In the last line the cut at "//"
    // also removes the "\r" but leaves the blank before it.
    EXPECT_EQ(section(f, "<START_PAY_CTL>", "<END_PAY_CTL>"), (V{"ABC", "12345,7.50 "}));
}

TEST(ControlFile, MissingStartTagGivesNothingAndLaterSearchStillWorks) {
    std::istringstream in("<START_B>\nxyz\n<END_B>\n");
    bool nf = readStartTag(in, "<START_A>");
    EXPECT_TRUE(nf);
    CString line;
    EXPECT_FALSE(readFileWithTag(in, nf, "<END_A>", line));
    // The failed search has already read to the end of the stream, so a search must start again
    // from the top to find this tag.
    nf = readStartTag(in, "<START_B>");
    ASSERT_FALSE(nf);
    ASSERT_TRUE(readFileWithTag(in, nf, "<END_B>", line));
    EXPECT_EQ(line, "XYZ");
}

TEST(ControlFile, EndTagRulesAndMissingEnd) {
    // Without an end tag the section runs to the end; the unterminated last
    // line is not a data line.
    EXPECT_EQ(section("<START_X>\naaa\nbbb\nccc", "<START_X>", "<END_X>"), (V{"AAA", "BBB"}));
    // An end tag followed by a comment, or named inside a comment, ends it.
    EXPECT_EQ(section("<START_X>\naaa\n<END_X> // done\nbbb\n", "<START_X>", "<END_X>"), (V{"AAA"}));
    EXPECT_EQ(section("<START_X>\naaa\n// see <END_X>\nbbb\n", "<START_X>", "<END_X>"), (V{"AAA"}));
    // Case-keeping sections end only at a line equal to the tag.
    EXPECT_EQ(section("<START_X>\naaa\n<END_X> \nbbb\n<END_X>\nccc\n", "<START_X>", "<END_X>", false),
              (V{"aaa", "<END_X> ", "bbb"}));
}

TEST(ControlFile, StartTagInCommentIsNotATag) {
    EXPECT_TRUE(section("// <START_X>\naaa\n", "<START_X>", "<END_X>").empty());
    // The start tag is matched without regard to case and with other text around it.
    EXPECT_EQ(section("text <start_x> more\naaa\n", "<START_X>", "<END_X>"), (V{"AAA"}));
}

TEST(ControlFile, OverlongLineIsCutAndLoggedOncePerPiece) {
    vqtest::LogCapture log;
    std::string f = "<START_X>\n" + std::string(5000, 'a') + "\nnext\n";
    auto lines = section(f, "<START_X>", "<END_X>");
    ASSERT_EQ(lines.size(), 2u);
    // Of the 5000 characters the first 4094 are kept; the other 906 are dropped and do not turn
    // into a line of their own.
    EXPECT_EQ(lines[0], std::string(4094, 'A'));
    EXPECT_EQ(lines[1], "NEXT");
    EXPECT_EQ(log.lines, (V{"Line in control file reached maximum character allowed per line.  Line is truncated."}));
    log.lines.clear();
    section("<START_X>\n" + std::string(4094, 'b') + "\n", "<START_X>", "<END_X>");
    EXPECT_TRUE(log.lines.empty());
    // 12283 characters make three full pieces, each with more text behind it, plus one character:
    // three entries. Exactly 4094, as above, fills one piece with nothing left over and logs none.
    section("<START_X>\n" + std::string(3 * 4094 + 1, 'b') + "\n", "<START_X>", "<END_X>");
    EXPECT_EQ(log.lines.size(), 3u);
}

TEST(ControlFile, ValueSplitting) {
    EXPECT_EQ(split("A,,C", ','), (V{"A", "", "C"}));
    EXPECT_EQ(split("A,", ','), (V{"A", ""}));
    // An empty value is kept in the middle and at the end, but a leading separator is passed over.
    EXPECT_EQ(split(",B", ','), (V{"B"}));
    // Blanks around a value are trimmed, a tab is not.
    EXPECT_EQ(split("  x  , y\t ", ','), (V{"x", "y\t"}));
    EXPECT_EQ(split("12345,7.50 ", ','), (V{"12345", "7.50"}));
}

TEST(SystemErrorLog, EntryIsCtimeLineThenMessage) {
    vqtest::TempDir d;
    vq::setTimeZone("UTC");
    vq::setClock([] { return std::time_t(1797769920); });  // 2026-12-20 12:32:00 UTC
    sSysErrLogFilename = CString(d.file("VarnoquisteSystemError.log"));
    outputSystemError("first");
    outputSystemError("");
    EXPECT_EQ(vqtest::readFile(d.file("VarnoquisteSystemError.log")),
              "Sun Dec 20 12:32:00 2026\r\nfirst\r\nSun Dec 20 12:32:00 2026\r\n\r\n");
    // No name, or a folder that does not exist: nothing happens.
    sSysErrLogFilename = CString(d.file("missing/dir/log"));
    outputSystemError("dropped");
    EXPECT_FALSE(vqtest::exists(d.file("missing")));
    sSysErrLogFilename.Empty();
    outputSystemError("dropped");
    vq::setClock(nullptr);
}

// A hold keeps this thread's entries back, each with the time it came, and
// logs them in order or drops them; other threads log as they always do.
TEST(SystemErrorLog, AHoldLogsItsEntriesLaterInOrderOrDropsThem) {
    vqtest::TempDir d;
    vq::setTimeZone("UTC");
    std::time_t now = 1797769920;  // 2026-12-20 12:32:00 UTC
    // The clock reads the local now by reference, so it must be unset before this test returns.
    vq::setClock([&] { return now; });
    const std::string log = d.file("VarnoquisteSystemError.log");
    sSysErrLogFilename = CString(log);
    vqtest::LogCapture hooked;
    {
        SystemErrorHold hold;
        outputSystemError("first");
        now += 60;
        // Joined at once, so that now is not changed while the other thread reads it and the order
        // of entries is fixed.
        std::thread([] { outputSystemError("another thread"); }).join();
        {
            SystemErrorHold inner;  // kept: it joins the outer hold
            outputSystemError("inner");
            inner.release(true);
        }
        {
            SystemErrorHold inner;  // ended without a release: dropped
            outputSystemError("dropped inner");
        }
        now += 60;
        // Releasing the inner hold wrote nothing yet: its entry waits for the outer one.
        EXPECT_EQ(vqtest::readFile(log), "Sun Dec 20 12:33:00 2026\r\nanother thread\r\n");
        EXPECT_EQ(hooked.lines, (V{"another thread"}));
        hold.release(true);
        hold.release(false);  // a second release changes nothing
        // The hold still exists but has been released, so this entry goes straight to the log.
        outputSystemError("after");
    }
    // The file follows the order of logging, not of time: the held "first" of 12:32 stands after
    // the other thread's entry of 12:33.
    EXPECT_EQ(vqtest::readFile(log), "Sun Dec 20 12:33:00 2026\r\nanother thread\r\n"
                                     "Sun Dec 20 12:32:00 2026\r\nfirst\r\n"
                                     "Sun Dec 20 12:33:00 2026\r\ninner\r\n"
                                     "Sun Dec 20 12:34:00 2026\r\nafter\r\n");
    EXPECT_EQ(hooked.lines, (V{"another thread", "first", "inner", "after"}));
    {
        SystemErrorHold hold;
        outputSystemError("refused");
        hold.release(false);
        outputSystemError("logged");
    }
    {
        SystemErrorHold hold;
        outputSystemError("never released");
    }
    EXPECT_EQ(hooked.lines, (V{"another thread", "first", "inner", "after", "logged"}));
    sSysErrLogFilename.Empty();
    vq::setClock(nullptr);
}
