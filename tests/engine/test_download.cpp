// Downloaded response files into ".down.html" reports, and the demo data
// folder's remittance and report tables on the public 835 samples.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/remit.h"
#include "engine/report.h"
#include "support/engine_env.h"

namespace fs = std::filesystem;
using namespace vqtest;

namespace {

// The id that starts each row is the one the report tables use: 71 is ST, 131 is STC, and 84 is an
// NM1 only when its first element is QC. Renumber a row here and the matching rows of k277Table or
// kPendTable must follow.
const char* kAckSegTable =
    "29,ISA,-,-,-,-,-,-,-\n17,GS,-,-,-,-,-,-,-\n71,ST,-,-,-,-,-,-,-\n70,SE,-,-,-,-,-,-,-\n"
    "16,GE,-,-,-,-,-,-,-\n28,IEA,-,-,-,-,-,-,-\n131,STC,-,-,-,-,-,-,-\n84,NM1,QC,-,-,-,-,-,-\n"
    "50,HDR,-,-,-,-,-,-,-\n51,DET,-,-,-,-,-,-,-\n99,DEFAULT,-,-,-,-,-,-,-\n";

// In a report row the text after the first bar is the line to print, and each later group fills
// one placeholder by segment id, element and component. For STC*A1:20*20140401*WQ*125.5, 131~1~1~0
// gives A1, 131~4~0~0 gives the amount shown as $125.50, and 131~1~2~0 gives the code 20, which %V
// looks up in the code descriptions.
const char* k277Table =
    "<START_RPT_PAGE_CTL>\n<BODY>\n</BODY>\n<END_RPT_PAGE_CTL>\n"
    "<START_RPT_HEADER>\n - CLAIM STATUS\n<END_RPT_HEADER>\n"
    "<START_RPT_CTL>\n"
    "71~X|<H3>Set %s</H3>|71~2~0~0\n"
    "84~X|Patient %s|84~3~0~0\n"
    "131~X| status %s amount %$ (%V(STC,*))</br>|131~1~1~0|131~4~0~0|131~1~2~0\n"
    "<END_RPT_CTL>\n";

const char* kPendTable =
    "<START_RPT_HEADER>\n - PENDING CLAIMS\n<END_RPT_HEADER>\n"
    "<START_RPT_CTL>\n51~X|Pending claim %s</br>|51~1~0~0\n<END_RPT_CTL>\n";

// The two texts of a row go to different places: the short one, ACCEPTED, into the report line,
// the long one into the table that ends the page.
const char* kCodes =
    "<START_RPT_CODE_DESCRIPTIONS>\nSTC|*|20|Accepted for processing|ACCEPTED\n<END_RPT_CODE_DESCRIPTIONS>\n";

// The elements are padded to the fixed widths the X12 standard asks of an ISA, so the separators
// stand at fixed offsets. Keep the blanks when changing a value.
std::string isa() {
    return "ISA*00*          *00*          *ZZ*CLEARINGHOUSE  *ZZ*SUBMITTER01    *140401*0820*^*00501*000000501*0*P*:~";
}
// SE01 is 5 because the set holds ST, BHT, NM1, STC and SE; adding a segment means raising it. The
// name goes in unescaped, which lets a caller put markup characters into the report.
std::string statusSet(const std::string& ctl, const std::string& name, const std::string& code) {
    return "ST*277*" + ctl + "*005010X212~BHT*0010*08*1*20140401*0820*DG~NM1*QC*1*" + name + "*JO~STC*A1:" + code +
           "*20140401*WQ*125.5~SE*5*" + ctl + "~";
}

// The data folder holds one report table per kind, found by name: REPORT.277.ctl answers to an
// ST01 of 277, REPORT.PEND.ctl to the pending and denied lists. The files are written before the
// folder is set and the parameters loaded.
class DownloadTest : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        dir.write("data/SegmentID.ctl", segmentIdFile("", "", kAckSegTable));
        dir.write("data/REPORT.277.ctl", k277Table);
        dir.write("data/REPORT.PEND.ctl", kPendTable);
        dir.write("data/RptCodesTbl.ctl", kCodes);
        setDataFolder(CString(dir.file("data")));
        loadParams();
    }
    std::string report(const std::string& name) const { return readFile(dir.file("dl/" + name + ".down.html")); }
    // The result is 0 when a report was written and -1 when there is none. The report lands beside
    // the input with ".down.html" added to the whole name, so resp.277 gives resp.277.down.html.
    int run(const std::string& name, const std::string& text) {
        return ProcessRemitFile(CString(dir.write("dl/" + name, text)));
    }
};

