#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

#include "app/remit_cmds.h"
#include "app/workflow.h"
#include "engine/billfile.h"
#include "engine/ctlload.h"
#include "engine/state.h"
#include "support/engine_env.h"
#include "support/scripted_app.h"
#include "config/practice.h"
#include "tables/connection_info.h"
#include "tests/support/size_limit.h"

namespace {

using V = std::vector<std::string>;

// A data folder with the standard tables and a tracker, an insurance folder
// whose download and output folders do not exist yet, and a billing file.
struct ProcessEnv {
    // "Process" reloads the practice table as the program does, from the
    // embedded database of this data folder, whatever connection an earlier
    // test left in the globals.
    struct EmbeddedConnection {
        SQLConnectionInfoValues saved = stSQLConnectionInfoValues;
        EmbeddedConnection() {
            stSQLConnectionInfoValues = {"SQLITE", "VarnoquisteConfig.db", "vq", "not-used"};
            setPracticeTableReloadHook([] { CCurPracticeTbl.loadFromFile(); });
        }
        ~EmbeddedConnection() {
            stSQLConnectionInfoValues = saved;
            setPracticeTableReloadHook(nullptr);
        }
    } connection;
    vqtest::TempDir dir;
    vqtest::ScriptedApp app;
    vqtest::LogCapture log;
    std::string billName;

    explicit ProcessEnv(const std::string& isa13 = "000000777", const std::string& billBase = "bill.txt") {
        dir.write("data/SegmentID.ctl", vqtest::segmentIdFile(vqtest::kStdProcs, ""));
        dir.write("data/configSeed.ctl", vqtest::readFile(std::string(VQ_SOURCE_DIR) + "/data/configSeed.ctl"));
        dir.write("data/LastTransmissionIDUsed.bin", "000000041\r\n");
        setDataFolder(CString(dir.file("data")));
        vqtest::ensureNameTables();
        vqtest::loadParams({{"RECNAME_GS03", "NCHK", "c"}});
        sCurConfigDirName = CString(dir.file("data") + "/");
        sCurInsurDirName = CString(dir.file("ins") + "/");
        sCurDownloadDirName = CString(dir.file("ins/download") + "/");
        sCurOutputDirName = CString(dir.file("ins/output") + "/");
        std::string isa = vqtest::kIsa;
        isa.replace(90, 9, isa13);
        billName = dir.write(billBase, isa + "GS*HC*S*R*20261221*1200*1*X*005010X222A1~" + vqtest::bill("OK1") +
                                            "GE*1*1~IEA*1*" + isa13 + "~");
        // What selecting the billing file does: open, validate, name outputs.
        CCurBillFile.reset();
        CCurBillFile.assocCfgParam(&CConfigParam);
        EXPECT_EQ(CCurBillFile.open(CString(billName)), BILL_FILE_VALID);
        EXPECT_EQ(CCurBillFile.isValid(), BILL_FILE_VALID);
        CCurBillFile.close();
        sCurBillFilename = CString(billName);
        setOutputNames(CCurBillFile.getTransID());
    }
    std::string out(const std::string& ext) const { return dir.file("ins/output/") + CCurBillFile.getTransID().str() + ext; }
};

}  // namespace

TEST(ProcessCommand, RunsTheRoadAndReportsReadyForTransmit) {
    ProcessEnv env;
    StartProcess(&env.app);
    EXPECT_EQ(env.app.kinds(), (V{"confirm", "result"}));
    EXPECT_EQ(env.app.shown[0].text, "Do you want to process transmission number: 000000777 in the " + env.billName +
                                         " claim for TEST PRACTICE?");
    EXPECT_TRUE(vqtest::exists(env.out(".clm")));
    EXPECT_TRUE(vqtest::exists(env.out(".cpy")));
    EXPECT_NE(env.app.shown[1].text.find("\t\t1\t1\r\n"), std::string::npos) << env.app.shown[1].text;
    EXPECT_EQ(env.app.status.back(), "Ready for transmit");
    // The three folders were created in order, each with its two log lines.
    auto has = [&](const std::string& l) { return std::find(env.log.lines.begin(), env.log.lines.end(), l) != env.log.lines.end(); };
    EXPECT_TRUE(has("Download directory: " + env.dir.file("ins/download") + "/Not Found, creating..."));
    EXPECT_TRUE(has("Output directory: " + env.dir.file("ins/output") + "/Created."));
    // The copy made after the rewrite leaves the billing file the one the
    // rewrite committed: the run took it as checked.
    ASSERT_EQ(CCurBillFile.open(CString(env.billName)), BILL_FILE_VALID);
    EXPECT_TRUE(CCurBillFile.openIsCheckedRewrite('*'));
    CCurBillFile.close();
}

