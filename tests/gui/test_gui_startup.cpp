// The desktop program started on an install folder whose configuration
// database cannot be reached, through its real controls under a virtual
// display: the logon typed and OK clicked, then the "Connection Error" box
// shown once over the main window (a screenshot in the build folder) and
// closed with its OK button, and the status asking for a practice and
// insurance.
#include <gtest/gtest.h>

#include <wx/statusbr.h>
#include <wx/wx.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "gui/varnoquiste_app.h"
#include "gui/main_frame.h"
#include "gui/ui_driver.h"
#include "gui/scratch_install.h"
#include "support/testenv.h"
#include "tables/connection_info.h"
#include "tables/globals.h"

wxIMPLEMENT_APP_NO_MAIN(CVarnoquisteApp);

namespace fs = std::filesystem;
using namespace vqui;

namespace {

vqtest::TempDir* gDir;
std::string gBoxText, gBoxParent;
bool gStarted = false;

// Logs on through the dialog and closes the connection box the start-up
// shows, recording what it said.
void startUp() {
    onMainAsync([] {
        if (!wxGetApp().InitInstance()) std::_Exit(3);
    });
    wxDialog* logon = waitForDialog("Welcome to Varnoquiste");
    if (!logon) return;
    typeInto(logon->FindWindow(1096), "KBW");
    clickButton(logon, "OK");
    wxDialog* box = waitForDialog("Connection Error", 15000);
    if (!box) return;
    gBoxText = dialogText(box);
    gBoxParent = onMain([box] { return std::string(box->GetParent() == wxGetApp().frame() ? "main window" : "other"); });
    screenshot(std::string(VQ_BINARY_DIR) + "/startup-connection-error.png");
    clickButton(box, "OK");
    gStarted = waitFor([] { return wxGetApp().frame() && wxGetApp().frame()->IsShown(); }, 15000);
}

}  // namespace

TEST(DesktopStartUp, UnreachableConfigurationDatabaseIsShownOnce) {
    ASSERT_TRUE(gStarted) << "the start-up did not show its box and the main window";
    EXPECT_EQ(gBoxText,
              "There was an error connecting to VQSQL using Data Source=\"db.example.org,1433\";Initial "
              "Catalog=\"VQSQL\";User ID=\"vq\";Please exit. Then ensure Lytec is running and connection info is "
              "good and try again");
    EXPECT_EQ(gBoxParent, "main window");
    // Once: no second box follows.
    EXPECT_TRUE(waitForNoDialog(1500));
    EXPECT_EQ(onMain([] { return wxGetApp().frame()->GetStatusBar()->GetStatusText(0).ToStdString(); }),
              "Select Practice and Insurance - never chosen");
    struct stat st;
    ASSERT_EQ(::stat(gDir->file("prog/data/connectionTable.ctl").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string log = vqtest::readFile(gDir->file("prog/data/VarnoquisteSystemError.log"));
    EXPECT_NE(log.find("was readable by others (mode 0644)"), std::string::npos);
    EXPECT_EQ(log.find("Pw-9x"), std::string::npos);
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    static vqtest::TempDir dir;
    gDir = &dir;
    vqtest::makeScratchInstall(dir);
    // A server on a port of its own, through a driver that is not installed;
    // the table left readable by others.
    dir.write("prog/data/settings.ctl", "OdbcDriver: /nonexistent/odbc-driver.so\n");
    const std::string table = dir.file("prog/data/connectionTable.ctl");
    if (!saveConnectionInfoTbl(CString(table), {"db.example.org,1433", "VQSQL", "vq", "Pw-9x"})) return 1;
    ::chmod(table.c_str(), 0644);
    return runWithApp(argc, argv, new CVarnoquisteApp, startUp, [] {
        std::error_code ec;
        fs::remove_all(gDir->path(), ec);
    });
}