TEST_F(DownloadTest, ClaimStatusFileBecomesAReportPerTransactionSet) {
    std::string text = isa() + "GS*HN*CH*SUB*20140401*0820*9*X*005010X212~" + statusSet("0001", "DOE<b>&", "20") +
                       statusSet("0002", "ROE", "21") + "GE*2*9~IEA*1*000000501~";
    ASSERT_EQ(run("resp.277", text), 0);
    std::string r = report("resp.277");
    // A search from the right that may start only at position 0 succeeds just when the report
    // begins with this text.
    EXPECT_EQ(r.rfind("<HTML>\r\n<TT>\r\n<BODY>\r\n<TITLE>Varnoquiste - ", 0), 0u) << r;
    EXPECT_NE(r.find(" - CLAIM STATUS</TITLE>"), std::string::npos);
    std::size_t one = r.find("<H3>Set 0001</H3>"), two = r.find("<H3>Set 0002</H3>");
    ASSERT_NE(one, std::string::npos);
    ASSERT_NE(two, std::string::npos);
    EXPECT_LT(one, two);
    // Values from the file are escaped; the table's own markup is not.
    EXPECT_NE(r.find("Patient DOE&lt;B&gt;&amp;\r\n status A1 amount $125.50 (ACCEPTED)</br>"), std::string::npos) << r;
    // Text from the file is upper-cased, so a name that slipped through unescaped would appear as
    // DOE<B>, not DOE<b>. The entities stay in lower case, as the expected line above shows.
    EXPECT_EQ(r.find("DOE<B>"), std::string::npos);
    // Code 21 has no row in kCodes, so the code itself stands where the short description would.
    EXPECT_NE(r.find("Patient ROE\r\n status A1 amount $125.50 (21)</br>"), std::string::npos) << r;
    // The code table lists the codes the rows looked up, and ends the page.
    EXPECT_NE(r.find("<TR><TD>STC</TD><TD>20</TD><TD>ACCEPTED FOR PROCESSING</TD></TR>"), std::string::npos) << r;
    // The ending is 15 characters long. The assertions above have already shown that the report is
    // longer than that; on a shorter one the unsigned subtraction would wrap and substr would
    // throw.
    EXPECT_EQ(r.substr(r.size() - 15), "</TABLE></HTML>");
    EXPECT_LT(two, r.find("CODE DESCRIPTIONS"));
}

TEST_F(DownloadTest, PendingAndDeniedReportsUseThePendTable) {
    // DENY has no table of its own, and the kind is matched without regard to case. The title
    // therefore reads PENDING CLAIMS for all three.
    for (const char* kind : {"PEND", "DENY", "pend"}) {
        SCOPED_TRACE(kind);
        std::string text = std::string("HDR*CH*X*20140401*") + kind + "~DET*CLAIM1~DET*CLAIM2~";
        ASSERT_EQ(run("list.txt", text), 0);
        std::string r = report("list.txt");
        EXPECT_NE(r.find(" - PENDING CLAIMS</TITLE>"), std::string::npos);
        // No SE, GE or IEA: every line is written at the end, before the
        // code table.
        std::size_t c1 = r.find("Pending claim CLAIM1</br>"), c2 = r.find("Pending claim CLAIM2</br>");
        ASSERT_NE(c1, std::string::npos);
        ASSERT_NE(c2, std::string::npos);
        EXPECT_LT(c2, r.find("CODE DESCRIPTIONS"));
    }
}

