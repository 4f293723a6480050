// The desktop program started on an install folder whose configuration
// database cannot be reached: the user sees the "Connection Error" box once,
// over the main window, and the status asks for a practice and insurance.
#include <gtest/gtest.h>

#include <wx/msgdlg.h>
#include <wx/wx.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gui/gui_app.h"
#include "gui/gui_dialogs.h"
#include "gui/gui_frame.h"
#include "support/testenv.h"
#include "tables/connection_info.h"
#include "tables/globals.h"

wxIMPLEMENT_APP_NO_MAIN(CVarnoquisteApp);

namespace {

namespace fs = std::filesystem;

struct Seen {
    std::string title, text;
    bool overMainWindow;
};
std::vector<Seen> gBoxes;
vqtest::TempDir* gDir;

int answer(wxDialog& d) {
    if (auto* logon = dynamic_cast<CLogon*>(&d)) {
        logon->setPassword("KBW");
        return logon->TryAccept() ? wxID_OK : wxID_CANCEL;
    }
    if (auto* box = dynamic_cast<wxMessageDialog*>(&d)) {
        bool over = wxGetApp().frame() && d.GetParent() == wxGetApp().frame() && wxGetApp().frame()->IsShown();
        gBoxes.push_back({d.GetTitle().ToStdString(), box->GetMessage().ToStdString(), over});
    }
    return wxID_OK;
}

}  // namespace

TEST(DesktopStartUp, UnreachableConfigurationDatabaseIsShownOnce) {
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0].title, "Connection Error");
    EXPECT_EQ(gBoxes[0].text,
              "There was an error connecting to VQSQL using Data Source=\"db.example.org,1433\";Initial "
              "Catalog=\"VQSQL\";User ID=\"vq\";Please exit. Then ensure Lytec is running and connection info is "
              "good and try again");
    EXPECT_TRUE(gBoxes[0].overMainWindow);
    EXPECT_EQ(wxGetApp().frame()->statusMessage(), "Select Practice and Insurance - never chosen");
    struct stat st;
    ASSERT_EQ(::stat(gDir->file("prog/data/connectionTable.ctl").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string log = vqtest::readFile(gDir->file("prog/data/VarnoquisteSystemError.log"));
    EXPECT_NE(log.find("was readable by others (mode 0644)"), std::string::npos);
    EXPECT_EQ(log.find("Pw-9x"), std::string::npos);
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    vqtest::TempDir dir;
    gDir = &dir;
    ::setenv("HOME", dir.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    fs::create_directories(dir.file("prog"));
    fs::copy(std::string(VQ_BINARY_DIR) + "/bin/data", dir.file("prog/data"), fs::copy_options::recursive);
    fs::remove(dir.file("prog/data/VarnoquisteConfig.db"));
    // A server on a port of its own, through a driver that is not installed.
    dir.write("prog/data/settings.ctl", "OdbcDriver: /nonexistent/odbc-driver.so\n");
    const std::string table = dir.file("prog/data/connectionTable.ctl");
    if (!saveConnectionInfoTbl(CString(table), {"db.example.org,1433", "VQSQL", "vq", "Pw-9x"})) return 1;
    ::chmod(table.c_str(), 0644);
    sInstallDir = CString(dir.file("prog").c_str());

    wxApp::SetInstance(new CVarnoquisteApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    CVarnoquisteApp& app = wxGetApp();
    app.m_modalHook = answer;
    if (!app.InitInstance()) return 1;
    for (int i = 0; i < 20; ++i) {
        wxYield();
        wxMilliSleep(10);
    }
    int rc = RUN_ALL_TESTS();
    app.ExitInstance();
    if (app.frame()) app.frame()->Destroy();
    wxYield();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