TEST(ProcessCommand, BlankIdIsDrawnAndKeptWhenTheUserCancels) {
    ProcessEnv env("         ");
    env.app.answers = {vq::ANSWER_CANCEL};
    StartProcess(&env.app);
    EXPECT_EQ(env.app.kinds(), (V{"confirm"}));
    EXPECT_NE(env.app.shown[0].text.find("transmission number: 000000042 "), std::string::npos);
    EXPECT_FALSE(vqtest::exists(env.out(".clm")));
    EXPECT_TRUE(env.app.status.empty());
    // The next run finds the id in the file and asks about the same id.
    env.app.shown.clear();
    env.app.answers = {vq::ANSWER_CANCEL};
    StartProcess(&env.app);
    EXPECT_NE(env.app.shown[0].text.find("transmission number: 000000042 "), std::string::npos);
    EXPECT_EQ(vqtest::readFile(env.dir.file("data/LastTransmissionIDUsed.bin")).substr(0, 9), "000000042");
}

TEST(ProcessCommand, NoTrackerNoQuestion) {
    ProcessEnv env("         ");
    ::unlink(env.dir.file("data/LastTransmissionIDUsed.bin").c_str());
    StartProcess(&env.app);
    ASSERT_EQ(env.app.kinds(), (V{"box"})) << env.app.shown[0].text;
    EXPECT_EQ(env.app.shown[0].text, "Cannot generate valid transmission ID.  Please try again later.");
    EXPECT_EQ(env.app.shown[0].title, "Varnoquiste - Process Billing File");
}

