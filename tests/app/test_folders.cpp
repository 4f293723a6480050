/*
 * Tests how the program finds its folders, default file names and browser, how it copies files,
 * and how menu flags and command numbers are mapped. Parameters are loaded into the global
 * CConfigParam, the function under test runs, and the results are read from global folder names.
 * Folders are really created or left out on disk, because many results depend on whether a folder
 * exists. Messages are checked through the captured log, in some places by position, so the order
 * of logging matters too.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app/folders.h"
#include "app/menu_state.h"
#include "app/resource_ids.h"
#include "config/cfgparam.h"
#include "support/scripted_app.h"
#include "support/testenv.h"
#include "tables/globals.h"

namespace {

// Gives each test an existing, empty data folder, which is the fallback when a configured folder
// cannot be used.
struct FolderTest : ::testing::Test {
    vqtest::TempDir dir;
    vqtest::LogCapture log;
    void SetUp() override {
        setDataFolder(CString(dir.file("data")));
        ::mkdir(dir.file("data").c_str(), 0755);
    }
    // Loads the given records with a NAME record added, so the set is not empty even when a test
    // passes none. A later call in the same test sets up the next case.
    void params(std::vector<ConfigParam::CfgRecord> recs) {
        recs.push_back({"NAME", "N", "c"});
        CConfigParam.load("c", "P", "I", std::move(recs));
    }
};

}  // namespace

TEST_F(FolderTest, BaseFolderFallsBackToTheDataFolder) {
    ::mkdir(dir.file("base").c_str(), 0755);
    // An empty value and a missing folder both give the data folder. In the last case "BASE\"
    // still finds the folder "base": case is ignored, and the backslash ends up as a single "/".
    struct Case {
        std::string value, want;
    } cases[] = {{"", dir.file("data/")},
                 {dir.file("nowhere"), dir.file("data/")},
                 {dir.file("base"), dir.file("base/")},
                 {dir.file("BASE") + "\\", dir.file("base/")}};
    for (const Case& c : cases) {
        params({{"VQBASEPATH", c.value, "c"}});
        getDfltBaseDirName();
        EXPECT_EQ(sDfltBaseDirName, c.want) << c.value;
        EXPECT_EQ(sCurBaseDataDirName, c.want) << c.value;
    }
}

TEST_F(FolderTest, WorkingFolderGivesParentAndRunFolders) {
    // The three values take different paths: "ins" is relative and is joined to the working
    // folder, the download folder is taken over although it does not exist, and the missing bill
    // folder gives way to the working folder.
    params({{"INSDIR", "ins", "c"}, {"DOWNLOADDIR", dir.file("down"), "c"}, {"BILLFILEDIR", dir.file("none"), "c"}});
    bFirstWorkingDirectorySet = true;  // keep the parameters above
    setWorkingDirectory(dir.file("work"));
    bFirstWorkingDirectorySet = false;
    EXPECT_EQ(sCurWorkingDirName, dir.file("work/"));
    // The base folder becomes the parent of the working folder, here the temporary folder itself.
    EXPECT_EQ(sCurBaseDataDirName, dir.path() + "/");
    EXPECT_EQ(sCurInsurDirName, dir.file("work/ins/"));
    EXPECT_EQ(sCurOutputDirName, dir.file("work/ins/output/"));
    // DOWNLOADDIR is used as written: no separator is added.
    EXPECT_EQ(sCurDownloadDirName, dir.file("down"));
    EXPECT_EQ(sDfltBillFileDirName, dir.file("work/"));
    // The config folder could not be created under a missing working folder.
    EXPECT_EQ(log.lines.back(), "System Error - Unable to create Config directory: " + dir.file("work/config/"));
}

TEST_F(FolderTest, EmptyInsuranceFolderIsLoggedAndRunFoldersStayInTheWorkingFolder) {
    ::mkdir(dir.file("work").c_str(), 0755);
    ::mkdir(dir.file("bills").c_str(), 0755);
    params({{"BILLFILEDIR", dir.file("bills"), "c"}});
    // The selection appears at the end of the logged message about the missing INSDIR tag, as "P
    // I".
    sSelectedPractice = "P";
    sSelectedInsurance = "I";
    bFirstWorkingDirectorySet = true;
    setWorkingDirectory(dir.file("work/"));
    bFirstWorkingDirectorySet = false;
    EXPECT_EQ(sCurInsurDirName, "");
    EXPECT_EQ(sCurOutputDirName, dir.file("work/output/"));
    EXPECT_EQ(sCurDownloadDirName, dir.file("work/download/"));
    EXPECT_EQ(sDfltBillFileDirName, dir.file("bills/"));
    // Read by position: the line about the created config folder comes directly before this one,
    // so a new message logged earlier would shift both.
    EXPECT_EQ(log.lines[2], "INSDIR tag does not exists in config param file: P I");
    EXPECT_TRUE(vqtest::exists(dir.file("work/config")));
    EXPECT_EQ(log.lines[1], "Config directory: " + dir.file("work/config/") + "Created.");
}

TEST_F(FolderTest, DefaultFoldersAndNamesOfTheFileDialogs) {
    ::mkdir(dir.file("out").c_str(), 0755);
    params({{"INS_PAYOR_NAME", "acme", "c"}});
    sCurOutputDirName = CString(dir.file("out/"));
    sCurDownloadDirName = CString(dir.file("missing/"));
    sCurErrFilename = CString(dir.file("out/000000009.err.html"));
    // A known start value, so the checks below can tell whether GetDefaultDir changed the current
    // folder.
    sCurDir = "/";
    EXPECT_EQ(GetDefaultDir(nullptr, MENU_DELETE_CLAIM), dir.file("out/"));
    EXPECT_EQ(sCurDir, dir.file("out/"));
    EXPECT_EQ(GetDefaultDir(nullptr, MENU_DOWNLOAD_FILES), dir.file("missing/"));
    EXPECT_EQ(sCurDir, dir.file("out/"));  // a missing folder is not entered
    EXPECT_EQ(GetDefaultDir(nullptr, MENU_INS_DEFAULTS), dir.file("data/"));
    // The default name is the payer name from the parameters in upper case.
    EXPECT_EQ(GetDefaultFilename(nullptr, MENU_SELECT_BILLFILE), "ACME");
    EXPECT_EQ(GetDefaultFilename(nullptr, MENU_INS_DEFAULTS), "insDefault.ctl");
    // Only the name part of the current error file's full path is offered.
    EXPECT_EQ(GetDefaultFilename(nullptr, MENU_ERR_REPORTS), "000000009.err.html");
    EXPECT_EQ(GetDefaultFilename(nullptr, MENU_PROCESS), "");
}

TEST_F(FolderTest, BrowserFromTheSegmentIdFileLastLineWins) {
    // The last line decides even when it names nothing usable: "/bin/sh" followed by "/no/such"
    // gives the default browser, not the shell. In the last case the text after "//" is dropped
    // and "sh" is looked up on the PATH; its folder differs between systems, so want is empty.
    struct Case {
        std::string section, want;
    } cases[] = {{"", kDfltBrowser},
                 {"/no/such/browser\n", kDfltBrowser},
                 {"/no/such\n/bin/sh\n", "/bin/sh"},
                 {"/bin/sh\n/no/such\n", kDfltBrowser},
                 {"sh // on the PATH\n", ""}};
    for (const Case& c : cases) {
        dir.write("data/SegmentID.ctl", "<START_BROWSER_EXE_NAME>\n" + c.section + "<END_BROWSER_EXE_NAME>\n");
        getDfltBrowserExeName();
        // Only the end of the path can be checked here, since the folder depends on the PATH.
        if (c.want.empty()) {
            EXPECT_NE(EXPLOREPROGRAM.Find("/sh"), -1) << EXPLOREPROGRAM.str();
        } else {
            EXPECT_EQ(EXPLOREPROGRAM, c.want) << c.section;
        }
    }
    ::unlink(sDfltSegIDTblName.c_str());
    getDfltBrowserExeName();
    EXPECT_EQ(log.lines.back(), "Fatal Error - Cannot open Default Segment ID definition table");
    EXPECT_NE(EXPLOREPROGRAM.Find("/sh"), -1);  // a browser that exists is kept
}

TEST_F(FolderTest, CopyFileIsByteForByte) {
    // LF and CR LF files, a last line without a line end, a line longer than
    // any buffer, NUL bytes, and the demo parameter file itself.
    std::string big(200000, 'x');
    // Splits the text into lines of 70000 and 129999 characters, the second without a line end.
    big[70000] = '\n';
    const std::string demoCfg = vqtest::readFile(std::string(VQ_SOURCE_DIR) + "/data/demo.cfg");
    ASSERT_FALSE(demoCfg.empty());
    // The explicit length 6 keeps the string from ending at its NUL byte. The empty string checks
    // that an empty file is copied as an empty file.
    for (const std::string& in : {std::string("a\nb\n"), std::string("a\r\nb"), std::string("x\0y\r\n\n", 6), big, demoCfg,
                                  std::string()}) {
        std::string from = dir.write("in.txt", in);
        // CopyFile returns -1 for success and 0 for failure.
        EXPECT_EQ(CopyFile(CString(from), CString(dir.file("out.txt"))), -1);
        EXPECT_EQ(vqtest::readFile(dir.file("out.txt")), in);
    }
    std::string from = dir.file("in.txt");
    EXPECT_EQ(CopyFile(CString(from), CString(from)), 0);
    EXPECT_EQ(log.lines.back(), "Error while copying file " + from + " during processing.  Duplicate filenames.");
    EXPECT_EQ(CopyFile(CString(dir.file("none")), CString(dir.file("x"))), 0);
    EXPECT_EQ(log.lines.back(), "Error while copying file " + dir.file("none") + " during processing.  Cannot open input file.");
    // A source that cannot be opened must not leave an empty target behind.
    EXPECT_FALSE(vqtest::exists(dir.file("x")));
}

TEST(BlankLine, OnlyBlanksCount) {
    EXPECT_TRUE(isBlankLine(""));
    EXPECT_TRUE(isBlankLine("   "));
    // A tab counts as content, unlike in a test for white space in general.
    EXPECT_FALSE(isBlankLine(" \t "));
    EXPECT_FALSE(isBlankLine(" x"));
}

TEST(MenuFlags, GroupsAndTransmitChoice) {
    vqtest::ScriptedApp app;
    CConfigParam.load("c", "P", "I", {{"SENTBYVARNOQUISTE", "y", "c"}});
    validConfigMenuSet(&app);
    CMenuFlags f;
    // The scripted app only records the menu choices, so they are replayed into the flags in the
    // order they were made.
    for (auto [item, choice] : app.menu) f.SetMenuItem(item, choice);
    EXPECT_TRUE(f.isEnabled(ID_RUN_PROCESS));
    EXPECT_TRUE(f.isEnabled(ID_TRANSMIT_TRANSMITNOW));
    for (int off : std::initializer_list<int>{ID_TRANSMIT_PACKAGEFORSEND, ID_TRANSMIT_MARKASSENT, ID_SENDRECEIVE_CONNECTWEB})
        EXPECT_FALSE(f.isEnabled(off)) << off;
    // One group key switches several commands; the last entry of the recent-file list stands for
    // its group here.
    f.SetMenuItem(MENU_RECENT_FILES, MENU_OFF);
    EXPECT_FALSE(f.isEnabled(ID_FILE_MRU_LAST));
    f.SetMenuItem(MENU_OUTPUT_12, MENU_OFF);  // a folder key only
    EXPECT_TRUE(f.isEnabled(ID_RUN_PROCESS));
    EXPECT_TRUE(f.isEnabled(ID_APP_ABOUT));  // no flag
}

TEST(CommandIds, EveryCommandHasAWxIdBelowTheLimitAndBack) {
    // Goes through the whole command list, so a new command without a wx id, or one sharing an id
    // with another, fails the way back.
    for (int c : kCommandNumbers) {
        int id = commandToWxId(c);
        EXPECT_GT(id, 0);
        EXPECT_LT(id, 32767);
        EXPECT_EQ(wxIdToCommand(id), c);
    }
    // Numbers outside the mapping give -1 in both directions.
    EXPECT_EQ(commandToWxId(12345), -1);
    EXPECT_EQ(wxIdToCommand(5), -1);
}