TEST_F(DownloadTest, FilesWithoutAReportGiveNoReport) {
    struct Case { const char* what; std::string name, text; bool dropPend; };
    const Case cases[] = {
        {"no table for its ST01", "resp.999",
         isa() + "GS*FA*CH*SUB*20140401*0820*9*X*005010X231A1~ST*999*0001~AK1*HC*1~SE*3*0001~GE*1*9~IEA*1*1~", false},
        {"neither ISA nor PEND", "x.txt", "HDR*A*B*OTHER~DET*1~", false},
        {"ISA without ST", "noset.x12", isa() + "GS*FA*CH*SUB*20140401*0820*9*X*1~GE*0*9~IEA*1*1~", false},
        {"empty", "empty.txt", "", false},
        {"PEND without its table", "p.txt", "HDR*A*B*PEND~", true},
        {"ST01 that cannot name a file", "bad.x12", isa() + "GS*FA*A*B*1*1*9*X*1~ST*../X*1~SE*1*1~", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The removal lasts for the rest of the loop, because the cases share one data folder. A
        // case that needs the PEND table has to come before this one.
        if (c.dropPend) fs::remove(dir.file("data/REPORT.PEND.ctl"));
        EXPECT_EQ(run(c.name, c.text), -1);
        EXPECT_FALSE(exists(dir.file("dl/" + c.name + ".down.html")));
    }
    EXPECT_EQ(ProcessRemitFile(CString(dir.file("dl/missing.277"))), -1);
}

TEST_F(DownloadTest, SeparatorsComeFromTheFilesOwnIsa) {
    std::string text = isa() + "GS*HN*CH*SUB*20140401*0820*9*X*005010X212~" + statusSet("0001", "DOE", "20") +
                       "GE*1*9~IEA*1*000000501~";
    // The swap also changes the ISA itself, which is where the new separator has to be picked up.
    // If the parameters' "*" were used, no segment would split and no table would be found.
    for (char& c : text)
        if (c == '*') c = '|';
    // "|" between elements, where the parameters say "*".
    ASSERT_EQ(run("pipe.277", text), 0);
    EXPECT_NE(report("pipe.277").find("Patient DOE\r\n status A1"), std::string::npos) << report("pipe.277");
}

// --------------------------------------------------------------- the demo data folder

class DemoDataTest : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        fs::create_directories(dir.file("data"));
        // The shipped tables are copied into a temporary folder, so these tests check the real
        // table contents without writing to the source tree. A table the tests come to need must
        // be added to this list.
        for (const char* f : {"SegmentID.ctl", "REMIT.835.ctl", "REPORT.835.ctl", "REPORT.999.ctl", "RptCodesTbl.ctl"})
            fs::copy_file(std::string(VQ_SOURCE_DIR) + "/data/" + f, dir.file(std::string("data/") + f).c_str(),
                          fs::copy_options::overwrite_existing);
        setDataFolder(CString(dir.file("data")));
        loadParams();
        setRemitPracticeHooks({nullptr, [](const CString&) { return CString("N"); }});
    }
    // The hooks are set through a free function and would outlast the fixture, so they are cleared
    // for the tests that follow.
    void TearDown() override { setRemitPracticeHooks({nullptr, nullptr}); }
};

TEST_F(DemoDataTest, SampleRemittanceBecomesAnEraPartThatPreviewsAsAReport) {
    fs::create_directories(dir.file("dl"));
    std::string text = readFile(std::string(VQ_SAMPLES_DIR) + "/X221A1/multiple-claims-single-check.edi");
    std::string remit = dir.write("dl/check.835", text);
    ASSERT_EQ(ProcessRemitFileToEra(nullptr, CString(remit)), 0);
    // The part's name is the remittance's full name, then 1, the payee name and ".era". Its
    // segment count must equal the input's, since this check holds a single payee.
    std::string part = dir.file("dl/check.8351BAN DDS LLC.era");
    ASSERT_TRUE(exists(part));
    EXPECT_EQ(segments(readFile(part)).size(), segments(text).size());

    ASSERT_EQ(ProcessRemitFile(CString(part)), 0);
    std::string r = readFile(part + ".down.html");
    EXPECT_NE(r.find("Payee: BAN DDS LLC (999994703)"), std::string::npos) << r;
    EXPECT_NE(r.find("<B>Payment $810.80</B>"), std::string::npos);
    EXPECT_NE(r.find("Patient: DOE, SANDY"), std::string::npos);
    EXPECT_NE(r.find("<B>Claim 7722337</B> status 1 charge $226.00 paid $132.00"), std::string::npos);
}

TEST_F(DemoDataTest, AcknowledgmentReport) {
    // SE01 is 8, counting ST and SE. The last expectation reads AK9*R*1*1*0 out of order: the
    // fourth element, 0, is the accepted count and the second, 1, the number of sets in the group.
    std::string text = "ISA*00*          *00*          *ZZ*CLEARINGHOUSE  *ZZ*SUBMITTER01    *140401*0820*^*00501*"
                       "000000501*0*P*:~GS*FA*CH*SUB*20140401*0820*9*X*005010X231A1~ST*999*0001*005010X231A1~"
                       "AK1*HC*17*005010X222A1~AK2*837*0001~IK3*NM1*12*2010*8~IK4*9**I12~IK5*R*5~AK9*R*1*1*0~"
                       "SE*8*0001~GE*1*9~IEA*1*000000501~";
    std::string f = dir.write("dl/ack.999", text);
    ASSERT_EQ(ProcessRemitFile(CString(f)), 0);
    std::string r = readFile(f + ".down.html");
    EXPECT_NE(r.find("Functional group 17 of type HC"), std::string::npos) << r;
    EXPECT_NE(r.find("Transaction set 0001 (837)</br>"), std::string::npos) << r;
    EXPECT_NE(r.find("Transaction set status R</br>"), std::string::npos) << r;
    EXPECT_NE(r.find("Error in segment NM1 at position 12: code 8"), std::string::npos) << r;
    EXPECT_NE(r.find("Group status R: 0 of 1 transaction sets accepted"), std::string::npos) << r;
}

}  // namespace
