/*
 * Drives the remittance, download-view and claims-packaging commands against a scratch copy of the
 * demo data and compares what the user is shown with what is left on disk. A test builds a
 * Folders, loads parameters, puts the files to pick and the answers to give into the scripted app,
 * calls a command, and then reads back the recorded messages and the files. The commands work on
 * process-wide state (current folders, connection values, parameters, clock, settings), so the
 * Folders has to exist before parameters are loaded or a command runs. The clock stands still at a
 * fixed moment, which lets time-stamped names be written out in full in the expectations.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include "app/package.h"
#include "app/legacy_cmd.h"
#include "app/remit_cmds.h"
#include "config/cfgparam.h"
#include "engine/remit.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "support/engine_env.h"
#include "support/scripted_app.h"
#include "tables/connection_info.h"
#include "tables/globals.h"
#include "tests/support/size_limit.h"

namespace fs = std::filesystem;

namespace {

// The demo data folder in a scratch copy, with download and output folders.
struct Folders {
    vqtest::TempDir dir;
    vqtest::ScriptedApp app;
    // Order matters here: the data folder must be complete before it is made current, and the
    // connection values are saved before loading the table can overwrite them. Tests that want
    // other connection values have to set them after this constructor has run.
    Folders() {
        fs::copy(std::string(VQ_BINARY_DIR) + "/bin/data", dir.file("data"), fs::copy_options::recursive);
        setDataFolder(CString(dir.file("data")));
        // As at start-up: the conversion reads the practice table of the
        // configuration database the demo's table names (the embedded one,
        // made afresh here rather than one a site left in build/bin/data).
        fs::remove(dir.file("data/VarnoquisteConfig.db"));
        fs::copy_file(std::string(VQ_SOURCE_DIR) + "/data/connectionTable.ctl", dir.file("data/connectionTable.ctl"),
                      fs::copy_options::overwrite_existing);
        // A file copy takes over the permissions of its source, so a read-only source tree would
        // give a read-only table here; this sets exactly read and write for the owner.
        fs::permissions(dir.file("data/connectionTable.ctl"), fs::perms::owner_read | fs::perms::owner_write);
        saved_ = stSQLConnectionInfoValues;
        loadConnectionInfoTbl(sDfltConnectionInfoTblName);
        fs::create_directories(dir.file("out"));
        fs::create_directories(dir.file("dl"));
        // The closing slash is part of the value: file names are appended directly to it, and the
        // first ERA test expects the file dialog to start at "dl/" with the slash.
        sCurOutputDirName = CString(dir.file("out") + "/");
        sCurDownloadDirName = CString(dir.file("dl") + "/");
        vqtest::ensureNameTables();
        vq::setTimeZone("UTC");
        // With the zone set to UTC this moment gives the stamp 20210302140509 in sent names and
        // 210302_140509 where a claims-file name holds <DATETIME>.
        vq::setClock([] { return std::time_t(1614693909); });  // 2021-03-02 14:05:09 UTC
    }
    // Puts back the clock and the connection values only. Folder names, parameters and the time
    // zone stay as last set, so a test must not count on finding them in a particular state.
    ~Folders() {
        vq::setClock(nullptr);
        stSQLConnectionInfoValues = saved_;
    }
    // Holds the connection values from before this fixture, so a test may overwrite the global
    // freely, as the unreachable-database test does.
    SQLConnectionInfoValues saved_;
    void params(std::vector<ConfigParam::CfgRecord> extra) { vqtest::loadParams(extra); }
};

std::string sample835(const char* name) {
    return vqtest::readFile(std::string(VQ_SAMPLES_DIR) + "/X221A1/" + name);
}

}  // namespace

// Both the question and the closing message are recorded as kind "result", hence two of them in a
// row. The first run has no scripted answer and still converts, so a question without a scripted
// answer counts as consent. The flag selects the saved option: false gives "NEW", true gives
// "OLD".
TEST(RemitCommands, EraFilesWithQuestionAndResult) {
    Folders f;
    f.params({{"NAME", "Demo", "c"}});
    std::string remit = f.dir.write("dl/pay.835", sample835("era-sample.edi"));
    f.app.files = {remit};
    StartRemitToEra(&f.app, false);
    EXPECT_EQ(sSavedRemitOption, "NEW");
    EXPECT_EQ(f.app.dialogs.front(), f.dir.file("dl") + "/");
    ASSERT_EQ(f.app.kinds(), (std::vector<std::string>{"result", "result"}));
    EXPECT_EQ(f.app.shown[0].text, "Are you sure you want to process this ERA Remittance File?");
    EXPECT_EQ(f.app.shown[1].text, "New ERA Remittance File Created");
    EXPECT_EQ(f.app.status.front(), "Processing Remit");
    EXPECT_EQ(f.app.status.back(), "Finished Processing Remit");
    EXPECT_TRUE(vqtest::exists(remit + ".proc"));
    // Cancel at the question converts nothing.
    std::string again = f.dir.write("dl/again.835", sample835("era-sample.edi"));
    // Emptied so that the count of one below covers the second run alone: the question, with no
    // closing message after the cancel.
    f.app.shown.clear();
    f.app.files = {again};
    f.app.answers = {vq::ANSWER_CANCEL};
    StartRemitToEra(&f.app, true);
    EXPECT_EQ(sSavedRemitOption, "OLD");
    EXPECT_EQ(f.app.shown.size(), 1u);
    EXPECT_FALSE(vqtest::exists(again + ".proc"));
}

TEST(RemitCommands, ExemptSenderAndHyphenListComeFromTheInstallationSettings) {
    Folders f;
    f.params({{"NAME", "Demo", "c"}, {"REMITCHARTREPLACE", "YES", "c"}});
    // The sample's transaction set twice in its group, the claim number
    // written with blanks.
    std::string text = sample835("tertiary-payments.edi");
    // The searches below expect each segment to follow the "~" of the one before it directly; a
    // line break between them would hide "~ST*" and "~GE*".
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }), text.end());
    std::size_t st = text.find("~ST*"), ge = text.find("~GE*");
    // Takes the set from "ST" up to and including the "~" before "GE". In "~ST*1~SE*1~GE*", st is
    // 0 and ge is 10, so ten characters from index 1 give "ST*1~SE*1~". The closing "~" lets two
    // sets be joined without adding a separator.
    std::string set = text.substr(st + 1, ge - st);
    std::string first = set, second = set;
    // Only the first set gets the claim number with blanks, so exactly one part may show its
    // rewritten form. Each length given to replace is that of the text searched for, 14, 11 and 10
    // characters.
    first.replace(first.find("CLP*0001000054"), 14, "CLP*AB 12 3");
    second.replace(second.find("ST*835*0001"), 11, "ST*835*0002");
    second.replace(second.find("SE*24*0001"), 10, "SE*24*0002");
    // The group now holds two sets, so its count has to be 2. "~GE*" plus a one-digit count takes
    // five characters, which is why the rest of the text resumes at ge + 5.
    std::string remit = text.substr(0, st + 1) + first + second + "GE*2" + text.substr(ge + 5);
    // Each conversion gets a folder of its own under "dl", so the .era files collected are those
    // of that run alone. They come back in no fixed order, because a directory iterator promises
    // none.
    auto convert = [&](const std::string& name) {
        std::string file = f.dir.write("dl/" + name + "/r.835", remit);
        f.app.files = {file};
        f.app.shown.clear();
        StartRemitToEra(&f.app, false);
        EXPECT_EQ(f.app.shown.back().text, "New ERA Remittance File Created") << name;
        std::vector<std::string> parts;
        for (const auto& e : fs::directory_iterator(f.dir.file("dl/" + name)))
            if (e.path().extension() == ".era") parts.push_back(vqtest::readFile(e.path().string()));
        return parts;
    };
    // Starts from the default settings, so the first conversion shows the behaviour without an
    // exempt sender or a hyphen list: blanks become underscores and the group is split.
    vq::resetSettings();
    auto plain = convert("plain");
    ASSERT_EQ(plain.size(), 2u) << "each transaction set its own part";
    // Counts matches over both parts instead of looking at plain[0], since either part may be
    // listed first.
    EXPECT_EQ(std::count_if(plain.begin(), plain.end(),
                            [](const std::string& p) { return p.find("CLP*AB_12_3*") != std::string::npos; }),
              1);

    // "AB 12 3" is the claim number put into the first set, so its blanks now turn into hyphens:
    // AB-12-3 where the first conversion gave AB_12_3.
    f.dir.write("data/settings.ctl", "RemitExemptSender: 123456789\r\nRemitHyphenBillNumbers: AB 12 3;XY 9 8\r\n");
    loadDataFolderSettings();
    auto exempt = convert("exempt");
    ASSERT_EQ(exempt.size(), 1u) << "the exempt sender's group stays in one part";
    EXPECT_NE(exempt[0].find("CLP*AB-12-3*"), std::string::npos);
    EXPECT_NE(exempt[0].find("ST*835*0002"), std::string::npos);
    vq::resetSettings();
    // The remittance settings are a global reached by reference; a fresh value keeps the exempt
    // sender and the hyphen list from reaching later tests.
    remitSettings() = RemitSettings();
}

TEST(RemitCommands, EraConversionShowsAnUnreachableConfigurationDatabase) {
    Folders f;
    f.params({{"NAME", "Demo", "c"}});
    f.app.files = {f.dir.write("dl/pay.835", sample835("era-sample.edi"))};
    // Set after Folders has loaded the demo's own connection, which would otherwise replace these
    // values. The driver path below names no real library, so the connection attempt fails without
    // a server being involved.
    stSQLConnectionInfoValues = {"db.example.org,1433", "VQSQL", "vq", "Pw-9x"};
    vq::settings::setOdbcDriver("/nonexistent/odbc-driver.so");
    StartRemitToEra(&f.app, false);
    // Reset before the first assertion, because a failing ASSERT leaves the test at once and would
    // leave the driver path set for those that follow.
    vq::resetSettings();
    std::vector<std::string> boxes;
    for (const auto& s : f.app.shown)
        if (s.kind == "box") boxes.push_back(s.title + ": " + s.text);
    ASSERT_EQ(boxes.size(), 1u);
    // Only the start of the message is compared, up to the data source.
    EXPECT_EQ(boxes[0].rfind("Connection Error: There was an error connecting to VQSQL using Data Source=\"db.example.org,1433\"", 0), 0u)
        << boxes[0];
}

// The upper-case extension still counts as a report: REPORT.HTML is opened as it is, with no
// converted .down.html written beside it. The text file is not an interchange and opens
// unconverted.
TEST(RemitCommands, DownloadedFilesOpenAsReportOrText) {
    Folders f;
    f.params({});
    std::string html = f.dir.write("dl/REPORT.HTML", "<html></html>");
    std::string junk = f.dir.write("dl/notes.txt", "not an interchange");
    f.app.files = {html, junk};
    StartViewDownload(&f.app, false);
    StartViewDownload(&f.app, true);
    // The unconverted file opens as a download: no recent-file entry.
    EXPECT_EQ(f.app.opened, (std::vector<std::string>{"html:" + html, "download:" + junk}));
    EXPECT_FALSE(vqtest::exists(html + ".down.html"));
}

TEST(Packaging, ClaimFilesGoIntoTheCumulativeFileAndGetSentNames) {
    Folders f;
    f.params({{"CLAIMSFILENAME", "claims_<SUBMITTERID>.txt", "c"}, {"SENDID_ISA06", "sub1", "c"}, {"INSTYPE", "COMM", "c"}});
    std::string c1 = f.dir.write("out/000000123.clm", "ISA*1~IEA*1*000000123~");
    std::string c2 = f.dir.write("out/000000124.clm", "ISA*2~IEA*1*000000124~");
    sCurXmitFilename = CString(c1);
    f.app.files = {c1};
    StartPackageForSend(&f.app);
    // The name is read upper-cased, as every parameter is.
    std::string cumulative = f.dir.file("out/CLAIMS_SUB1.TXT");
    EXPECT_EQ(vqtest::readFile(cumulative), "ISA*1~IEA*1*000000123~");
    EXPECT_TRUE(vqtest::exists(f.dir.file("out/000000123.20210302140509.clm.sent")));
    EXPECT_FALSE(vqtest::exists(c1));
    // The cumulative file exists: "No" (not Medicaid) appends to it.
    f.app.files = {c2};
    // "No" answers whether the existing claims file was sent. It is therefore still open for more,
    // and the second claim's bytes follow the first's with nothing between them.
    f.app.answers = {vq::ANSWER_NO};
    StartPackageForSend(&f.app);
    EXPECT_EQ(f.app.shown.back().text, "Was Claims File: CLAIMS_SUB1.TXT Sent?");
    EXPECT_EQ(vqtest::readFile(cumulative), "ISA*1~IEA*1*000000123~ISA*2~IEA*1*000000124~");
    // Mark As Sent renames it with its time stamp.
    StartMarkAsSent(&f.app);
    EXPECT_TRUE(vqtest::exists(f.dir.file("out/CLAIMS_SUB1.20210302140509.TXT.sent")));
}

// The same "No" that lets a COMM installation append ends the command here, before any file
// dialog, because INSTYPE is MCDP.
TEST(Packaging, MedicaidNeedsTheOldFileMarkedFirst) {
    Folders f;
    f.params({{"CLAIMSFILENAME", "CLAIMS", "c"}, {"INSTYPE", "MCDP", "c"}});
    f.dir.write("out/CLAIMS", "old");
    f.app.answers = {vq::ANSWER_NO};
    StartPackageForSend(&f.app);
    ASSERT_EQ(f.app.shown.size(), 2u);
    EXPECT_EQ(f.app.shown[1].text,
              "Medicaid only allows one transmission ID per file.\nPlease mark the old claim as sent before continuing");
    EXPECT_TRUE(f.app.dialogs.empty());
    // A name without a dot gets the stamp and ".sent" at its end.
    markClaimsFileAsSent("CLAIMS");
    EXPECT_TRUE(vqtest::exists(f.dir.file("out/CLAIMS.20210302140509.sent")));
}

TEST(Packaging, MissingNameAndMissingFiles) {
    Folders f;
    f.params({});
    StartPackageForSend(&f.app);
    EXPECT_EQ(f.app.shown.back().text, "Error - Missing Claims File Name in Configuration File.");
    f.params({{"CLAIMSFILENAME", "CLAIMS.TXT", "c"}});
    StartMarkAsSent(&f.app);
    EXPECT_EQ(f.app.shown.back().text, "No Claims File: CLAIMS.TXT Found.");
    // Calls the packaging step directly with a claim file that does not exist: it returns false,
    // and the message gives the claim's full path, unlike the claims file, which is named without
    // its folder.
    EXPECT_FALSE(addToClaimsFile("CLAIMS.TXT", CString(f.dir.file("out/none.clm")), &f.app));
    EXPECT_EQ(f.app.shown.back().text, "Error in Opening Claims File: " + f.dir.file("out/none.clm") + " To Package For Send.");
}

TEST(Packaging, AFailedAppendLeavesTheClaimsFileAsItWasAndSaysSo) {
    Folders f;
    f.params({{"CLAIMSFILENAME", "CLAIMS.TXT", "c"}, {"INSTYPE", "COMM", "c"}});
    const std::string cumulative = f.dir.write("out/CLAIMS.TXT", std::string(600, 'a'));
    const std::string claim = f.dir.write("out/000000200.clm", std::string(2000, 'c'));
    // A file-size limit of 900 bytes: a write beyond it fails (EFBIG).
    f.app.files = {claim};
    f.app.answers = {vq::ANSWER_NO};  // the claims file was not sent yet
    {
        // Set only after both input files are written, since the 2000-byte claim would itself
        // break the limit. The existing 600 bytes fit within 900, the combined 2600 do not, so the
        // failure comes while the claim is being added.
        vqtest::SizeLimit lim(900);
        ASSERT_TRUE(lim.ok());
        StartPackageForSend(&f.app);
    }
    EXPECT_EQ(vqtest::readFile(cumulative), std::string(600, 'a'));
    EXPECT_TRUE(vqtest::exists(claim));  // not marked as sent
    EXPECT_EQ(f.app.shown.back().text,
              "Error in Writing Claims File: CLAIMS.TXT For Packaging.  The claims file is unchanged.");
    // No temporary file is left beside it.
    int files = 0;
    for (const auto& e : fs::directory_iterator(f.dir.file("out"))) (void)e, ++files;
    // The two are the claims file and the claim; a leftover temporary file would make three.
    EXPECT_EQ(files, 2);
}

TEST(Packaging, TheClaimsFileIsNeverItsOwnInput) {
    Folders f;
    f.params({{"CLAIMSFILENAME", "CLAIMS.TXT", "c"}, {"INSTYPE", "COMM", "c"}});
    const std::string cumulative = f.dir.write("out/CLAIMS.TXT", "ISA*1~IEA*1*000000123~");
    f.app.files = {cumulative};
    f.app.answers = {vq::ANSWER_NO};
    StartPackageForSend(&f.app);
    EXPECT_EQ(vqtest::readFile(cumulative), "ISA*1~IEA*1*000000123~");
    EXPECT_EQ(f.app.shown.back().text, "Claims File: CLAIMS.TXT cannot be packaged into itself.");
    int sent = 0;
    // The comparison adds 1 for each file ending in .sent, so zero means that neither the claims
    // file nor anything else was renamed.
    for (const auto& e : fs::directory_iterator(f.dir.file("out"))) sent += e.path().extension() == ".sent";
    EXPECT_EQ(sent, 0);
}

// Each value would turn a file name into a path or carry a control character: parent steps, either
// kind of slash, a bare "..", a tab. The refusal must name the parameter, so the user knows which
// setting to correct.
TEST(Packaging, PlaceholderValuesThatNameAFolderAreRefused) {
    for (const char* value : {"../../ESCAPED", "a/b", "a\\b", "..", "x\ty"}) {
        SCOPED_TRACE(value);
        Folders f;
        f.params({{"CLAIMSFILENAME", "<SUBMITTERNAME>.txt", "c"}, {"SUBMITTER_NAME", value, "c"}});
        const std::string claim = f.dir.write("out/000000300.clm", "ISA*3~");
        f.app.files = {claim};
        StartPackageForSend(&f.app);
        ASSERT_FALSE(f.app.shown.empty());
        EXPECT_NE(f.app.shown.back().text.find("SUBMITTER_NAME"), std::string::npos) << f.app.shown.back().text;
        EXPECT_TRUE(f.app.dialogs.empty());  // stopped before the claim file was chosen
        EXPECT_TRUE(vqtest::exists(claim));
        EXPECT_FALSE(vqtest::exists(f.dir.path() + "/ESCAPED.TXT"));
        EXPECT_FALSE(vqtest::exists(f.dir.file("out/../ESCAPED.TXT")));
    }
    // A plain value lands in the output folder.
    Folders f;
    // A blank is allowed in a placeholder value; it is kept, and the whole name is upper-cased to
    // "DEMO BILLING.TXT".
    f.params({{"CLAIMSFILENAME", "<SUBMITTERNAME>.txt", "c"}, {"SUBMITTER_NAME", "Demo Billing", "c"}});
    const std::string claim = f.dir.write("out/000000300.clm", "ISA*3~");
    f.app.files = {claim};
    StartPackageForSend(&f.app);
    EXPECT_EQ(vqtest::readFile(f.dir.file("out/DEMO BILLING.TXT")), "ISA*3~");
}

// Mark As Sent refuses what Package For Send refuses: a placeholder value
// or a name that would reach a file outside the output folder. Nothing is
// asked and nothing moves.
TEST(Packaging, MarkAsSentRefusesNamesOutsideTheOutputFolder) {
    struct Case {
        const char* claimsName;
        const char* submitter;
        const char* refusalNames;  // what the refusal must name
    };
    // The first three reach out of the folder through a placeholder value, so the refusal names
    // that parameter; the rest do so through the claims name itself. In "SUB/../../ESCAPED.TXT"
    // the first ".." only cancels SUB and the second leaves "out", which leads to the ESCAPED.TXT
    // written below.
    const Case cases[] = {
        {"<SUBMITTERNAME>.TXT", "../ESCAPED", "SUBMITTER_NAME"},
        {"<SUBMITTERNAME>.TXT", "..\\ESCAPED", "SUBMITTER_NAME"},
        {"<SUBMITTERID>_<SUBMITTERNAME>.TXT", "a/b", "SUBMITTER_NAME"},
        {"../ESCAPED.TXT", "Demo", "output folder"},
        {"..\\ESCAPED.TXT", "Demo", "output folder"},
        {"SUB/../../ESCAPED.TXT", "Demo", "output folder"},
        {"<ABS>", "Demo", "output folder"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.claimsName + std::string(" / ") + k.submitter);
        Folders f;
        const std::string outside = f.dir.write("ESCAPED.TXT", "a file the clerk never packaged");
        // <ABS> is a marker of this test, not a placeholder of the program: the absolute path is
        // known only once the scratch folder exists.
        const std::string claimsName = std::string(k.claimsName) == "<ABS>" ? outside : k.claimsName;
        f.params({{"CLAIMSFILENAME", claimsName, "c"}, {"SUBMITTER_NAME", k.submitter, "c"}, {"INSTYPE", "COMM", "c"}});
        const std::string claim = f.dir.write("out/000000301.clm", "ISA*3~");
        // Both commands run in the same folders. That works because each has to refuse without
        // changing anything, so the second meets the state the first one met.
        for (auto command : {StartMarkAsSent, StartPackageForSend}) {
            f.app.shown.clear();
            f.app.files = {claim};
            command(&f.app);
            ASSERT_EQ(f.app.shown.size(), 1u);
            EXPECT_EQ(f.app.shown[0].title, command == StartMarkAsSent ? "Varnoquiste - Mark Claims File As Sent"
                                                                       : "Varnoquiste - Start Packaging for Send");
            EXPECT_EQ(f.app.shown[0].text.rfind("Error - ", 0), 0u) << f.app.shown[0].text;
            EXPECT_NE(f.app.shown[0].text.find(k.refusalNames), std::string::npos) << f.app.shown[0].text;
            EXPECT_TRUE(f.app.dialogs.empty());
        }
        EXPECT_EQ(vqtest::readFile(outside), "a file the clerk never packaged");
        EXPECT_TRUE(vqtest::exists(claim));
        int inOutput = 0;
        for (const auto& e : fs::directory_iterator(f.dir.file("out"))) (void)e, ++inOutput;
        // The claim file alone: no claims file was created and nothing was renamed into the
        // folder.
        EXPECT_EQ(inOutput, 1);
    }
}

// A rename that fails (a file of the sent name exists) is logged and said:
// Package For Send then stops rather than append to the file that was sent.
TEST(Packaging, AFailedRenameIsLoggedAndSaid) {
    Folders f;
    f.params({{"CLAIMSFILENAME", "CLAIMS.TXT", "c"}, {"INSTYPE", "COMM", "c"}});
    const std::string cumulative = f.dir.write("out/CLAIMS.TXT", "ISA*1~");
    // The clock stands still, so this is exactly the name that marking the claims file will try to
    // use, and the rename finds it taken.
    f.dir.write("out/CLAIMS.20210302140509.TXT.sent", "sent earlier this second");
    const std::string claim = f.dir.write("out/000000302.clm", "ISA*2~");
    const std::string log = sSysErrLogFilename.str();
    ::unlink(log.c_str());
    StartMarkAsSent(&f.app);  // Yes
    ASSERT_EQ(f.app.shown.size(), 2u);
    EXPECT_EQ(f.app.shown[0].text, "Was Claims File: CLAIMS.TXT Sent?");
    EXPECT_EQ(f.app.shown[1].text,
              "Claims File: CLAIMS.TXT could not be marked as sent; it keeps its name.  The system error log says why.");
    EXPECT_EQ(vqtest::readFile(cumulative), "ISA*1~");
    EXPECT_NE(vqtest::readFile(log).find("Cannot mark " + cumulative + " as sent: renaming it to " +
                                         f.dir.file("out/CLAIMS.20210302140509.TXT.sent") +
                                         " failed (a file of that name exists)."),
              std::string::npos)
        << vqtest::readFile(log);
    f.app.shown.clear();
    f.app.files = {claim};
    // The unscripted answer is Yes, so packaging first tries to mark the old file and fails the
    // same way. It stops before the file dialog, and neither the claims file nor the claim
    // changes.
    StartPackageForSend(&f.app);  // Yes: it was sent
    ASSERT_EQ(f.app.shown.size(), 2u);
    EXPECT_EQ(f.app.shown[1].text,
              "Claims File: CLAIMS.TXT could not be marked as sent; it keeps its name.  The system error log says why.");
    EXPECT_TRUE(f.app.dialogs.empty());
    EXPECT_EQ(vqtest::readFile(cumulative), "ISA*1~");
    EXPECT_EQ(vqtest::readFile(claim), "ISA*2~");
    // A claim file packaged but not renamed: the clerk is told it was packaged.
    f.dir.write("out/000000302.20210302140509.clm.sent", "packaged earlier this second");
    f.app.shown.clear();
    f.app.files = {claim};
    f.app.answers = {vq::ANSWER_NO};  // append to the claims file
    StartPackageForSend(&f.app);
    // The append comes before the claim's rename, so the claim is already in the claims file when
    // the rename fails. Packaging it again would put it there twice, hence the warning in the
    // message.
    EXPECT_EQ(vqtest::readFile(cumulative), "ISA*1~ISA*2~");
    EXPECT_EQ(vqtest::readFile(claim), "ISA*2~");
    ASSERT_EQ(f.app.shown.size(), 2u);
    EXPECT_EQ(f.app.shown[1].text, "Claim File: " + claim +
                                       " was packaged into CLAIMS.TXT but could not be marked as sent; it keeps its "
                                       "name.  Do not package it again.");
    EXPECT_NE(vqtest::readFile(log).find("Cannot mark " + claim + " as sent"), std::string::npos);
}

// A claims-file name holding <DATETIME> is packaged under a new name each
// time; Mark As Sent finds the newest of them, then the one before, and
// says when none is left.
TEST(Packaging, MarkAsSentFindsTheNewestDatedClaimsFile) {
    Folders f;
    f.params({{"CLAIMSFILENAME", "claims_<SUBMITTERID>_<DATETIME>.txt", "c"}, {"SENDID_ISA06", "sub1", "c"},
              {"INSTYPE", "COMM", "c"}});
    const std::string c1 = f.dir.write("out/000000401.clm", "ISA*1~");
    const std::string c2 = f.dir.write("out/000000402.clm", "ISA*2~");
    f.app.files = {c1};
    StartPackageForSend(&f.app);
    // Exactly 86400 seconds on. Without the step both packagings would resolve <DATETIME> to the
    // same name, and there would be no older file to fall back to.
    vq::setClock([] { return std::time_t(1614780309); });  // a day later, 2021-03-03 14:05:09
    f.app.files = {c2};
    StartPackageForSend(&f.app);
    EXPECT_EQ(vqtest::readFile(f.dir.file("out/CLAIMS_SUB1_210302_140509.TXT")), "ISA*1~");
    EXPECT_EQ(vqtest::readFile(f.dir.file("out/CLAIMS_SUB1_210303_140509.TXT")), "ISA*2~");
    // Names that only look alike are not claims files of this configuration.
    f.dir.write("out/CLAIMS_SUB1_210399_1405.TXT", "x");
    // Another submitter's file with a later date than both packaged ones; picked by date alone, it
    // would win.
    f.dir.write("out/CLAIMS_SUB2_210304_140509.TXT", "x");
    // The date is later here too, but the name goes on after .TXT, so it does not fit the
    // configured pattern as a whole.
    f.dir.write("out/CLAIMS_SUB1_210304_140509.TXT.bak", "x");
    f.app.shown.clear();
    StartMarkAsSent(&f.app);
    ASSERT_EQ(f.app.shown.size(), 1u);
    EXPECT_EQ(f.app.shown[0].text, "Was Claims File: CLAIMS_SUB1_210303_140509.TXT Sent?");
    EXPECT_TRUE(vqtest::exists(f.dir.file("out/CLAIMS_SUB1_210303_140509.20210303140509.TXT.sent")));
    EXPECT_FALSE(vqtest::exists(f.dir.file("out/CLAIMS_SUB1_210303_140509.TXT")));
    f.app.shown.clear();
    f.app.answers = {vq::ANSWER_NO};
    StartMarkAsSent(&f.app);
    EXPECT_EQ(f.app.shown.at(0).text, "Was Claims File: CLAIMS_SUB1_210302_140509.TXT Sent?");
    EXPECT_TRUE(vqtest::exists(f.dir.file("out/CLAIMS_SUB1_210302_140509.TXT")));  // No: it stays
    StartMarkAsSent(&f.app);
    // The two times in this name differ in origin: 210302_140509 is when the file was packaged,
    // 20210303140509 when it was marked as sent.
    EXPECT_TRUE(vqtest::exists(f.dir.file("out/CLAIMS_SUB1_210302_140509.20210303140509.TXT.sent")));
    f.app.shown.clear();
    StartMarkAsSent(&f.app);
    ASSERT_EQ(f.app.shown.size(), 1u);
    // With no file left to name, the message shows the configured name with its placeholders
    // unfilled, upper-cased like every parameter.
    EXPECT_EQ(f.app.shown[0].text, "No Claims File: CLAIMS_<SUBMITTERID>_<DATETIME>.TXT Found.");
}

TEST(LegacyConversion, PracticeKeyFromTheFolderAboveConfig) {
    struct Case { const char* path; const char* key; };
    // The key is the lower-cased name of the folder above "config", whose own case does not
    // matter. Without a config folder, or with nothing above it as in "config/x.cfg", the key
    // falls back to "conversion".
    const Case cases[] = {{"/base/Pract1/config/ins.cfg", "pract1"},
                          {"/base/pract1/CONFIG/x.cfg", "pract1"},
                          {"/base/other/x.cfg", "conversion"},
                          {"config/x.cfg", "conversion"}};
    for (const Case& c : cases) EXPECT_EQ(legacyPracticeKey(c.path), c.key) << c.path;
}