TEST(ProcessCommand, OverwriteThenAlreadySentQuestions) {
    // sent: the sent form of the claim file present in the output folder.
    struct Case { bool clm; const char* sent; std::vector<int> answers; V kinds; bool ran; };
    const Case cases[] = {
        {true, nullptr, {vq::ANSWER_YES, vq::ANSWER_NO}, {"confirm", "box"}, false},
        {true, "000000777.clm.sent", {vq::ANSWER_YES, vq::ANSWER_YES, vq::ANSWER_NO}, {"confirm", "box", "box"}, false},
        {false, "000000777.clm.sent", {vq::ANSWER_YES, vq::ANSWER_YES}, {"confirm", "box", "result"}, true},
        // Packaged (14-digit time stamp) and uploaded by modem (8-digit date).
        {false, "000000777.20261201120000.clm.sent", {vq::ANSWER_YES, vq::ANSWER_NO}, {"confirm", "box"}, false},
        {false, "000000777.20261201.clm.sent", {vq::ANSWER_YES, vq::ANSWER_NO}, {"confirm", "box"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent ? c.sent : "no sent file");
        ProcessEnv env;
        std::filesystem::create_directories(env.dir.file("ins/output"));
        if (c.clm) env.dir.write("ins/output/000000777.clm", "old");
        if (c.sent) env.dir.write(std::string("ins/output/") + c.sent, "sent");
        // Names of other transmissions or other files do not count.
        env.dir.write("ins/output/000000778.20261201120000.clm.sent", "x");
        env.dir.write("ins/output/000000777.copy.clm.sent", "x");
        env.dir.write("ins/output/000000777.20261201120000.cli.sent", "x");
        env.app.answers.assign(c.answers.begin(), c.answers.end());
        StartProcess(&env.app);
        EXPECT_EQ(env.app.kinds(), c.kinds);
        if (!c.ran && c.clm) {
            EXPECT_EQ(vqtest::readFile(env.out(".clm")), "old");
        }
        if (!c.ran) {
            EXPECT_FALSE(vqtest::exists(env.out(".rpt.html")));
        }
        if (c.sent) {
            EXPECT_EQ(env.app.shown[c.clm ? 2 : 1].text,
                      "This transmission number has already been sent.\r\nDo you want to reprocess this file?");
        }
    }
    // Without a sent form no question comes.
    ProcessEnv env;
    std::filesystem::create_directories(env.dir.file("ins/output"));
    env.dir.write("ins/output/000000778.20261201120000.clm.sent", "x");
    StartProcess(&env.app);
    EXPECT_EQ(env.app.kinds(), (V{"confirm", "result"}));
}

TEST(ProcessCommand, CancelAtTheResultRemovesOnlyTheClaimFile) {
    ProcessEnv env;
    env.app.answers = {vq::ANSWER_YES, vq::ANSWER_CANCEL};
    StartProcess(&env.app);
    EXPECT_FALSE(vqtest::exists(env.out(".clm")));
    EXPECT_TRUE(vqtest::exists(env.out(".rpt.html")));
    EXPECT_TRUE(vqtest::exists(env.out(".cli")));
    EXPECT_EQ(env.app.status.back(), "Ready for process");
}

TEST(ProcessCommand, ACopyIsProcessedWithoutAnotherCopy) {
    ProcessEnv env("000000777", "again.cpy");
    StartProcess(&env.app);
    EXPECT_EQ(sCurBillCpyFilename, CString(env.billName));
    EXPECT_FALSE(vqtest::exists(env.out(".cpy")));
}

TEST(ProcessCommand, BrokenEnvelopeIsRefusedBeforeTheRewriteAndTheId) {
    ProcessEnv env("         ");
    // The file as the practice-management system wrote it, several segments
    // to a line, with a claim outside its transaction set.
    std::string text = vqtest::readFile(env.billName);
    std::size_t se = text.find("SE*10*OK1~");
    text.erase(se, 10);
    text.insert(text.find("NM1*85"), "SE*10*OK1~");
    env.dir.write("bill.txt", text);
    StartProcess(&env.app);
    ASSERT_EQ(env.app.kinds(), (V{"box"}));
    EXPECT_NE(env.app.shown[0].text.find("segment 10, \"NM1*85*2*PROVIDER~\": a segment outside any transaction set"),
              std::string::npos)
        << env.app.shown[0].text;
    EXPECT_EQ(env.app.status.back(), "Ready for process");
    EXPECT_EQ(vqtest::readFile(env.billName), text);
    EXPECT_EQ(vqtest::readFile(env.dir.file("data/LastTransmissionIDUsed.bin")), "000000041\r\n");
    EXPECT_FALSE(std::filesystem::exists(env.dir.file("ins/output")) &&
                 !std::filesystem::is_empty(env.dir.file("ins/output")));
}

// The check runs beside the rewrite: when both fail, the check's refusal is
// all the user sees and all the log holds, and nothing was drawn or written.
TEST(ProcessCommand, TheCheckRefusalIsAllThatShowsWhenTheRewriteFailsToo) {
    ProcessEnv env("         ");
    std::string text = vqtest::readFile(env.billName);
    text.insert(text.find("ST*837"), "REF*EI*1~");
    text += "NTE*" + std::string(kMaxRawSegment, 'A') + "~";
    env.dir.write("bill.txt", text);
    StartProcess(&env.app);
    ASSERT_EQ(env.app.kinds(), (V{"box"}));
    EXPECT_NE(env.app.shown[0].text.find("segment 3, \"REF*EI*1~\": a segment outside any transaction set"),
              std::string::npos)
        << env.app.shown[0].text;
    ASSERT_FALSE(env.log.lines.empty());
    EXPECT_EQ(env.log.lines.back(), env.app.shown[0].text);
    for (const auto& l : env.log.lines) EXPECT_EQ(l.find("Error while copying"), std::string::npos) << l.substr(0, 200);
    EXPECT_EQ(vqtest::readFile(env.billName), text);
    EXPECT_EQ(vqtest::readFile(env.dir.file("data/LastTransmissionIDUsed.bin")), "000000041\r\n");
}

// A failed write of an output fails the run: the result the user sees names
// the file, no claim file is left (nor the copy or any other output of the
// run), and the status is "Ready for process".
TEST(ProcessCommand, AFailedWriteIsShownAndLeavesNothingOfTheRun) {
    // The sizes of a run left alone: the limit lets the billing file's
    // rewrite, its copy and the claim file through, not the index file.
    std::uintmax_t fits = 0, index = 0;
    {
        ProcessEnv ref;
        StartProcess(&ref.app);
        ASSERT_EQ(ref.app.status.back(), "Ready for transmit");
        for (const char* e : {".clm", ".cpy"}) fits = std::max(fits, std::filesystem::file_size(ref.out(e)));
        fits = std::max(fits, std::filesystem::file_size(ref.billName));
        index = std::filesystem::file_size(ref.out(".cli"));
    }
    ASSERT_LT(fits + 16, index);
    ProcessEnv env;
    // The configuration database is made before the limit: only the run's
    // own outputs are to meet it.
    loadCtlTbl();
    {
        vqtest::SizeLimit lim(static_cast<rlim_t>(fits + 16));
        ASSERT_TRUE(lim.ok());
        StartProcess(&env.app);
    }

    ASSERT_EQ(env.app.kinds(), (V{"confirm", "result"})) << env.app.shown[0].text;
    const std::string& shown = env.app.shown[1].text;
    EXPECT_EQ(shown.rfind("System error while writing file ", 0), 0u) << shown;
    EXPECT_NE(shown.find("System error while writing file " + env.out(".cli") + "."), std::string::npos) << shown;
    EXPECT_EQ(shown.find(env.out(".clm")), std::string::npos) << shown;
    EXPECT_EQ(env.app.status.back(), "Ready for process");
    EXPECT_TRUE(std::filesystem::is_empty(env.dir.file("ins/output")));
}

// "Process" of a file whose only transaction set holds no claim, over the
// outputs of an earlier run of the same id: no claim file is made ready to
// send, the earlier run's files stay as they were, and the result says the
// claim file there is an earlier run's.
TEST(ProcessCommand, ARunWithoutAClaimLeavesTheEarlierRunsFilesAndSaysSo) {
    ProcessEnv env;
    const std::vector<std::string> exts = {".clm", ".cli", ".err.html", ".rpt.html", ".cpy"};
    for (const auto& e : exts) env.dir.write("ins/output/000000777" + e, "earlier " + e);
    env.dir.write("bill.txt", std::string(vqtest::kIsa) + "GS*HC*S*R*20261221*1200*1*X*005010X222A1~"
                              "ST*837*N1*005010X222A1~BHT*0019*00*N1*20261221*1200*CH~NM1*41*2*SUBMITTER~PER*IC*ME~"
                              "NM1*40*2*RECEIVER~SE*6*N1~GE*1*1~IEA*1*000000777~");
    StartProcess(&env.app);
    ASSERT_EQ(env.app.kinds(), (V{"confirm", "box", "result"}));
    const std::string& shown = env.app.shown[2].text;
    EXPECT_EQ(shown.rfind("Valid Claims:", 0), 0u) << shown;
    EXPECT_NE(shown.find("The claim file " + env.out(".clm") + " of an earlier run of this transmission id is still there"),
              std::string::npos)
        << shown;
    EXPECT_EQ(env.app.status.back(), "Ready for process");
    for (const auto& e : exts) EXPECT_EQ(vqtest::readFile(env.out(e)), "earlier " + e) << e;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(env.dir.file("ins/output")), {}), 5);

    // A refused file of the same id says so too, and touches nothing.
    env.app.shown.clear();
    env.dir.write("bill.txt", std::string(vqtest::kIsa) + "GS*HC*S*R*20261221*1200*1*X*005010X222A1~REF*XX*1~" +
                                  vqtest::bill("OK1") + "GE*1*1~IEA*1*000000777~");
    StartProcess(&env.app);
    ASSERT_EQ(env.app.kinds(), (V{"box"}));
    EXPECT_NE(env.app.shown[0].text.find("The claim file " + env.out(".clm") + " of an earlier run"), std::string::npos)
        << env.app.shown[0].text;
    for (const auto& e : exts) EXPECT_EQ(vqtest::readFile(env.out(e)), "earlier " + e) << e;
}

