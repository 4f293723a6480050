/*
 * Drives the report engine with small control tables and hand-built segments and checks the exact
 * text that comes out. A control row captures element values from segments as processRpt sees
 * them, and prints a formatted line into tmpRptBuf when its trigger segment arrives. That buffer
 * then moves to the claim report or the error report at the end of a bill, or to both when a
 * header row prints. Tables, buffers and settings are globals, so tests depend on a reset and a
 * load before the first segment. Later tests repeat the work with a ReportThread and compare the
 * results, and the last group runs whole claim files through the engine and reads the finished
 * reports.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <tuple>

#include "engine/report.h"
#include "engine/state.h"
#include "platform/clock.h"
#include "support/engine_env.h"
#include "tests/support/size_limit.h"

namespace {

using V = std::vector<std::string>;

// The parts of a line are group, qualifier pattern, code pattern, long text and short text. Code
// 23 finds the line with 2?, and qualifier AB finds the one with A*. A lookup that passes * as its
// qualifier does not reach the A* line, so POS code 99 has no description there. The line with the
// blank group is expected to be skipped on load.
const char* kCodes =
    "<START_RPT_CODE_DESCRIPTIONS>\n"
    "POS|*|11|OFFICE VISIT|OFFICE\n"
    "POS|*|2?|HOSPITAL OF SOME KIND|HOSPITAL\n"
    "POS|A*|99|SPECIAL|SPECIAL\n"
    "SBR|*|P|PRIMARY PAYER|PRIMARY\n"
    " |*|X|NO GROUP|SKIPPED\n"
    "<END_RPT_CODE_DESCRIPTIONS>\n";

// Puts the engine's global tables, buffers and flags into a known state around each test. Tests
// that play several passes also call SetUp() themselves, so that nothing from one pass reaches the
// next.
class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // %Z prints this name in capitals, as DEMO REPORT.
        vqtest::loadParams({{"RPTNAME", "Demo Report", "c"}});
        clearRptCtlTbl();
        clearRptBuffers();
        resetAllVar();
        bProcessingRemit = false;
        // Loading a report control file also reads RptCodesTbl.ctl from the data folder, so the
        // file and the folder setting must both be in place before load() runs.
        dir.write("data/RptCodesTbl.ctl", kCodes);
        setDataFolder(CString(dir.file("data")));
    }
    void TearDown() override {
        clearRptCtlTbl();
        clearRptBuffers();
        bProcessingRemit = false;
    }

    // Loads a report control file made of the given sections.
    void load(const std::string& rows, const std::string& extra = "") {
        // Sections in extra come before the rows, so trigger resets are already known when the
        // rows that use them are read. A second load replaces the table rather than adding to it.
        dir.write("data/RPT.ctl", extra + "<START_RPT_CTL>\n" + rows + "<END_RPT_CTL>\n");
        loadRptCtlTbl(CString(dir.file("data/RPT.ctl")));
    }

    // Builds a segment whose values fill elements 1, 2, 3 and so on, each in component 0. Element
    // 0 is left alone, matching the numbering that control rows use: 21~1~0~0 reads the first
    // value given here.
    static Segment seg(int id, std::initializer_list<const char*> elems = {}) {
        Segment s;
        s.iSegID = id;
        int e = 0;
        for (const char* v : elems) s[++e][0] = v;
        s.iLastField = e;
        return s;
    }

    // Feeds one segment and returns what it added to the report buffer.
    std::string feed(Segment s) {
        std::size_t before = tmpRptBuf.size();
        processRpt(s, rpt, err);
        // A row that flushes can leave the buffer shorter than it was. substr would then throw for
        // a start past the end, so whatever remains is returned instead.
        std::string added = tmpRptBuf.size() >= before ? tmpRptBuf.substr(before) : tmpRptBuf;
        // Text fed this way is gone from the buffer and cannot reach a stream in a later flush.
        // Tests that need lines to pile up call processRpt directly.
        tmpRptBuf.clear();
        return added;
    }

    // The line one row prints for the given format and values of segment 21.
    std::string format(const std::string& fmt, const V& values) {
        // Gives the row one field for each value. Two values make 20~X|fmt|21~1~0~0|21~2~0~0, so
        // the n-th directive takes the n-th value.
        std::string row = "20~X|" + fmt + "|";
        for (std::size_t k = 0; k < values.size(); ++k) row += (k ? "|21~" : "21~") + std::to_string(k + 1) + "~0~0";
        load(row + "\n");
        Segment s = seg(21);
        for (std::size_t k = 0; k < values.size(); ++k) s[static_cast<int>(k) + 1][0] = values[k].c_str();
        s.iLastField = static_cast<int>(values.size());
        // Segment 21 is captured without printing, since the row's trigger is 20; the line appears
        // with the next call.
        feed(s);
        return feed(seg(20));
    }

    vqtest::TempDir dir;
    std::ostringstream rpt, err;
};

}  // namespace

// Each trigger mode over the same run of segments: values captured from 21,
// trigger 20, and a reset segment between the second and third trigger.
TEST_F(ReportTest, TriggerModes) {
    struct Case {
        const char* mode;
        const char* trigReset;  // RPT_TRIG_RESET section, or "" for the default (IEA)
        int resetSeg;
        V printed;              // at each of the four triggers
    };
    // Mode 1 prints at the first trigger and then waits for the reset segment. X prints at every
    // trigger, in either letter case. B is silent at the first trigger and prints at the second,
    // again so after the reset. S prints from the start but skips the first trigger after a reset.
    // H prints once and no reset re-arms it, and the unknown mode Q prints nothing.
    const Case cases[] = {
        {"1", "20:30\n", 30, {"V=A", "", "V=C", ""}},
        {"1", "", SEGID_IEA, {"V=A", "", "V=C", ""}},
        {"1", "", 30, {"V=A", "", "", ""}},  // 30 does not re-arm without a reset line
        {"X", "20:30\n", 30, {"V=A", "V=B", "V=C", "V=D"}},
        {"x", "", 30, {"V=A", "V=B", "V=C", "V=D"}},
        {"B", "20:30\n", 30, {"", "V=B", "", "V=D"}},
        {"S", "20:30\n", 30, {"V=A", "V=B", "", "V=D"}},
        {"H", "20:30\n", 30, {"V=A", "", "", ""}},
        {"Q", "20:30\n", 30, {"", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("mode ") + c.mode + " reset " + std::to_string(c.resetSeg));
        // Trigger state has to start fresh for each case, and the two streams are not covered by
        // SetUp(), so they are emptied separately.
        SetUp();
        rpt.str("");
        err.str("");
        load("20~" + std::string(c.mode) + "|V=%s|21~1~0~0\n",
             std::string("<START_RPT_TRIG_RESET>\n") + c.trigReset + "<END_RPT_TRIG_RESET>\n");
        V got;
        const char* values[] = {"A", "B", "C", "D"};
        for (int k = 0; k < 4; ++k) {
            // The reset comes before the third value is captured, so a re-armed mode 1 row prints
            // C and not B.
            if (k == 2) feed(seg(c.resetSeg));
            feed(seg(21, {values[k]}));
            std::string line = feed(seg(20));
            // A silent trigger leaves an empty string, while a printed line keeps at least its V=,
            // so the two cannot be confused once the line end is cut.
            if (line.ends_with("\r\n")) line.resize(line.size() - 2);
            got.push_back(line);
        }
        if (std::string(c.mode) == "H") {
            // The header line went out at once, into both reports.
            EXPECT_EQ(rpt.str(), "V=A\r\n");
            EXPECT_EQ(err.str(), "V=A\r\n");
            // feed() returned nothing for the header because its line had already left the buffer;
            // the value is filled in so that the common comparison below still covers the other
            // three triggers.
            got[0] = "V=A";
        } else {
            EXPECT_EQ(rpt.str(), "");
        }
        EXPECT_EQ(got, c.printed);
    }
}

TEST_F(ReportTest, HeaderRowFlushesWhatCameBeforeIntoBothReports) {
    // The field 0~0~0~0 names no segment to capture from, so %s in the header row prints as
    // nothing.
    load("29~X|ISA %s|29~13~0~0\n71~H|CLAIMS FOR %s|0~0~0~0\n");
    Segment isa = seg(29, {"00", "", "", "", "", "", "", "", "", "", "", "", "777"});
    // Called directly because feed() would clear the ISA line from the buffer, and the point is
    // that the header row pushes that waiting line out ahead of itself.
    processRpt(isa, rpt, err);
    Segment first = seg(71);
    processRpt(first, rpt, err);
    EXPECT_EQ(rpt.str(), "ISA 777\r\nCLAIMS FOR \r\n");
    EXPECT_EQ(err.str(), rpt.str());
    EXPECT_TRUE(tmpRptBuf.empty());
    Segment st = seg(71);
    processRpt(st, rpt, err);
    EXPECT_TRUE(tmpRptBuf.empty());  // once per run
}

TEST_F(ReportTest, OccurrenceCountsConsecutiveSegments) {
    // The last number of a field is the occurrence wanted. With 2, the value comes from the second
    // of two 21 segments in a row, while 0 in other rows sets no such condition.
    load("20~X|%s|21~1~0~2\n");
    feed(seg(21, {"FIRST"}));
    feed(seg(21, {"SECOND"}));
    EXPECT_EQ(feed(seg(20)), "SECOND\r\n");
    feed(seg(21, {"FIRST"}));
    feed(seg(22));
    feed(seg(21, {"AGAIN"}));  // not consecutive: occurrence 1 again
    EXPECT_EQ(feed(seg(20)), "\r\n");
}

TEST_F(ReportTest, PrintRestartsOccurrenceForTheRowsThatFollow) {
    // Row 1 prints at the segment; row 2 then no longer sees it as the
    // first occurrence.
    load("21~X|A%s|21~1~0~0\n20~X|B%s|21~1~0~1\n");
    // Row 1 both captures from and triggers on segment 21, so a value is captured before the same
    // segment prints it.
    EXPECT_EQ(feed(seg(21, {"V"})), "AV\r\n");
    EXPECT_EQ(feed(seg(20)), "B\r\n");
}

TEST_F(ReportTest, Directives) {
    // %L prints this global and not the value of its field, though it still uses up a field.
    sBillLineno = "17";
    struct Case { const char* fmt; V values; const char* out; };
    // The format is cut into pieces, each a directive with the text that follows it, and each
    // piece uses one field. %L, %X, %Y and %Z lose their trailing text, as "%Z dropped" shows,
    // while %s, %D, %$ and a well-formed %V keep it. %$ drops $ signs and commas, rounds to cents
    // with halves away from zero (-3.005 gives $-3.01) and prints -0.004 without a minus sign. %D
    // takes six or eight digits. %X takes the second word and %Y the third onward, and both print
    // the whole value when that word is missing.
    const Case cases[] = {
        {"AMT %$ ON %D", {"125.5", "20240131"}, "AMT $125.50 ON 01/31/24"},
        {"%D", {"240131"}, "01/31/24"},
        {"%d!", {"20240131"}, "01/31/24!"},
        {"[%$]", {""}, "[]"},  // no amount, no "$"
        {"%$", {"-3.005"}, "$-3.01"},
        {"%Z dropped", {"X"}, "DEMO REPORT"},
        {"%Z", {""}, ""},
        {"%X", {"SMITH JOHN A"}, "JOHN"},
        {"%X", {"SMITH"}, "SMITH"},
        {"%Y", {"A B C D"}, "C D"},
        {"%Y", {"A B"}, "A B"},
        {"%L", {"ANY"}, "17"},
        {"[%-6s][%6s]", {"AB", "CD"}, "[AB    ][    CD]"},
        {"a %s %s %s", {"1", "2"}, "a 1 2 "},  // a third piece without a field is not written
        {"%V(POS,*) at", {"11"}, "OFFICE at"},
        {"%V(POS,*)", {"23"}, "HOSPITAL"},
        {"%V(POS,AB)", {"99"}, "SPECIAL"},
        {"%V(POS,*)", {"99"}, "99"},  // no description: the code itself
        {"[%V(POS,*)]", {""}, "[]"},
        {"%V(POS", {"11"}, "%V(POS"},
        {"100%", {"X"}, "100%"},
        {"%5d %n%x", {"A", "B", "C"}, "%5d %n%x"},  // not "%s" pieces: literal
        {"%.3s", {"ABCDEF"}, "%.3s"},
        {"%s", {"<b>&\"'"}, "&lt;b&gt;&amp;&quot;&#39;"},
        {"%-4s!", {"<i>"}, "&lt;i&gt; !"},  // width counts the value, not its escapes
        {"%X", {"A <I>"}, "&lt;I&gt;"},
        {"<B>%s</B>", {"OK"}, "<B>OK</B>"},  // the format is markup
        // Long values and literals, escapes anywhere in them.
        {"%s!", {"ABCDEFGHIJKLMNOPQRSTUVWXYZ & 0123456789 <end>"},
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ &amp; 0123456789 &lt;end&gt;!"},
        {"a long literal before %-30s and after it", {"x'y"}, "a long literal before x&#39;y                            and after it"},
        {"%$ %$ %$", {"$1,234,567.891", "-0.004", "99999999999999.995"}, "$1234567.89 $0.00 $100000000000000.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fmt);
        EXPECT_EQ(format(c.fmt, c.values), std::string(c.out) + "\r\n");
    }
    // A huge width is cut off at a line of 8191 characters, to which the two characters of the
    // line end are added.
    EXPECT_EQ(format("%99999s", {"X"}).size(), 8191u + 2u);
    // In remit processing the line is printed without a line end, which is why the text below is
    // compared bare.
    bProcessingRemit = true;
    EXPECT_EQ(format("%s", {"REMIT"}), "REMIT");
}

TEST_F(ReportTest, CapturedValuesAreEmptiedAfterEachPrint) {
    load("20~X|%s|21~1~0~0\n");
    feed(seg(21, {"ONCE"}));
    EXPECT_EQ(feed(seg(20)), "ONCE\r\n");
    // The trigger still prints its line, with an empty value, because emptying a field does not
    // disarm the row.
    EXPECT_EQ(feed(seg(20)), "\r\n");
}

// A captured value reuses its storage from print to print: what an earlier,
// longer value left past the end of a short one is not part of it.
TEST_F(ReportTest, AShortValueAfterALongerOneIsEscapedOnItsOwn) {
    load("20~X|[%s]|21~1~0~0\n");
    // Lengths go up and down on purpose, with several at 15 and 16 characters and escapes at the
    // first or last position. After fourteen < signs, AB must come out as AB alone, with no &lt;
    // left over from the earlier value.
    const char* values[] = {"<<<<<<<<<<<<<<", "AB", "&&&&&&&&&&&&&&&", "", "x", "'\"'\"'\"'\"'\"'\"'\"'\"", "abcdefghijklmno", "abcdefghijklmnop", "abc<", ">abc", "abcdefghijklmn&", "&bcdefghijklmnop"};
    const char* want[] = {"&lt;&lt;&lt;&lt;&lt;&lt;&lt;&lt;&lt;&lt;&lt;&lt;&lt;&lt;", "AB", "&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;&amp;",
                          "", "x", "&#39;&quot;&#39;&quot;&#39;&quot;&#39;&quot;&#39;&quot;&#39;&quot;&#39;&quot;&#39;&quot;",
                          "abcdefghijklmno", "abcdefghijklmnop", "abc&lt;", "&gt;abc", "abcdefghijklmn&amp;", "&amp;bcdefghijklmnop"};
    for (std::size_t k = 0; k < std::size(values); ++k) {
        feed(seg(21, {values[k]}));
        EXPECT_EQ(feed(seg(20)), "[" + std::string(want[k]) + "]\r\n") << values[k];
    }
}

TEST_F(ReportTest, LoaderRangeChecksSkipBadRowsWithAMessage) {
    vqtest::LogCapture log;
    // Each bad row breaks one limit by the smallest step: element 31 where 30 is accepted,
    // component 21 where 20 is, occurrence -1 where 0 is. The good row at the end sits right on
    // the limits for element and component.
    load("300~X|T|\n-1~X|T|\n20~X|F|300~1~0~0\n20~X|F|20~31~0~0\n20~X|F|20~1~21~0\n20~X|F|20~1~0~-1\n"
         "20~X\n20~X~21|GOOD %s|21~30~20~3\n",
         "<START_RPT_TRIG_RESET>\n300:5\n5;7\n5:-2\n5:299\n<END_RPT_TRIG_RESET>\n");
    const std::string trig = "Trigger segment id in Report Control Table is out of range.  Line is: ";
    const std::string field = "Field in Report Control Table is out of range.  Line is: ";
    const std::string reset = "Trigger Type in Trigger Reset Table is out of range.  Line is: ";
    EXPECT_EQ(log.lines, (V{reset + "300:5", reset + "5;7", reset + "5:-2", trig + "300~X|T|", trig + "-1~X|T|",
                            field + "20~X|F|300~1~0~0", field + "20~X|F|20~31~0~0", field + "20~X|F|20~1~21~0",
                            field + "20~X|F|20~1~0~-1",
                            "Report Control Table line has no format.  Line is: 20~X"}));
    ASSERT_EQ(stRptTbl.count, 1);
    const stRptCtl& row = stRptTbl.rows[0];
    ASSERT_EQ(row.trig.size(), 1u);  // a final id without a mode is ignored
    // No reset line was accepted for segment 20, so its trigger falls back to IEA.
    EXPECT_EQ(row.trig[0].resetSegID, SEGID_IEA);
    EXPECT_EQ(iPrtTrigReset[5], 299);
    EXPECT_EQ(row.format, "GOOD %s");
    ASSERT_EQ(row.field.size(), 1u);
    EXPECT_EQ(row.field[0].elem, 30);
    EXPECT_EQ(row.field[0].comp, 20);
    EXPECT_EQ(row.field[0].occur, 3);
}

TEST_F(ReportTest, LoaderCapacities) {
    vqtest::LogCapture log;
    std::string many;
    // One row more than the table holds. Rows are numbered from 0, so the one refused is ROW 500.
    for (int i = 0; i < kMaxRptRows + 1; ++i) many += "20~X|ROW " + std::to_string(i) + "|\n";
    load(many);
    EXPECT_EQ(stRptTbl.count, kMaxRptRows);
    EXPECT_EQ(log.lines, V{"Report Control Table is full (500 rows).  Line is ignored: 20~X|ROW 500|"});

    log.lines.clear();
    std::string trig = "20~X", fields;
    for (int i = 0; i < kMaxRptTriggers; ++i) trig += "~21~X";
    // The remainder keeps element numbers between 0 and 29, inside the valid range, so the field
    // count is the one limit this loop can hit.
    for (int i = 0; i < kMaxRptFields + 1; ++i) fields += "|21~" + std::to_string(i % 30) + "~0~0";
    load(trig + "|F" + fields + "\n");
    ASSERT_EQ(stRptTbl.count, 1);
    EXPECT_EQ(stRptTbl.rows[0].trig.size(), static_cast<std::size_t>(kMaxRptTriggers));
    EXPECT_EQ(stRptTbl.rows[0].field.size(), static_cast<std::size_t>(kMaxRptFields));
    // One message for the extra trigger and one for the extra field; the row itself is kept with
    // the surplus cut off.
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST_F(ReportTest, SectionsPagesAndHeaders) {
    // The end tag here has a trailing blank, so it does not close the section and the row after it
    // is still loaded. The section ends at the exact tag that load() adds.
    load("71~x|Mixed Case <b>%s</b>  |71~1~0~0\n<END_RPT_CTL> \n20~X|after|\n",
         "<START_RPT_PAGE_CTL>\n<body class=x>\n</body>\nignored\n<END_RPT_PAGE_CTL>\n"
         "<START_RPT_HEADER>\n one\n two\nthree\nfour\nfive\nsix\n<END_RPT_HEADER>\n"
         "<START_ERR_HEADER>\n errors\n<END_ERR_HEADER>\n");
    // Page and header lines are turned to capitals, unlike the format of a row. The first two page
    // lines become the start and end markup and the third is not used.
    EXPECT_EQ(sHtmlStart, "<BODY CLASS=X>");
    EXPECT_EQ(sHtmlEnd, "</BODY>");
    // Five header lines are kept, so the sixth is dropped.
    EXPECT_EQ(stRptHeader.count, 5);
    EXPECT_EQ(stRptHeader.line[0], " ONE");
    EXPECT_EQ(stRptHeader.line[4], "FIVE");
    EXPECT_EQ(stErrHeader.count, 1);
    // The rows keep their case and blanks; only an exact end tag ends them.
    ASSERT_EQ(stRptTbl.count, 2);
    EXPECT_EQ(stRptTbl.rows[0].format, "Mixed Case <b>%s</b>  ");
    EXPECT_EQ(stRptTbl.rows[1].format, "after");

    // A fixed clock and zone make the date in the title predictable: this count of seconds is
    // 2026-12-23 04:26 UTC. They are set after the ASSERT above, so its early return cannot leave
    // them in force for other tests.
    vq::setClock([] { return std::time_t(1798000000); });
    vq::setTimeZone("UTC");
    buildCommonHeader();
    std::ostringstream out;
    writeHeader(stErrHeader, out);
    EXPECT_EQ(out.str(), "<TITLE>Varnoquiste - TEST PRACTICE - 20261223 04:26  ERRORS</TITLE>\r\n");
    vq::setClock(nullptr);
    vq::setTimeZone(nullptr);
}

TEST_F(ReportTest, MissingFilesAreLogged) {
    vqtest::LogCapture log;
    setDataFolder(CString(dir.file("nowhere")));
    loadRptCtlTbl(CString(dir.file("nowhere/RPT.ctl")));
    // One load opens two files, the code descriptions first and then the control file, and a
    // failure of the first does not stop the attempt at the second.
    EXPECT_EQ(log.lines, (V{"Cannot open report control file " + dir.file("nowhere/RptCodesTbl.ctl"),
                            "Cannot open report control file " + dir.file("nowhere/RPT.ctl")}));
    EXPECT_EQ(stRptTbl.count, 0);
}

TEST_F(ReportTest, CodeDescriptionsAndReasonCodeTable) {
    load("20~X|%V(POS,*) %V(SBR,*)|21~1~0~0|21~2~0~0\n");
    EXPECT_EQ(stRptCodeDescTbl.count, 4);  // the line without a group is skipped
    CString lng = "L", shrt = "S";
    // 77 fits neither 11 nor 2?, so both output strings must keep what the caller put in them.
    rptSetRptCodeDescriptions("POS,*", "77", lng, shrt);
    EXPECT_EQ(lng, "L");  // no match: unchanged
    rptSetRptCodeDescriptions("POS", "11", lng, shrt);
    EXPECT_EQ(lng, "L");  // no comma: no group
    feed(seg(21, {"11", "P"}));
    EXPECT_EQ(feed(seg(20)), "OFFICE PRIMARY\r\n");
    std::ostringstream out;
    printRptReasonCodes(out);
    // Codes that a printed line looked up are listed, with their long text. Four descriptions are
    // loaded, but this run used 11 and P, so two rows appear.
    EXPECT_EQ(out.str(),
              "\r\n </SCRIPT></TABLE></BR></BR> CODE DESCRIPTIONS </BR> <TABLE border=1>"
              "<TR><TD>POS</TD><TD>11</TD><TD>OFFICE VISIT</TD></TR>"
              "<TR><TD>SBR</TD><TD>P</TD><TD>PRIMARY PAYER</TD></TR></TABLE></HTML>");
}

TEST_F(ReportTest, ErrorLinesAreEscapedButKeepTheirLineEnd) {
    appendErrMsg("(19:CLM:<B>:1:0) - BAD CLAIM <B></br>\r\n");
    // The closing </br> and line end stay as markup; every < and > before them is escaped.
    EXPECT_EQ(tmpErrBuf, "(19:CLM:&lt;B&gt;:1:0) - BAD CLAIM &lt;B&gt;</br>\r\n");
}

TEST_F(ReportTest, WriteWithErrorCatchKeepsWhatCouldNotBeWritten) {
    tmpRptBuf = "R";
    tmpErrBuf = "E";
    std::ostringstream bad;
    bad.setstate(std::ios::badbit);
    // Both buffers must survive a failed write, so that the good stream below can still receive R
    // followed by E.
    EXPECT_FALSE(writeToRptFileWithErrorCatch(bad));
    EXPECT_EQ(tmpRptBuf, "R");
    EXPECT_EQ(tmpErrBuf, "E");
    std::ostringstream good;
    EXPECT_TRUE(writeToRptFileWithErrorCatch(good));
    EXPECT_EQ(good.str(), "RE");
    EXPECT_TRUE(tmpRptBuf.empty());
    EXPECT_TRUE(tmpErrBuf.empty());
}

TEST_F(ReportTest, LargeBufferWaitsForTheBillWithTwoReportsAndFlushesWithOne) {
    load("20~X|%s|21~1~0~0\n");
    std::string big(1000, 'Z');
    for (int i = 0; i < 70; ++i) {
        Segment v = seg(21, {big.c_str()});
        processRpt(v, rpt, err);
        Segment t = seg(20);
        processRpt(t, rpt, err);
    }
    // 70 lines of 1002 characters make 70140, above the threshold. With two reports in use nothing
    // may leave yet, because it is not known until the end of the bill which report the lines
    // belong to.
    EXPECT_GT(tmpRptBuf.size(), kRptFlushThreshold);
    EXPECT_EQ(rpt.str(), "");
    EXPECT_EQ(err.str(), "");

    std::ofstream unopened;  // a conversion that writes one report
    Segment t = seg(20);
    processRpt(t, rpt, unopened);
    EXPECT_TRUE(tmpRptBuf.empty());
    // The extra 2 is the line of this last trigger, which found its captured value already emptied
    // and printed a bare line end.
    EXPECT_EQ(rpt.str().size(), 70u * 1002u + 2u);
}

// ---------------------------------------------------------------- on the report thread

// A run of bills through a table of every trigger mode and directive writes
// the same reports with its lines made on the report thread as made here:
// the bills' lines moved into one report or the other at each bill's end as
// the segment loop moves them, error lines after them, a header row's flush
// into both, a bill dropped halfway, the bill line number and the report
// name changing between a print and its bill's end, more than a few batches
// of lines; and the same code descriptions are marked used.
TEST_F(ReportTest, TheReportThreadWritesTheReportsTheLinesMadeHereWrite) {
    // Each segment 26 both captures and prints, and a print restarts the occurrence count, so the
    // field that wants occurrence 2 stays empty. The text after %X and %Y is dropped too, so the
    // second 26 of a bill prints MARYB.
    const std::string rows =
        "71~H|<H2>%Z %s</H2>|29~13~0~0\n"
        "20~X|Bill %s line %L charge %$ on %D [%-6s]|21~1~0~0|21~1~0~0|21~2~0~0|21~3~0~0|21~4~0~0\n"
        "22~1|Coverage %V(SBR,*) at %V(POS,*) (%V(POS,A*))|22~1~0~0|22~2~0~0|22~3~0~0\n"
        "23~B|before %s|23~1~0~0\n"
        "24~S|skip %8s!|24~1~0~0\n"
        "26~X|%X/%Y/%s|26~1~0~0|26~1~0~0|26~2~0~2\n"
        "27~X|name %Z|27~1~0~0\n";
    const std::string resets = "<START_RPT_TRIG_RESET>\n22:25\n23:25\n24:25\n<END_RPT_TRIG_RESET>\n";
    auto play = [&](bool onThread) {
        SetUp();
        load(rows, resets);
        std::ostringstream r, e;
        // Declared after the streams so that it is destroyed before them; the thread must not
        // outlive what it writes to.
        std::optional<ReportThread> thread;
        if (onThread) thread.emplace(r, e);
        // Takes the segment by value because processRpt needs an lvalue it can bind to, and the
        // callers pass temporaries.
        auto put = [&](Segment s) { processRpt(s, r, e); };
        put(seg(29, {"00", "", "", "", "", "", "", "", "", "", "", "", "777"}));
        put(seg(71));
        for (int b = 0; b < 6000; ++b) {
            std::string n = std::to_string(b);
            sBillLineno = CString(std::to_string(b % 13));
            put(seg(21, {("B<" + n + "&").c_str(), (n + ".5").c_str(), b % 2 ? "20240131" : "240131",
                         b % 5 ? "'x'" : "A LONGER VALUE THAN SIXTEEN"}));
            put(seg(20));
            // The bill line has just been printed with %L. If the thread read this global when it
            // made the line, and not as it was at the print, CHANGED would show up in the report.
            sBillLineno = "CHANGED";
            const char* pos[] = {"11", "23", "77"};
            put(seg(22, {"P", pos[b % 3], b % 4 ? "99" : "98"}));
            // Segment 25 ends every bill and re-arms these rows. The mode B row is therefore
            // silent at the first 23 and prints at the second, while the mode S row prints both
            // its lines in bill 0 and skips the first one in later bills.
            put(seg(23, {("b" + n).c_str()}));
            put(seg(24, {("s" + n).c_str()}));
            put(seg(23, {"again"}));
            put(seg(24, {"again"}));
            put(seg(26, {"SMITH JOHN A", "first"}));
            put(seg(26, {"JONES MARY B", "second"}));
            if (b % 9 == 0) vqtest::loadParams({{"RPTNAME", ("Name " + n).c_str(), "c"}});
            put(seg(27, {"any"}));
            put(seg(71));  // a header row prints once per run
            // Drops the lines made so far in bills 3, 10, 17 and so on. In bill 3 the error line
            // added afterwards must still reach the error report.
            if (b % 7 == 3) clearRptBuffers();
            put(seg(25));
            if (b % 3 == 0) {
                appendErrMsg(CString("(19:CLM:<" + n + ">:1:0) - BAD</br>\r\n"));
                writeToRptFile(e);
            } else {
                writeToRptFile(r);
            }
        }
        // Waits for the thread before the streams and the used flags are read, since it may still
        // be making lines until then.
        if (thread) thread->finish();
        std::vector<bool> used;
        for (const RptCodeDesc& c : stRptCodeDescTbl.rows) used.push_back(c.used);
        return std::make_tuple(r.str(), e.str(), used, r.good() && e.good());
    };
    const auto [rptHere, errHere, usedHere, goodHere] = play(false);
    const auto [rptThere, errThere, usedThere, goodThere] = play(true);
    EXPECT_GT(rptHere.size() + errHere.size(), 512u << 10);
    EXPECT_TRUE(rptHere.starts_with("<H2>DEMO REPORT\r\nBill B&lt;1&amp; line 1$1.50 on 01/31/24 [&#39;x&#39;   ]\r\n"));
    EXPECT_TRUE(errHere.starts_with("<H2>DEMO REPORT\r\nBill B&lt;0&amp; line 0$0.50 on 01/31/24 [A LONGER VALUE"));
    EXPECT_NE(errHere.find("Coverage PRIMARY at OFFICE (98)\r\n"), std::string::npos);
    EXPECT_NE(errHere.find("name NAME 9\r\n(19:CLM:&lt;9&gt;:1:0) - BAD</br>\r\n"), std::string::npos);
    // The name set in bill 9 is still in force for bill 11, the next one that goes to this report
    // with its lines intact: bill 10 lost its lines to the clear.
    EXPECT_NE(rptHere.find("MARYB\r\nname NAME 9\r\n"), std::string::npos);
    EXPECT_NE(errHere.find("(19:CLM:&lt;3&gt;:1:0) - BAD</br>\r\n"), std::string::npos);
    EXPECT_EQ(rptThere.size(), rptHere.size());
    // Compared as a plain condition so that a mismatch does not print both reports, which hold
    // over 512 KB together.
    EXPECT_TRUE(rptThere == rptHere);
    EXPECT_EQ(errThere.size(), errHere.size());
    EXPECT_TRUE(errThere == errHere);
    EXPECT_EQ(usedThere, usedHere);
    // All four loaded descriptions get used: 11, 2? and P through the first two lookups of the
    // coverage row, and 99 through the A* one.
    EXPECT_EQ(std::count(usedHere.begin(), usedHere.end(), true), 4);
    EXPECT_TRUE(goodHere);
    EXPECT_TRUE(goodThere);
    EXPECT_TRUE(tmpRptBuf.empty());
    EXPECT_TRUE(tmpErrBuf.empty());
}

// Rows of a table loaded while the report thread runs print as they read,
// in their place among the others.
TEST_F(ReportTest, RowsLoadedWhileTheReportThreadRunsPrintAsTheyRead) {
    auto play = [&](bool onThread) {
        SetUp();
        load("20~X|first %s|21~1~0~0\n30~X|other %s|21~1~0~0\n");
        std::ostringstream r, e;
        std::optional<ReportThread> thread;
        if (onThread) thread.emplace(r, e);
        for (int k = 0; k < 2; ++k) {
            Segment v = seg(21, {"A"}), t = seg(20), o = seg(30);
            processRpt(v, r, e);
            processRpt(t, r, e);
            processRpt(o, r, e);
            // Replaces the table while lines from the old rows may still wait for the thread.
            // Those must come out as "first A" and "other A", before any line of the new rows.
            load("20~X|second %s|21~1~0~0\n30~X|other %s|21~1~0~0\n");
            Segment w = seg(21, {"B"});
            processRpt(w, r, e);
            processRpt(t, r, e);
            processRpt(o, r, e);
            writeToRptFile(r);
        }
        if (thread) thread->finish();
        return r.str();
    };
    const std::string here = play(false);
    // The second round starts with the table loaded in the first, so "first" appears once and
    // "second A" takes its place.
    EXPECT_EQ(here, "first A\r\nother A\r\nsecond B\r\nother B\r\nsecond A\r\nother A\r\nsecond B\r\nother B\r\n");
    EXPECT_EQ(play(true), here);
}

// A report the thread fails to write, through a stream that throws on
// failure, fails on the thread: both reports are left bad, so a run fails,
// and nothing is written after the failure.
TEST_F(ReportTest, AFailureOnTheReportThreadLeavesBothReportsBad) {
    load("20~X|%s|21~1~0~0\n");
    // A buffer that accepts no characters, so any write through it fails at once.
    struct Refusing : std::streambuf {
        int_type overflow(int_type) override { return traits_type::eof(); }
        std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
    } refusing;
    std::ostream failing(&refusing);
    // With this set, the stream throws as soon as it turns bad, so the failure appears on the
    // thread as an exception and not merely as a state bit.
    failing.exceptions(std::ios::badbit);
    {
        ReportThread thread(rpt, failing);
        Segment a = seg(21, {"A"}), t = seg(20), b = seg(21, {"B"});
        processRpt(a, rpt, failing);
        processRpt(t, rpt, failing);
        writeToRptFile(failing);
        processRpt(b, rpt, failing);
        processRpt(t, rpt, failing);
        // This bill belongs to the working stream, but comes after the failure, so its line B must
        // not be written.
        writeToRptFile(rpt);
        thread.finish();
    }
    EXPECT_TRUE(rpt.bad());
    EXPECT_TRUE(failing.bad());
    EXPECT_EQ(rpt.str(), "");
}

// ---------------------------------------------------------------- through the segment loop

namespace {

// Rejects any value that starts with BAD, which lets a test choose a bill's report through its
// claim number. The error is counted as well as returned.
T_ERR_CODE rptRejectBad(CString v) {
    if (v.Left(3) == "BAD") {
        ++iMinErr;
        return MIN_ERR;
    }
    return NO_ERR;
}

// An engine run with a report table built from the given rows. The comma expression in the base
// initializer registers the check before the segment file that names it is built and handed to
// EngineRun.
struct RunWithReports : vqtest::EngineRun {
    RunWithReports(const std::string& rows)
        : EngineRun((registerCheck(), vqtest::segmentIdFile(std::string(vqtest::kStdProcs),
                                                           "19:1:0:RPTREJECTBAD:Bad claim\n"))) {
        dir.write("data/RptCodesTbl.ctl", kCodes);
        dir.write("data/RPT.ctl",
                  "<START_RPT_PAGE_CTL>\n<BODY>\n</BODY>\n<END_RPT_PAGE_CTL>\n"
                  "<START_RPT_HEADER>\n - CLAIMS\n<END_RPT_HEADER>\n<START_ERR_HEADER>\n - ERRORS\n"
                  "<END_ERR_HEADER>\n<START_RPT_CTL>\n" + rows + "<END_RPT_CTL>\n");
        loadRptCtlTbl(CString(dir.file("data/RPT.ctl")));
    }
    ~RunWithReports() { clearRptCtlTbl(); }
    static void registerCheck() {
        // Several tests build this struct in one process, so the name is added just once.
        if (lookupErrFn("RPTREJECTBAD")) return;
        static const ErrFnEntry checks[] = {{"RPTREJECTBAD", rptRejectBad}};
        addErrFnNames(checks, 1);
    }
    std::string rptHtml() const { return vqtest::readFile(stem + ".rpt.html"); }
    std::string errHtml() const { return vqtest::readFile(stem + ".err.html"); }
};

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // Moves on by one character and not by the length of the match, so overlapping matches count:
    // "aa" is found twice in "aaa".
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

}  // namespace

TEST(ReportRun, BillsGoToTheirReportWithHeadersAndTotals) {
    vqtest::loadParams();
    RunWithReports run("71~H|<H1>Run</H1>%s|0~0~0~0\n19~X|Claim %s charge %$|19~1~0~0|19~2~0~0\n");
    // The bad claim's number holds markup; its ST02 cannot ("<" in an
    // envelope value is refused).
    std::string bad = vqtest::bill("BAD", "5");
    // 8 is the length of CLM*BAD*, so the whole match is replaced. Were the text not found,
    // replace would throw rather than leave a bill without markup.
    bad.replace(bad.find("CLM*BAD*"), 8, "CLM*BAD<b>*");
    CString r = run.run(std::string(vqtest::kIsa) + "GS*HC*S*R*1*1*1*X*1~" + vqtest::bill("OK1", "10") + bad +
                        vqtest::bill("OK2", "2.5") + "GE*3*1~IEA*1*1~");
    ASSERT_EQ(r.Left(13), "Valid Claims:") << r;
    std::string rpt = run.rptHtml(), err = run.errHtml();
    EXPECT_TRUE(rpt.starts_with("<HTML>\r\n<TT>\r\n<BODY>\r\n<TITLE>Varnoquiste - TEST PRACTICE - "));
    EXPECT_NE(rpt.find(" - CLAIMS</TITLE>\r\n<H1>Run</H1>\r\nClaim OK1 charge $10.00\r\nClaim OK2 charge $2.50\r\n"),
              std::string::npos)
        << rpt;
    EXPECT_EQ(rpt.find("BAD"), std::string::npos);
    EXPECT_EQ(count(err, "<H1>Run</H1>"), 1u);
    EXPECT_NE(err.find("Claim BAD&lt;B&gt; charge $5.00\r\n(19:CLM:BAD&lt;B&gt;:1:0) - BAD CLAIM BAD&lt;B&gt;</br>"),
              std::string::npos)
        << err;
    EXPECT_NE(rpt.find("Total Number of Bills: 2</br>\r\nTotal Claims: 2</br>"), std::string::npos);
    // 10 and 2.5 from the accepted bills; the 5 of the rejected one is left out.
    EXPECT_NE(rpt.find("Total Claim Charges: $12.50</br>"), std::string::npos);
    EXPECT_NE(err.find("Total Number of Bills: 1</br>\r\nTotal Claims: 1\r\n</br>"), std::string::npos);
    EXPECT_TRUE(rpt.ends_with("</BODY>\r\n</TT>\r\n</HTML>"));
    EXPECT_TRUE(err.ends_with("</BODY>\r\n</TT>\r\n</HTML>\r\n"));
    // The index file keeps the value as it came.
    EXPECT_NE(run.index().find("ERR*(19:CLM:BAD<B>:1:0) - BAD CLAIM BAD<B></br>"), std::string::npos);
}

TEST(ReportRun, ABillLargerThanAnyBufferGoesWholeToItsReport) {
    vqtest::loadParams();
    RunWithReports run("99~X|service line %s|99~2~0~0\n");
    std::string big = vqtest::bill("BAD1");
    const int n = 4000;
    std::string lines;
    // Element 2 holds the running number, which the row prints, so the lines of the large bill can
    // be told apart from 0 to 3999.
    for (int i = 0; i < n; ++i) lines += "SV1*HC:99213*" + std::to_string(i) + "*UN*1~";
    big.insert(big.find("SE*"), lines);
    run.run(std::string(vqtest::kIsa) + "GS*HC*S*R*1*1*1*X*1~" + vqtest::bill("OK1") + big + "GE*2*1~IEA*1*1~");
    std::string rpt = run.rptHtml(), err = run.errHtml();
    EXPECT_GT(err.size(), kRptFlushThreshold);
    EXPECT_EQ(count(err, "service line "), n + 2u);  // and its own NM1 and SV1 lines
    EXPECT_NE(err.find("service line 3999\r\n"), std::string::npos);
    EXPECT_EQ(count(rpt, "service line "), 2u);  // the good bill's lines only
    EXPECT_EQ(rpt.find("service line 0\r\n"), std::string::npos);
}

// A failed write of the claim report, whose lines the report thread makes
// and writes, fails the run: the result names the report, and none of the
// run's outputs is left.
TEST(ReportRun, AFailedWriteOfTheReportFailsTheRunAndLeavesNothing) {
    vqtest::loadParams();
    // The width pads every line to over 2000 characters, so 400 service lines make a claim report
    // of more than 800000 bytes, well beyond the other outputs.
    RunWithReports run("99~X|service line %-2000s|99~2~0~0\n");
    std::string lines;
    for (int i = 0; i < 400; ++i) lines += "SV1*HC:99213*" + std::to_string(i) + "*UN*1~";
    std::string bill = vqtest::bill("OK1");
    bill.insert(bill.find("SE*"), lines);
    const std::string text = std::string(vqtest::kIsa) + "GS*HC*S*R*1*1*1*X*1~" + bill + "GE*1*1~IEA*1*1~";
    // The sizes of a run left alone: the limit lets every output through
    // but the claim report.
    ASSERT_EQ(run.run(text).Left(13), "Valid Claims:") << run.result;
    std::uintmax_t fits = 0;
    for (const char* e : {".clm", ".cli", ".err.html"}) fits = std::max(fits, std::filesystem::file_size(run.stem + e));
    const std::uintmax_t report = std::filesystem::file_size(run.stem + ".rpt.html");
    // If the report were not the largest output by more than the margin, the limit below would not
    // single it out and the test would prove nothing.
    ASSERT_LT(fits + 16, report);
    // Removes the files of the measuring run, so that an empty folder at the end says something
    // about the second run.
    std::filesystem::remove_all(run.dir.file("out"));
    std::filesystem::create_directories(run.dir.file("out"));

    CString r;
    {
        // The limit lasts for this block alone, so the checks that follow and later tests are not
        // held to it.
        vqtest::SizeLimit lim(static_cast<rlim_t>(fits + 16));
        ASSERT_TRUE(lim.ok());
        r = run.run(text);
    }

    EXPECT_EQ(r.str(), "System error while writing file " + run.stem + ".rpt.html.\r\nPlease contact technical support.");
    EXPECT_TRUE(std::filesystem::is_empty(run.dir.file("out")));
    EXPECT_FALSE(lastRunOutcome().outputsKept);
}
