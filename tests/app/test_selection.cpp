/*
 * Runs the program's start and its selection commands against a scripted application and checks
 * what a user would meet: boxes, window titles, status texts and menu flags, plus the folder and
 * file names kept in globals. Each StartEnv builds a fresh install folder, and StartInitial must
 * then load the configuration from it before a test calls SetBillingFile, SetConfiguration,
 * SetWorkingDir or StartProcess. These commands hand results to each other through globals such as
 * sCurWorkingDirName and CCurBillFile, so StartEnv clears the selection on entry and puts
 * connection values and settings back on exit. The last test makes the database unreachable and
 * reachable again between commands.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "app/folders.h"
#include "app/menu_state.h"
#include "app/resource_ids.h"
#include "app/selection.h"
#include "app/workflow.h"
#include "config/cfgparam.h"
#include "config/practice.h"
#include "engine/billfile.h"
#include "support/engine_env.h"
#include "support/scripted_app.h"
#include "platform/settings.h"
#include "tables/connection_info.h"
#include "tables/globals.h"

namespace {

using V = std::vector<std::string>;

// An install folder whose data folder holds the delivered segment-id table
// and connection table and a seed for a fresh embedded configuration
// database: one practice (folder, default flag, last insurance as given) and
// its parameter file.
struct StartEnv {
    vqtest::TempDir dir;
    vqtest::ScriptedApp app;
    vqtest::LogCapture log;

    // The default parameters set RECNAME_GS03 to R, the same receiver billFile writes by default,
    // so a test that changes neither gets a matching pair. The lower-case t after TEST is
    // deliberate, as the title test relies on it.
    StartEnv(const std::string& folder, const std::string& dflt, const std::string& lastIns,
             const std::string& params = "NAME: Clinic One\nRECNAME_ISA08: 123456789012346\nTEST: t\n"
                                         "ANSICOMPONENT: *\nANSIELEMENT: :\nANSILINEEND: ~\nINSDIR: ins1\nRECNAME_GS03: R\n") {
        const std::string src = std::string(VQ_SOURCE_DIR) + "/data/";
        dir.write("prog/data/SegmentID.ctl", vqtest::readFile(src + "SegmentID.ctl"));
        dir.write("prog/data/connectionTable.ctl", vqtest::readFile(src + "connectionTable.ctl"));
        dir.write("prog/data/p1.cfg", params);
        // Folder, default flag and last insurance become the third, fourth and fifth fields of the
        // practice row. With pract1, Y and INS1 it reads "P1, Clinic One, pract1, Y, INS1,
        // 1234567890, N, none.db". The second block ties P1 and INS1 to p1.cfg, so another
        // insurance name finds no parameters.
        dir.write("prog/data/configSeed.ctl",
                  "<START_SEED_PRACTICE>\nP1, Clinic One, " + folder + ", " + dflt + ", " + lastIns +
                      ", 1234567890, N, none.db\n<END_SEED_PRACTICE>\n"
                      "<START_SEED_CONFIG>\nP1, INS1, p1.cfg\n<END_SEED_CONFIG>\n");
        sInstallDir = CString(dir.file("prog"));
        // A selection or billing file left by an earlier test would otherwise satisfy or upset the
        // checks of this one.
        sSelectedPractice.Empty();
        sSelectedInsurance.Empty();
        sCurBillFilename.Empty();
        CCurBillFile.reset();
    }
    // The start reads the folder's connection table and settings into the
    // program's globals: put them back so no later test reaches this
    // test's server.
    ~StartEnv() {
        sInstallDir.Empty();
        stSQLConnectionInfoValues = savedConnection_;
        vq::resetSettings();
    }
    // Member initializers run before the constructor's body, so this copy holds the values from
    // before the test although it is declared below the constructor.
    const SQLConnectionInfoValues savedConnection_ = stSQLConnectionInfoValues;
    // Without a name this gives the data folder with its closing slash, the form in which the
    // folder globals are compared.
    std::string data(const std::string& name = "") const { return dir.file("prog/data/") + name; }
    // Matches a whole log line, not a part of one.
    bool logged(const std::string& line) const {
        return std::find(log.lines.begin(), log.lines.end(), line) != log.lines.end();
    }
    // A billing file under the practice folder with the given receiver id.
    std::string billFile(const std::string& name, const std::string& receiver = "R",
                         const std::string& isa13 = "000000777") {
        // The ISA segment has fixed widths and its control number takes nine characters from
        // offset 90. A replacement must therefore be nine characters long too, blanks included, or
        // the fields after it shift. The IEA trailer repeats the same id so that the envelope
        // agrees with itself.
        std::string isa = vqtest::kIsa;
        isa.replace(90, 9, isa13);
        return dir.write("prog/data/" + name, isa + "GS*HC*S*" + receiver + "*20261221*1200*1*X*005010X222A1~" + vqtest::bill("A") +
                                                   "GE*1*1~IEA*1*" + isa13 + "~");
    }
    // Replays the menu settings recorded by the application onto fresh flags, so a test can ask
    // for an item by id. An item the program did not set keeps the default of CMenuFlags.
    CMenuFlags flags() const {
        CMenuFlags f;
        for (auto [item, choice] : app.menu) f.SetMenuItem(item, choice);
        return f;
    }
};

}  // namespace

TEST(StartInitial, DefaultPracticeAndLastInsuranceGiveTheWorkingFolders) {
    StartEnv env("pract1", "Y", "INS1");
    ::mkdir(env.data("pract1").c_str(), 0755);
    StartInitial(&env.app, "");
    EXPECT_EQ(sSelectedPractice, "P1");
    EXPECT_EQ(sSelectedInsurance, "INS1");
    EXPECT_EQ(sCurWorkingDirName, env.data("pract1/"));
    EXPECT_EQ(sCurBaseDataDirName, env.data());
    EXPECT_EQ(sCurConfigDirName, env.data("pract1/config/"));
    // The test made only pract1, so the config folder below it can come only from the start.
    EXPECT_TRUE(vqtest::exists(env.data("pract1/config")));
    EXPECT_TRUE(env.logged("Config directory: " + env.data("pract1/config/") + "Not Found, creating..."));
    // Path-like parameters keep their case.
    EXPECT_EQ(sCurInsurDirName, env.data("pract1/ins1/"));
    // Both run folders lie below the insurance folder named by INSDIR. With INSDIR: ins1 the
    // output folder is pract1/ins1/output/; without that parameter the ins1 level is missing, as
    // the SetBillingFile test shows.
    EXPECT_EQ(sCurOutputDirName, env.data("pract1/ins1/output/"));
    EXPECT_EQ(sCurDownloadDirName, env.data("pract1/ins1/download/"));
    EXPECT_EQ(sDfltBillFileDirName, sCurWorkingDirName);
    EXPECT_TRUE(env.logged("----- VARNOQUISTE PROGRAM START -----"));
    // No tracker was delivered, so the start writes one holding id 1, padded to nine digits and
    // closed with a carriage return and line feed.
    EXPECT_EQ(vqtest::readFile(env.data("LastTransmissionIDUsed.bin")), "000000001\r\n");
    // A lower-case t counts as a test configuration.
    EXPECT_EQ(env.app.shown.back().text, "Varnoquiste -  *TEST* CLINIC ONE");
    EXPECT_EQ(env.app.status.back(), "Select Billing File");
    CMenuFlags f = env.flags();
    EXPECT_TRUE(f.isEnabled(ID_FILE_SELECTBILLINGFILE));
    // Process stays off until a billing file has passed its check, while remittance and packaging
    // need only the practice and insurance.
    EXPECT_FALSE(f.isEnabled(ID_RUN_PROCESS));
    EXPECT_TRUE(f.isEnabled(ID_REMIT_PROCESSREMITTANCE));
    EXPECT_FALSE(f.isEnabled(ID_TRANSMIT_TRANSMITNOW));  // not sent by this program
    EXPECT_TRUE(f.isEnabled(ID_TRANSMIT_PACKAGEFORSEND));
}

TEST(StartInitial, WithoutUsableDefaultPracticeOnlySelectionIsOffered) {
    // Three ways to have no usable default: a practice with an existing folder but flag N, a
    // default whose folder is missing, and a default with an empty folder name.
    struct Case {
        const char* folder;
        const char* dflt;
        bool makeFolder;
    } cases[] = {{"pract1", "N", true}, {"missing", "Y", false}, {"", "Y", false}};
    for (const Case& c : cases) {
        StartEnv env(c.folder, c.dflt, "INS1");
        // Only the first case gets its folder, so there the N flag alone must keep the practice
        // from being taken.
        if (c.makeFolder) ::mkdir(env.data(c.folder).c_str(), 0755);
        StartInitial(&env.app, "");
        EXPECT_EQ(env.app.status.back(), "Select Practice and Insurance - never chosen") << c.folder;
        EXPECT_EQ(sCurWorkingDirName, "") << c.folder;
        // The working folder stays empty, yet the current folder falls back to the data folder.
        EXPECT_EQ(sCurDir, env.data()) << c.folder;
        CMenuFlags f = env.flags();
        for (int on : std::initializer_list<int>{ID_FILE_SETWORKINGDIRECTORY, ID_FILE_SELECTCONFIGURATION, ID_FILE_OPENPARAMETERFILE,
                       ID_FILE_CHANGEINSURANCEOPTIONS, ID_HELP_VARNOQUISTEHELP})
            EXPECT_TRUE(f.isEnabled(on)) << c.folder << " " << on;
        // The recent-file ids are consecutive, so the first id plus 3 is the fourth entry of that
        // list.
        for (int off : std::initializer_list<int>{ID_FILE_SELECTBILLINGFILE, ID_RUN_PROCESS, ID_REMIT_PROCESSREMITTANCE, ID_VIEW_VALIDCLAIMS,
                        ID_TRANSMIT_PACKAGEFORSEND, ID_FILE_MRU_FILE1 + 3, ID_SETTINGS_RESETTRANID})
            EXPECT_FALSE(f.isEnabled(off)) << c.folder << " " << off;
    }
}

TEST(StartInitial, DefaultPracticeWithoutLastInsuranceAsksForSelection) {
    StartEnv env("pract1", "Y", "");
    ::mkdir(env.data("pract1").c_str(), 0755);
    StartInitial(&env.app, "");
    // The practice is taken and its folder becomes the working folder even though the insurance is
    // missing. The status then says "not yet chosen", unlike the "never chosen" shown when no
    // practice could be taken at all.
    EXPECT_EQ(sSelectedPractice, "P1");
    EXPECT_EQ(sSelectedInsurance, "");
    EXPECT_EQ(sCurWorkingDirName, env.data("pract1/"));
    EXPECT_EQ(env.app.status.back(), "Select Practice and Insurance - not yet chosen");
}

TEST(StartInitial, ExistingTrackerIsLeftAlone) {
    StartEnv env("pract1", "Y", "INS1");
    // The practice folder is not created here, because the tracker lies in the data folder and
    // must survive the start whatever becomes of the practice. Writing 000000001 over 000000555
    // would lose the record of the last id used.
    env.dir.write("prog/data/LastTransmissionIDUsed.bin", "000000555\r\n");
    StartInitial(&env.app, "");
    EXPECT_EQ(vqtest::readFile(env.data("LastTransmissionIDUsed.bin")), "000000555\r\n");
}

TEST(SetBillingFile, ReactsToEachStateOfTheCheck) {
    // The cases are a full match, a match whose control number is blank, and a foreign receiver.
    // Only the last one gives a box and keeps Process off.
    struct Case {
        std::string receiver, isa13, box, status;
        bool process;
    } cases[] = {
        {"R", "000000777", "", "Ready for process", true},
        {"R", "         ", "", "Ready for process", true},  // id drawn later
        {"OTHER", "000000777",
         "Mismatches between selected billing file and configuration, \r\n"
         "Select another billing file or configuration in order to process.",
         "Select Billing File", false},
    };
    for (const Case& c : cases) {
        // These parameters leave out INSDIR and TEST, so the output folder sits directly in the
        // working folder and the title carries no test mark.
        StartEnv env("pract1", "Y", "INS1",
                     "NAME: Clinic One\nRECNAME_ISA08: 123456789012346\nRECNAME_GS03: R\n"
                     "ANSICOMPONENT: *\nANSIELEMENT: :\nANSILINEEND: ~\n");
        ::mkdir(env.data("pract1").c_str(), 0755);
        StartInitial(&env.app, "");
        // The start has already set a title. Dropping it makes shown[0] the first thing
        // SetBillingFile itself shows.
        env.app.shown.clear();
        std::string bill = env.billFile("bill.txt", c.receiver, c.isa13);
        SetBillingFile(&env.app, CString(bill));
        EXPECT_EQ(env.app.status.back(), c.status) << c.receiver;
        EXPECT_EQ(env.flags().isEnabled(ID_RUN_PROCESS), c.process) << c.receiver;
        // A blank control number leaves the id part empty: 000000777 gives output/000000777.clm,
        // nine blanks give output/.clm.
        std::string id = c.isa13 == "000000777" ? c.isa13 : "";
        // Without INSDIR the run folders lie in the working folder.
        EXPECT_EQ(sCurXmitFilename, env.data("pract1/output/") + id + ".clm");
        // A mismatch does not reject the file: it still becomes the current one, opens in a window
        // and appears in the title. Only the status and the Process item tell the cases apart.
        EXPECT_EQ(sCurBillFilename, bill);
        EXPECT_EQ(env.app.windows, V{bill});
        EXPECT_EQ(env.app.shown.back().text, "Varnoquiste - CLINIC ONE - " + bill);
        // The box comes before the title, so a shown box means at least two entries with the box
        // first. A lone entry is the title.
        bool boxShown = env.app.shown.size() > 1 && env.app.shown[0].kind == "box";
        EXPECT_EQ(boxShown, !c.box.empty());
        if (boxShown) {
            EXPECT_EQ(env.app.shown[0].text, c.box);
            EXPECT_EQ(env.app.shown[0].title, "Varnoquiste - Select Billing File");
        }
    }
}

TEST(SetBillingFile, SeparatorMismatchesNameTheSeparatorInTheProgramsTerms) {
    // ANSICOMPONENT holds the character that billFile writes between data elements, which is *,
    // and ANSIELEMENT holds the colon. Setting ANSICOMPONENT to | therefore clashes with the file,
    // and the message speaks of the component separator although X12 calls * the element
    // separator.
    StartEnv env("pract1", "Y", "INS1",
                 "NAME: Clinic One\nRECNAME_ISA08: 123456789012346\nANSICOMPONENT: |\nANSIELEMENT: :\n"
                 "ANSILINEEND: ~\n");
    StartInitial(&env.app, "");
    env.app.shown.clear();
    SetBillingFile(&env.app, CString(env.billFile("bill.txt")));
    // The next check indexes the first entry, so the test stops here if nothing was shown.
    ASSERT_FALSE(env.app.shown.empty());
    EXPECT_EQ(env.app.shown[0].text,
              "The component separator in the first ISA segment\r\nmust match the configuration parameter.");
    EXPECT_FALSE(env.flags().isEnabled(ID_RUN_PROCESS));
}

TEST(SetBillingFile, UnreadableFileLeavesNamesAndTitleAsTheyWere) {
    StartEnv env("pract1", "Y", "INS1");
    StartInitial(&env.app, "");
    std::string good = env.billFile("bill.txt");
    SetBillingFile(&env.app, CString(good));
    // Copied by value, because the global itself is what the failing call could change.
    const CString clm = sCurXmitFilename;
    env.app.shown.clear();
    // With both records emptied, an empty status list later proves that the failed call set no
    // status.
    env.app.status.clear();
    const std::string missing = env.data("nope.txt");
    SetBillingFile(&env.app, CString(missing));
    // Exactly one entry, a box, also means that the title was not set again.
    EXPECT_EQ(env.app.kinds(), V{"box"});
    EXPECT_EQ(env.app.shown[0].text, "Cannot open Billing file " + missing + ".\r\nPlease select another billing file.");
    EXPECT_TRUE(env.app.status.empty());
    EXPECT_EQ(sCurXmitFilename, clm);
    EXPECT_EQ(sCurBillFilename, good);
}

TEST(SetBillingFile, TransmissionIdThatWouldLeaveTheOutputFolderIsRefused) {
    StartEnv env("pract1", "Y", "INS1");
    StartInitial(&env.app, "");
    // Emptied after the start so that the later check for an empty name shows the refused id
    // produced none.
    sCurXmitFilename.Empty();
    env.app.shown.clear();
    // The id becomes part of a file name, output folder plus id plus .clm, so ../../x12 would
    // climb two levels above the output folder. It is exactly nine characters long and so fits the
    // field that billFile replaces.
    SetBillingFile(&env.app, CString(env.billFile("bill.txt", "R", "../../x12")));
    EXPECT_EQ(env.app.shown[0].kind, "box");
    EXPECT_NE(env.app.shown[0].text.find("cannot name a file"), std::string::npos);
    EXPECT_EQ(sCurXmitFilename, "");
    EXPECT_FALSE(env.flags().isEnabled(ID_RUN_PROCESS));
}

TEST(SetConfiguration, KeepsTheBillingFileAndChecksItAgainThenSetWorkingDirDropsIt) {
    StartEnv env("pract1", "Y", "INS1");
    ::mkdir(env.data("pract1").c_str(), 0755);
    StartInitial(&env.app, "");
    std::string bill = env.billFile("bill.txt");
    SetBillingFile(&env.app, CString(bill));
    ASSERT_EQ(env.app.status.back(), "Ready for process");
    env.app.shown.clear();
    // The same pair is chosen again without a new billing file. Ready status, enabled Process and
    // the file name in the title show that the kept file was checked against the reloaded
    // parameters.
    SetConfiguration(&env.app, "P1", "INS1");
    EXPECT_EQ(env.app.status.back(), "Ready for process");
    EXPECT_TRUE(env.flags().isEnabled(ID_RUN_PROCESS));
    EXPECT_EQ(env.app.shown.back().text, "Varnoquiste -  *TEST* CLINIC ONE - " + bill);
    // The folder is given without a closing slash. Even though it is the folder already in use,
    // setting it drops the billing file and switches Process off.
    SetWorkingDir(&env.app, CString(env.data("pract1")));
    EXPECT_EQ(env.app.status.back(), "Select Billing File");
    EXPECT_FALSE(env.flags().isEnabled(ID_RUN_PROCESS));
    EXPECT_EQ(CCurBillFile.getName(), "");
}

TEST(SetConfiguration, ParametersWithoutNameAreRefusedAndEmptied) {
    StartEnv env("pract1", "Y", "INS1");
    StartInitial(&env.app, "");
    env.app.shown.clear();
    // The seed has no row for NOSUCH, so no parameters are found and the NAME tag is missing. The
    // count of zero at the end shows that the parameters of INS1 do not linger after the refusal.
    SetConfiguration(&env.app, "P1", "NOSUCH");
    ASSERT_EQ(env.app.kinds(), V{"box"});
    EXPECT_EQ(env.app.shown[0].text,
              "Configuration file does not have a NAME tag.  \r\n\t\t\t\tPlease select another configuration file.");
    EXPECT_EQ(env.app.shown[0].title, "Select Configuration");
    EXPECT_EQ(env.app.status.back(), "Select Configuration");
    EXPECT_EQ(CConfigParam.count(), 0);
}

TEST(SetWorkingDir, UnusableFolderFallsBackToTheDefaultPractice) {
    StartEnv env("pract1", "Y", "INS1");
    ::mkdir(env.data("pract1").c_str(), 0755);
    StartInitial(&env.app, "");
    // The folder gone was never made. The practice flagged Y supplies the working folder instead,
    // and no box or empty name is left as the result.
    SetWorkingDir(&env.app, CString(env.data("gone")));
    EXPECT_EQ(sCurWorkingDirName, env.data("pract1/"));
    EXPECT_EQ(env.app.status.back(), "Select Billing File");
}

TEST(StartInitial, UnreachableConfigurationDatabaseIsShownOnce) {
    StartEnv env("pract1", "Y", "INS1");
    ::mkdir(env.data("pract1").c_str(), 0755);
    // The installation settings name a driver that is not there, and the
    // table a server on a port of its own.
    env.dir.write("prog/data/settings.ctl", "OdbcDriver: /nonexistent/odbc-driver.so\n");
    // The file is saved and then opened up to 0644, so the 0600 found at the end must have been
    // set by the start.
    ASSERT_TRUE(saveConnectionInfoTbl(CString(env.data("connectionTable.ctl")), {"db.example.org,1433", "VQSQL", "vq", "Pw-9x"}));
    ::chmod(env.data("connectionTable.ctl").c_str(), 0644);
    StartInitial(&env.app, "");
    EXPECT_EQ(vq::settings::odbcDriver(), "/nonexistent/odbc-driver.so") << "the installation settings were read";
    // The application records titles in the same list, so the boxes are picked out before they are
    // counted.
    std::vector<vqtest::ScriptedApp::Shown> boxes;
    for (const auto& s : env.app.shown)
        if (s.kind == "box") boxes.push_back(s);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Connection Error");
    // The text quotes server, catalog and user from the connection table but leaves the password
    // out.
    EXPECT_EQ(boxes[0].text, "There was an error connecting to VQSQL using Data Source=\"db.example.org,1433\";Initial "
                             "Catalog=\"VQSQL\";User ID=\"vq\";Please exit. Then ensure Lytec is running and connection "
                             "info is good and try again");
    // Without the database no practice can be read, so the status is the same as when there is no
    // default practice.
    EXPECT_EQ(env.app.status.back(), "Select Practice and Insurance - never chosen");
    struct stat st;
    ASSERT_EQ(::stat(env.data("connectionTable.ctl").c_str(), &st), 0);
    // The mask removes the file type bits from st_mode and leaves the permissions: a regular file
    // with 0100600 gives 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Logged once too, never with the password.
    EXPECT_EQ(std::count(env.log.lines.begin(), env.log.lines.end(), "Connection Error: " + boxes[0].text), 1);
    for (const std::string& l : env.log.lines) EXPECT_EQ(l.find("Pw-9x"), std::string::npos) << l;
    vq::resetSettings();
}

// The configuration database goes down while "Process" runs and is back for
// the next selection: the run that could not reach it shows the failure,
// once, and the next command shows nothing of it.
TEST(ConnectionFailures, ShowInTheCommandWhoseConnectionFailedOnce) {
    StartEnv env("pract1", "Y", "INS1");
    ::mkdir(env.data("pract1").c_str(), 0755);
    StartInitial(&env.app, "");
    std::string bill = env.billFile("pract1/bill.txt");
    ASSERT_TRUE(SetBillingFile(&env.app, CString(bill)));
    // The working connection values, put back each time the database is to be reachable again.
    const SQLConnectionInfoValues up = stSQLConnectionInfoValues;
    // Filters by title, so other boxes of a command do not count. The environment is captured by
    // reference, and each call looks at the list as it stands then.
    auto connectionBoxes = [&env] {
        std::vector<std::string> texts;
        for (const auto& s : env.app.shown)
            if (s.kind == "box" && s.title == "Connection Error") texts.push_back(s.text);
        return texts;
    };

    // Down: a server whose driver is not there.
    vq::settings::setOdbcDriver("/nonexistent/odbc-driver.so");
    // Only the globals change, not the files, so the outage begins between two commands of a
    // running program.
    stSQLConnectionInfoValues = {"db.example.org,1433", "VQSQL", "vq", "Pw-9x"};
    env.app.shown.clear();
    env.log.lines.clear();
    StartProcess(&env.app);
    const std::string box = "There was an error connecting to VQSQL using Data Source=\"db.example.org,1433\";Initial "
                            "Catalog=\"VQSQL\";User ID=\"vq\";Please exit. Then ensure Lytec is running and connection "
                            "info is good and try again";
    EXPECT_EQ(connectionBoxes(), V{box}) << "the run that failed shows it";
    ASSERT_FALSE(env.app.shown.empty());
    EXPECT_EQ(env.app.shown[0].kind, "box") << "shown before the run asks anything";
    // The box and the log are counted separately, since showing a failure once does not prove that
    // it was logged once.
    EXPECT_EQ(std::count(env.log.lines.begin(), env.log.lines.end(), "Connection Error: " + box), 1);

    // Up again: the selections that follow show no box of the run before.
    stSQLConnectionInfoValues = up;
    // An outage has two halves to undo: the assignment restores the connection values and the
    // reset drops the driver name that does not exist.
    vq::resetSettings();
    env.app.shown.clear();
    SetConfiguration(&env.app, "P1", "INS1");
    SetWorkingDir(&env.app, CString(env.data("pract1")));
    // The streamed message is evaluated only when the check fails. The list then has an entry, so
    // front() is valid.
    EXPECT_TRUE(connectionBoxes().empty()) << connectionBoxes().front();
    EXPECT_EQ(env.app.status.back(), "Select Billing File");

    // Down while the working folder is set: that command shows it, once.
    stSQLConnectionInfoValues = {"db.example.org,1433", "VQSQL", "vq", "Pw-9x"};
    vq::settings::setOdbcDriver("/nonexistent/odbc-driver.so");
    env.app.shown.clear();
    SetWorkingDir(&env.app, CString(env.data("pract1")));
    // Comparing whole lists checks the count along with the text, as a second box would make them
    // differ.
    EXPECT_EQ(connectionBoxes(), V{box}) << "the working folder's reload failed";
    stSQLConnectionInfoValues = up;
    vq::resetSettings();
    env.app.shown.clear();
    SetConfiguration(&env.app, "P1", "INS1");
    EXPECT_TRUE(connectionBoxes().empty()) << connectionBoxes().front();

    // "Select Practice & Insurance" runs both selections and reads the
    // practice table between them: one box for the command.
    stSQLConnectionInfoValues = {"db.example.org,1433", "VQSQL", "vq", "Pw-9x"};
    vq::settings::setOdbcDriver("/nonexistent/odbc-driver.so");
    env.app.shown.clear();
    env.log.lines.clear();
    {
        // The scope joins the three calls below into one command. SetWorkingDir alone already
        // shows a box when the database is down, so without the scope the calls would each report
        // for themselves. The checks stand after the closing brace, when the scope has ended.
        ConnectionFailureScope command;
        SetConfiguration(&env.app, "P1", "INS1");
        // This read goes to the same unreachable database, with no selection command around it,
        // and must not add a second box either.
        CCurPracticeTbl.loadFromFile();
        SetWorkingDir(&env.app, CString(env.data("pract1")));
    }
    EXPECT_EQ(connectionBoxes(), V{box}) << "one command, one box";
    EXPECT_EQ(std::count(env.log.lines.begin(), env.log.lines.end(), "Connection Error: " + box), 1);
    stSQLConnectionInfoValues = up;
    vq::resetSettings();
    env.app.shown.clear();
    SetConfiguration(&env.app, "P1", "INS1");
    EXPECT_TRUE(connectionBoxes().empty()) << connectionBoxes().front();

    // A failure kept by something outside any command is not shown by the
    // next one either.
    stSQLConnectionInfoValues = {"db.example.org,1433", "VQSQL", "vq", "Pw-9x"};
    vq::settings::setOdbcDriver("/nonexistent/odbc-driver.so");
    // No scope is open here, so no command owns this failure. It must be discarded when the next
    // command begins instead of turning up in a selection that connected well.
    CCurPracticeTbl.loadFromFile();
    stSQLConnectionInfoValues = up;
    vq::resetSettings();
    env.app.shown.clear();
    SetConfiguration(&env.app, "P1", "INS1");
    EXPECT_TRUE(connectionBoxes().empty()) << connectionBoxes().front();
}