namespace {

// Selecting a billing file needs the receiver parameter as well.
void withReceiver() { vqtest::loadParams({{"RECNAME_GS03", "NCHK", "c"}, {"RECNAME_ISA08", "RECEIVER", "c"}}); }

}  // namespace

TEST(AdjustmentCommand, ProcessesOnlyTheFileThisRunWroteAndClearsTheMode) {
    // Not an interchange: its message, and a stale adjustment file of an
    // earlier run is left alone, not processed.
    {
        ProcessEnv env;
        withReceiver();
        const std::string junk = env.dir.write("junk.inp", "not an interchange\r\n");
        env.dir.write("junk.inpadj", vqtest::readFile(env.billName));
        env.app.files = {junk};
        StartRemitToAdjust(&env.app);
        EXPECT_FALSE(bRemitToAdjust);
        for (const auto& s : env.app.shown) EXPECT_NE(s.kind, "confirm") << s.text;
        EXPECT_EQ(vqtest::readFile(env.dir.file("junk.inpadj")), vqtest::readFile(env.billName));
        EXPECT_FALSE(std::filesystem::exists(env.dir.file("ins/output/000000777.clm")));
    }
    // The conversion could not write its file (a folder stands in its
    // place): said so, nothing processed.
    {
        ProcessEnv env;
        withReceiver();
        std::filesystem::create_directories(env.billName + "adj");
        env.app.files = {env.billName};
        StartRemitToAdjust(&env.app);
        EXPECT_FALSE(bRemitToAdjust);
        ASSERT_FALSE(env.app.shown.empty());
        EXPECT_EQ(env.app.shown.back().text,
                  "No adjustment file was written from " + env.billName + ".\r\nThe details are in the system error log.");
        for (const auto& s : env.app.shown) EXPECT_NE(s.kind, "confirm") << s.text;
    }
    // No claim to convert (the bill holds no 90849 line): said so, no
    // adjustment file, nothing processed.
    {
        ProcessEnv env;
        withReceiver();
        env.dir.write("bill.txtadj", "stale");
        env.app.files = {env.billName};
        StartRemitToAdjust(&env.app);
        EXPECT_FALSE(bRemitToAdjust);
        EXPECT_EQ(vqtest::readFile(env.billName + "adj"), "stale");
        ASSERT_FALSE(env.app.shown.empty());
        EXPECT_EQ(env.app.shown.back().text,
                  "No adjustment file was written from " + env.billName + ".\r\nThe details are in the system error log.");
        for (const auto& s : env.app.shown) EXPECT_NE(s.kind, "confirm") << s.text;
    }
    // Written and valid: the adjustment file is selected and processed.
    {
        ProcessEnv env;
        withReceiver();
        std::string isa = vqtest::kIsa;
        isa.replace(90, 9, "000000778");
        const std::string claim =
            "ST*837*0001*005010X223A2~BHT*0019*00*B7*20261221*1200*CH~NM1*41*2*SUBMITTER~PER*IC*ME~NM1*40*2*RECEIVER~"
            "HL*1**20*1~NM1*85*2*PROVIDER~HL*2*1*22*0~SBR*P*18~NM1*IL*1*DOE*JOHN****MI*MEM1~CLM*PC1*999***13:A:1~"
            "DTP*434*RD8*20140101-20140131~LX*1~SV2*0100*HC:90849*100*UN*1~LX*2~SV2*0100*HC:H0005*40*UN*1~"
            "SE*16*0001~";
        const std::string file = env.dir.write("adjust.inp", isa + "GS*HC*S*R*20261221*1200*1*X*005010X223A2~" + claim +
                                                                 "GE*1*1~IEA*1*000000778~");
        env.dir.write("adjust.inpadj", "stale");
        env.app.files = {file};
        StartRemitToAdjust(&env.app);
        EXPECT_FALSE(bRemitToAdjust);
        EXPECT_NE(vqtest::readFile(file + "adj"), "stale");
        bool asked = false;
        for (const auto& s : env.app.shown)
            if (s.kind == "confirm") {
                asked = true;
                EXPECT_NE(s.text.find(" in the " + file + "adj claim for "), std::string::npos) << s.text;
            }
        EXPECT_TRUE(asked);
    }
}
