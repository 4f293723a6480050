// The desktop shell as a billing clerk uses it, through its real controls
// under a virtual display: the menus opened and chosen with the mouse, text
// typed into the fields, buttons clicked, entries picked from lists; then
// what landed on disk and what the window showed (dialog texts, status
// bar, screenshots in the build folder).
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/wx.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "app/folders.h"
#include "app/resource_ids.h"
#include "config/cfgparam.h"
#include "gui/gui_app.h"
#include "gui/gui_frame.h"
#include "gui/ui_driver.h"
#include "support/testenv.h"
#include "tables/globals.h"

wxIMPLEMENT_APP_NO_MAIN(CVarnoquisteApp);

namespace fs = std::filesystem;
using namespace vqui;

namespace {

vqtest::TempDir* gDir;
bool gLoggedOnThroughTheDialog = false;

CMainFrame* frame() { return onMain([] { return wxGetApp().frame(); }); }

std::string shot(const std::string& name) { return std::string(VQ_BINARY_DIR) + "/shell-" + name + ".png"; }

std::string status() {
    return onMain([] { return wxGetApp().frame()->GetStatusBar()->GetStatusText(0).ToStdString(); });
}

std::string global(const CString& g) {
    return onMain([&] { return g.str(); });
}

// Chooses a menu command with the mouse; fails the test when it cannot.
void menu(const wxString& title, const wxString& item) {
    ASSERT_TRUE(chooseMenu(frame(), title, item)) << title << " > " << item;
}

// Waits for a dialog of this title, checks its text when given, clicks the
// button.
std::string answer(const wxString& title, const wxString& button, const std::string& expectText = "") {
    wxDialog* d = waitForDialog(title);
    if (!d) {
        ADD_FAILURE() << "no dialog \"" << title << "\"";
        return "";
    }
    std::string text = dialogText(d);
    if (!expectText.empty()) {
        EXPECT_EQ(text, expectText) << title;
    }
    clickButton(d, button);
    waitFor([d] { return wxGetApp().modalDialogs().empty() || wxGetApp().modalDialogs().back() != d; });
    return text;
}

// Picks a file in the open-file dialog the command opened.
void pickFile(const std::string& path, const wxString& title = "") {
    wxDialog* d = waitForDialog(title);
    ASSERT_NE(d, nullptr) << "no file dialog";
    ASSERT_NE(dynamic_cast<wxFileDialog*>(d), nullptr) << dialogTitle(d);
    chooseFile(d, path);
    ASSERT_TRUE(waitFor([d] { return wxGetApp().modalDialogs().empty() || wxGetApp().modalDialogs().back() != d; }));
}

}  // namespace

// Start-up: the logon typed into its field and OK clicked.
void logOn() {
    onMainAsync([] {
        if (!wxGetApp().InitInstance()) std::_Exit(3);
    });
    wxDialog* logon = waitForDialog("Welcome to Varnoquiste");
    ASSERT_NE(logon, nullptr);
    typeInto(logon->FindWindow(1096), "KBW");
    EXPECT_TRUE(screenshot(shot("01-logon")));
    clickButton(logon, "OK");
    ASSERT_TRUE(waitFor([] { return wxGetApp().frame() && wxGetApp().frame()->IsShown(); }, 15000));
    settle(300);
    gLoggedOnThroughTheDialog = true;
}

TEST(ShellWindow, MenuTextsShowAsWritten) {
    CMainFrame* f = frame();
    struct Case {
        int command;
        const char* shown;
    };
    for (const Case& c : {Case{ID_FILE_SETWORKINGDIRECTORY, "Select Practice & Insurance"},
                          Case{ID_FILE_NEWPARAMETERFILE_DEFAULT, "Copy  Table file"},
                          Case{ID_FILE_OPENPARAMETERFILE, "Change Insurance Settings "},
                          Case{ID_APP_EXIT, "Exit"}, Case{ID_APP_ABOUT, "About Varnoquiste..."},
                          Case{ID_REMIT_CONVERTREMITTANCETOADJUSTMENT, "Convert Remittance to Adjustment for 90849"}}) {
        EXPECT_EQ(shownMenuText(f, commandToWxId(c.command)), c.shown) << c.command;
    }
    // The menu opens with the mouse and the entry is there to click.
    menu("Help", "About Varnoquiste...");
    EXPECT_EQ(answer("About Varnoquiste", "OK"), "Varnoquiste Version 1.0.0.13");
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // A scratch home for the settings store, and an install folder holding a
    // copy of the demo data folder without its configuration database.
    static vqtest::TempDir dir;
    gDir = &dir;
    ::setenv("HOME", dir.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    fs::create_directories(dir.file("prog"));
    fs::copy(std::string(VQ_BINARY_DIR) + "/bin/data", dir.file("prog/data"), fs::copy_options::recursive);
    fs::remove(dir.file("prog/data/VarnoquisteConfig.db"));
    fs::remove(dir.file("prog/data/SegmentIDNew.ctl"));
    fs::remove_all(dir.file("prog/data/demo/output"));
    sInstallDir = CString(dir.file("prog").c_str());
    return runWithApp(argc, argv, new CVarnoquisteApp, [] {
        logOn();
        if (!gLoggedOnThroughTheDialog) std::_Exit(2);
    }, [] {
        std::error_code ec;
        fs::remove_all(gDir->path(), ec);
    });
}
