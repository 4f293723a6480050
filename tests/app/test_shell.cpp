/*
 * Checks the commands around the main window: recent files, version and help texts, the
 * transmission id reset, folder picking, the desktop entry and file dialog filters. ShellApp
 * stands in for the window and records what would be opened or shown, so no viewer or dialog
 * starts. Many tests run a table of cases through one function. Where a function takes its folder
 * from a global such as sCurDir or the data folder, the test sets that global first.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "app/desktop_entry.h"
#include "app/folders.h"
#include "app/resource_ids.h"
#include "app/shell_cmds.h"
#include "support/scripted_app.h"
#include "support/testenv.h"
#include "tables/globals.h"

namespace {

// A scripted application that also holds a recent-file list and records
// what would be started.
struct ShellApp : vqtest::ScriptedApp {
    // The recent list is filled by a test as input, while html and text collect the files each
    // viewer would have opened.
    std::vector<std::string> recent, html, text;
    // An index outside the list gives an empty name instead of reading past the end; the
    // RecentFiles test relies on this with index 7.
    std::string RecentFile(int i) override { return i >= 0 && i < static_cast<int>(recent.size()) ? recent[i] : ""; }
    // The index is not checked here, so it must belong to an existing entry.
    void RemoveRecentFile(int i) override { recent.erase(recent.begin() + i); }
    void ShowNewHTML(const std::string& f) override { html.push_back(f); }
    void ShowNewNodepad(const std::string& f) override { text.push_back(f); }
    void ShowHelpFile(const std::string& t) override { shown.push_back({"help", t, ""}); }
    // What the user would type in the reset dialog. Empty stands for cancelling it.
    std::string typedId;
    int ShowResetTranID(std::string& id) override {
        // The id arrives holding the current value and is recorded before it is overwritten, so a
        // test can see what the dialog would display.
        shown.push_back({"reset", id, ""});
        if (typedId.empty()) {
            id.clear();
            return vq::ANSWER_CANCEL;
        }
        id = typedId;
        return vq::ANSWER_YES;
    }
};

}  // namespace

// The label is one hexadecimal digit, so index 10 becomes A and 15 becomes F. The & before it
// marks the menu shortcut, and an & inside a file name is doubled so that it shows as a character:
// R&D becomes R&&D.
TEST(RecentMenu, EntriesAreNumberedZeroToNineThenAToF) {
    struct Case {
        int index;
        std::string name, want;
    } cases[] = {{0, "a.txt", "&0 a.txt"}, {9, "b", "&9 b"}, {10, "c", "&A c"}, {15, "d", "&F d"},
                 {1, "R&D bills.txt", "&1 R&&D bills.txt"}};
    for (const Case& c : cases) EXPECT_EQ(formatRecentMenuString(0, c.index, CString(c.name)), c.want);
}

TEST(RecentFiles, OpenByKindAndDropMissing) {
    vqtest::TempDir dir;
    ShellApp app;
    // The upper-case HTML ending, after another dot, must still go to the HTML viewer, and t.cfg
    // goes to the text viewer. The path gone.txt is only named, never written.
    app.recent = {dir.write("r.rpt.HTML", "x"), dir.write("t.cfg", "x"), dir.file("gone.txt")};
    MyFileOpen(&app, 0);
    MyFileOpen(&app, 1);
    EXPECT_EQ(app.html, std::vector<std::string>{app.recent[0]});
    EXPECT_EQ(app.text, std::vector<std::string>{app.recent[1]});
    // Choosing the missing file removes its entry, three becoming two, without any box.
    MyFileOpen(&app, 2);
    EXPECT_EQ(app.recent.size(), 2u);
    EXPECT_TRUE(app.shown.empty());
    MyFileOpen(&app, 7);  // no such entry
}

TEST(ShellTexts, VersionHelpAndNewTransmissionId) {
    vqtest::TempDir dir;
    vqtest::LogCapture log;
    setDataFolder(CString(dir.file("data")));
    // The data folder has no version file yet, so the built-in version is returned and the failure
    // is logged.
    EXPECT_EQ(getVersionNumber(), "Varnoquiste Version 1.0.0.13");
    EXPECT_EQ(log.lines.back(), "Fatal Error - Cannot open AboutVarnoquiste2009.txt file");
    dir.write("data/AboutVarnoquiste2009.txt", "Varnoquiste Version 2.5.0.1 built for the demo\r\nmore");
    EXPECT_EQ(getVersionNumber(), "Varnoquiste Version 2.5.0.1 bui");  // 31 characters at most
    // A file that can be opened but lacks the expected text also leads to the built-in version.
    dir.write("data/AboutVarnoquiste2009.txt", "Version 2\n");
    EXPECT_EQ(getVersionNumber(), "Varnoquiste Version 1.0.0.13");

    ShellApp app;
    StartHelp(&app, HELP_PAGE);
    EXPECT_EQ(app.shown.back().text, "Sorry, Help is not available.\r\nPlease contact customer support.");
    // The configuration text is put together from these three globals, so they must be set before
    // the call.
    sCurWorkingDirName = "/w/";
    sSelectedPractice = "P1";
    sSelectedInsurance = "INS1";
    StartHelp(&app, HELP_CONFIGURATION);
    EXPECT_EQ(app.shown.back().text, "Practice: /w/\r\nConfiguration: P1 INS1");

    // Leading zeros are allowed, and 999999999 is the largest number that nine digits hold.
    for (const char* ok : {"1", "000000042", "999999999"}) EXPECT_TRUE(isValidNewTranID(ok)) << ok;
    // Text that is not a number of at most nine digits is refused as such;
    // zero as not above zero.
    for (const char* bad : {"-3", "abc", "", "12abc", "1234567890", " 12", "+5", "1.5"}) {
        EXPECT_FALSE(isValidNewTranID(bad)) << bad;
        EXPECT_EQ(newTranIDRefusal(bad), kNotATranIDMsg) << bad;
    }
    for (const char* zero : {"0", "000000000"}) EXPECT_EQ(newTranIDRefusal(zero), kBadTranIDMsg) << zero;
}

TEST(FolderPicker, TypedNames) {
    // Backslashes become slashes and one closing slash is ensured, but a doubled slash inside the
    // name is refused with an empty result and a reason. A relative name is joined to the base
    // only when the folder was created: new becomes /base/new/, while old stays old/.
    struct Case {
        std::string typed;
        bool created;
        std::string want, why;
    } cases[] = {{"/data/p1", false, "/data/p1/", ""},       {"/data/p1/", false, "/data/p1/", ""},
                 {"\\data\\p1\\", false, "/data/p1/", ""},   {"/data//p1", false, "", "Invalid Folder"},
                 {"new", true, "/base/new/", ""},            {"old", false, "old/", ""}};
    for (const Case& c : cases) {
        CString why;
        EXPECT_EQ(checkSelectedFolder(CString(c.typed), c.created, "/base", why), c.want) << c.typed;
        EXPECT_EQ(why, c.why) << c.typed;
    }
}

TEST(DesktopEntry, SwitchesAndEntry) {
    // The word must follow a slash or hyphen and run to the end of the line, in any mix of case.
    // So "/RegServer now" does not count, while "/home/x -regserver" does, despite the slashes
    // before it.
    struct Case {
        std::string line;
        int want;
    } cases[] = {{"/regserver", REG_SERVER}, {"-RegServer", REG_SERVER}, {"/UNREGSERVER", UNREG_SERVER},
                 {"/RegServer now", REG_NONE}, {"RegServer", REG_NONE}, {"", REG_NONE},
                 {"/home/x -regserver", REG_SERVER}};
    for (const Case& c : cases) EXPECT_EQ(regServerSwitch(CString(c.line)), c.want) << c.line;

    // XDG_DATA_HOME is pointed at this folder before anything is installed, which keeps the test
    // out of the user's own application menu.
    vqtest::TempDir dir;
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    std::string why;
    ASSERT_TRUE(installDesktopEntry("/opt/vq dir/varnoquiste", &why)) << why;
    std::string text = vqtest::readFile(desktopEntryPath());
    // The path contains a blank, so the Exec value has to be quoted or it would be split into a
    // program and an argument.
    EXPECT_NE(text.find("Exec=\"/opt/vq dir/varnoquiste\"\n"), std::string::npos);
    EXPECT_NE(text.find("Name=Varnoquiste\n"), std::string::npos);
    EXPECT_TRUE(removeDesktopEntry(&why));
    EXPECT_FALSE(vqtest::exists(desktopEntryPath()));
    EXPECT_TRUE(removeDesktopEntry(&why));  // already gone
    ::unsetenv("XDG_DATA_HOME");
}

TEST(ResetTranID, ShowsTheTrackerAsksAndWrites) {
    vqtest::TempDir dir;
    setDataFolder(CString(dir.file("data")));
    dir.write("data/LastTransmissionIDUsed.bin", "000000041\r\n");
    const std::string tracker = dir.file("data/LastTransmissionIDUsed.bin");
    // The cases share one tracker file, so the only one that writes must come last. If it came
    // earlier, the dialogs after it would show 000000500 instead of 000000041.
    struct Case {
        std::string typed;
        int confirm;
        std::string answer, tracker;
    } cases[] = {{"", vq::ANSWER_OK, "000000041", "000000041"},            // cancelled in the dialog
                 {"500", vq::ANSWER_CANCEL, "000000041", "000000041"},     // not confirmed
                 {"12abc", vq::ANSWER_OK, "000000041", "000000041"},   // refused, with its message
                 {"500", vq::ANSWER_OK, "000000500", "000000500"}};
    for (const Case& c : cases) {
        ShellApp app;
        app.typedId = c.typed;
        // The single scripted answer is for the confirmation question; the dialog itself is
        // answered through typedId.
        app.answers = {c.confirm};
        EXPECT_EQ(procResetTranID(&app), c.answer) << c.typed;
        EXPECT_EQ(app.shown[0].text, "000000041") << c.typed;
        if (c.typed == "12abc") {
            // Exactly two entries, the dialog and the refusal, show that a malformed id never
            // reaches the confirmation question.
            ASSERT_EQ(app.shown.size(), 2u);
            EXPECT_EQ(app.shown[1].text, kNotATranIDMsg);
        } else if (!c.typed.empty()) {
            EXPECT_EQ(app.shown[1].text, "Are you sure you want to reset \nthe Last Transmission ID to 500?");
        }
        // The first nine characters are the id; the line end behind it is left out of the
        // comparison.
        EXPECT_EQ(vqtest::readFile(tracker).substr(0, 9), c.tracker) << c.typed;
    }
}

TEST(FolderPicker, SelectCreatesOnRequestAndRefusesMalformedNames) {
    vqtest::TempDir dir;
    ::mkdir(dir.file("have").c_str(), 0755);
    // Relative names are created below this folder, so new1 ends up inside the temporary folder.
    sCurDir = CString(dir.path() + "/");
    struct Case {
        std::string typed;
        // Zero means that no question is expected, and no answer is scripted.
        int answer;  // to the question whether to create the folder
        std::string want;
        bool created;
    } cases[] = {{dir.file("have"), 0, dir.file("have/"), false},
                 {"have/", 0, "have/", false},  // an existing relative name comes back as typed
                 {"new1", vq::ANSWER_YES, dir.file("new1/"), true},
                 {"new2", vq::ANSWER_NO, "new2/", false},
                 {"deep/er", vq::ANSWER_YES, dir.file("deep/er/"), true},  // the folder above made too
                 {dir.file("a//b"), 0, "", false}};
    for (const Case& c : cases) {
        ShellApp app;
        if (c.answer) app.answers = {c.answer};
        EXPECT_EQ(selectFolderOnOK(&app, CString(c.typed), ""), c.want) << c.typed;
        std::string created = c.typed[0] != '/' ? dir.file(c.typed) : c.typed;
        // The folder have existed before the test, so its presence must not count as created. For
        // "have/" the name test turns the result false; for new1 the folder's existence alone
        // decides.
        EXPECT_EQ(vqtest::exists(created) && c.typed.rfind("have", 0) != 0 && c.typed != dir.file("have"), c.created)
            << c.typed;
        if (c.want.empty()) {
            EXPECT_EQ(app.shown.back().text, "Invalid Folder");
        }
    }
    ShellApp app;
    EXPECT_EQ(selectFolderOnOK(&app, "", CString(dir.file("have"))), dir.file("have/"));  // the listed folder
    sCurDir.Empty();
}

TEST(FileDialogFilters, SplitIntoExactPatterns) {
    // Descriptions and patterns alternate between single bars, and the closing bar may be single
    // or double. Blanks around a pattern are dropped, also next to a semicolon, so " *.a ; *.b "
    // becomes "*.a;*.b". An empty filter gives no entries.
    struct Case {
        std::string filter;
        std::vector<FileFilter> want;
    } cases[] = {
        {"All Files(*.*) |*.* ||", {{"All Files(*.*)", "*.*"}}},
        {"Billing Files(*.inp) |*.inp|Billing Files(*.cpy) |*.cpy|All Files(*.*) |*.*||",
         {{"Billing Files(*.inp)", "*.inp"}, {"Billing Files(*.cpy)", "*.cpy"}, {"All Files(*.*)", "*.*"}}},
        {"Remittance Files(*.era) |*.era|All Files(*.*) |*.*||", {{"Remittance Files(*.era)", "*.era"}, {"All Files(*.*)", "*.*"}}},
        {"Invalid Report Files(*err.html) |*err.html||", {{"Invalid Report Files(*err.html)", "*err.html"}}},
        {"Two(*.a;*.b) | *.a ; *.b |", {{"Two(*.a;*.b)", "*.a;*.b"}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        auto got = splitFileFilter(c.filter);
        // The loop indexes both lists by the same counter, so their sizes must agree before it
        // starts.
        ASSERT_EQ(got.size(), c.want.size()) << c.filter;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].description, c.want[i].description) << c.filter;
            EXPECT_EQ(got[i].patterns, c.want[i].patterns) << c.filter;
        }
    }
}

TEST(RecentFiles, NamesAreShortenedToTheDisplayLength) {
    // A long path keeps its first folder and as many trailing parts as fit:
    // /tmp/.../output/000000101.clm has 29 characters, and adding demo/ would make 34. A file name
    // too long by itself is cut to its first 32 characters. A path of exactly 32 stays whole.
    struct Case {
        std::string path, shown;
    } cases[] = {
        {"demo837.txt", "demo837.txt"},
        {"/tmp/vqtestAB12CD/prog/data/demo/output/000000101.clm", "/tmp/.../output/000000101.clm"},
        {"/home/clerk/practices/demo/insurance/000000101.rpt.html", "/home/.../000000101.rpt.html"},
        {"/x/" + std::string(40, 'n') + ".txt", std::string(32, 'n')},
        {"/exactly/thirty-two/characters.x", "/exactly/thirty-two/characters.x"},
    };
    for (const Case& c : cases) {
        CString shown = abbreviateRecentName(CString(c.path), 32);
        EXPECT_EQ(shown, c.shown) << c.path;
        EXPECT_LE(shown.GetLength(), 32) << c.path;
    }
}

// A file dialog's folder is made when missing: inside the practice's folder
// with every missing level (a new insurance's output folder), elsewhere only
// its last level, so a mistyped folder parameter does not grow a tree.
TEST(DialogFolders, MissingFoldersAreMadeInsideThePracticeOnly) {
    vqtest::TempDir dir;
    ::mkdir(dir.file("work").c_str(), 0755);
    ::mkdir(dir.file("other").c_str(), 0755);
    sCurWorkingDirName = CString(dir.file("work/"));
    // For other/download/ only the last level is missing, so it is made. For
    // missing/deep/download/ the folders above are missing as well, and outside the working folder
    // that is enough to leave it unmade.
    struct Case {
        std::string folder;
        bool made;
    } cases[] = {{dir.file("work/ins/output/"), true},
                 {dir.file("other/download/"), true},
                 {dir.file("missing/deep/download/"), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        ShellApp app;
        // The sent-claims dialog takes its folder from the output folder global, so each case's
        // folder is put there whatever it is called.
        sCurOutputDirName = CString(c.folder);
        // The name is returned unchanged even when the folder could not be made.
        EXPECT_EQ(dialogFolder(&app, MENU_SENT_CLAIMS), c.folder);
        EXPECT_EQ(vqtest::exists(c.folder), c.made);
        if (c.made) {
            EXPECT_EQ(sCurDir, c.folder);
        }
    }
    // Not even the first level of the refused path may be left behind.
    EXPECT_FALSE(vqtest::exists(dir.file("missing")));
    sCurWorkingDirName.Empty();
    sCurOutputDirName.Empty();
    sCurDir.Empty();
}
