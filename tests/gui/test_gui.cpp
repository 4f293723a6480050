// The desktop program driven through its handlers under a virtual display:
// start-up on a copy of the demo data folder, the menu state, selecting the
// demo billing file, a "Process" run answered by the test, the dialogs, the
// recent-file menu, and a screenshot of the main window.
#include <gtest/gtest.h>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/wx.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <sstream>
#include <set>
#include <filesystem>

#include "app/credentials.h"
#include "app/folders.h"
#include "gui/varnoquiste_app.h"
#include "gui/logon_dialog.h"
#include "gui/process_confirmation_dialog.h"
#include "gui/process_result_dialog.h"
#include "gui/insurance_defaults_dialog.h"
#include "gui/new_name_dialog.h"
#include "gui/parameter_dialog.h"
#include "gui/pay_table_dialog.h"
#include "gui/practice_grid_dialog.h"
#include "gui/select_practice_dialog.h"
#include "gui/settings_dialog.h"
#include <wx/notebook.h>
#include <wx/propgrid/advprops.h>
#include <wx/propgrid/propgrid.h>
#include <wx/choice.h>
#include "config/configdb.h"
#include "tables/connection_info.h"
#include "platform/db.h"
#include "gui/main_frame.h"
#include "gui/child_frame.h"
#include "gui/transmit_dialog.h"
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/grid.h>
#include "platform/settings.h"
#include "support/ptymodem.h"
#include "app/resource_ids.h"
#include "app/shell_cmds.h"
#include "app/selection.h"
#include "gui/scratch_install.h"
#include "support/testenv.h"
#include "tables/globals.h"
#include "tables/reftables.h"
#include "config/cfgparam.h"

wxIMPLEMENT_APP_NO_MAIN(CVarnoquisteApp);

namespace {

namespace fs = std::filesystem;

vqtest::TempDir* gDir;

struct Seen {
    std::string kind, title, text;
};
std::vector<Seen> gSeen;
std::deque<int> gAnswers;
// Runs an editor dialog in its test; answers 0 for any other dialog.
std::function<int(wxDialog&)> gEditorHook;

// Records each dialog's caption and text and answers from the queue (OK or
// Yes by default).
int answer(wxDialog& d) {
    if (gEditorHook)
        if (int r = gEditorHook(d)) return r;
    // The logon takes the initial password of a new credentials file.
    if (auto* logon = dynamic_cast<CLogon*>(&d)) {
        logon->setPassword("KBW");
        return logon->TryAccept() ? wxID_OK : wxID_CANCEL;
    }
    std::string text;
    if (auto* box = dynamic_cast<wxMessageDialog*>(&d)) text = box->GetMessage().ToStdString();
    else if (auto* st = dynamic_cast<wxStaticText*>(d.FindWindow(1001))) text = st->GetLabel().ToStdString();
    std::string kind = dynamic_cast<CProcessConfirmation*>(&d) ? "confirm"
                       : dynamic_cast<CProcessResult*>(&d)    ? "result"
                       : dynamic_cast<wxMessageDialog*>(&d)   ? "box"
                                                              : "dialog";
    gSeen.push_back({kind, d.GetTitle().ToStdString(), text});
    if (!gAnswers.empty()) {
        int a = gAnswers.front();
        gAnswers.pop_front();
        return a;
    }
    return kind == "confirm" ? wxID_YES : wxID_OK;
}

CMainFrame& frame() { return *wxGetApp().frame(); }

void pump() {
    for (int i = 0; i < 20; ++i) {
        wxYield();
        wxMilliSleep(10);
    }
}

}  // namespace

TEST(DesktopProgram, StartsOnTheDemoPracticeReadyForABillingFile) {
    CMainFrame& f = frame();
    // The logon created the credentials file, owner-only.
    struct stat st;
    ASSERT_EQ(::stat(gDir->file("prog/data/credentials.ctl").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The setup announced by SegmentIDNew.ctl: its tool is missing here.
    ASSERT_GE(gSeen.size(), 2u);
    EXPECT_EQ(gSeen[0].title, "Varnoquiste - Additional setup needed");
    EXPECT_EQ(gSeen[0].text, "Additional Varnoquiste setup due to a recent installation will now launch. ");
    EXPECT_NE(gSeen[1].text.find("configvq was not found"), std::string::npos);
    EXPECT_EQ(f.statusMessage(), "Select Billing File");
    EXPECT_EQ(f.GetTitle(), "Varnoquiste -  *TEST* DEMO FAMILY PRACTICE");
    EXPECT_TRUE(f.isCommandEnabled(ID_FILE_SELECTBILLINGFILE));
    EXPECT_FALSE(f.isCommandEnabled(ID_RUN_PROCESS));
    // Every command has its workflow: none carries the "not available" text.
    EXPECT_TRUE(f.isCommandEnabled(ID_FILE_CHANGEINSURANCEOPTIONS));
    EXPECT_TRUE(f.isCommandEnabled(ID_REMIT_PROCESSREMITTANCE));
    EXPECT_FALSE(f.isCommandEnabled(ID_FILE_MRU_FILE1));  // the list is empty
    wxMenuItem* item = f.GetMenuBar()->FindItem(commandToWxId(ID_FILE_CHANGEINSURANCEOPTIONS));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetHelp(), "");
    EXPECT_EQ(f.GetMenuBar()->FindItem(commandToWxId(ID_FILE_MRU_FILE1))->GetItemLabel(), "Recent Files");
    // Every menu item carries a wx id below the toolkit's limit.
    EXPECT_EQ(f.GetMenuBar()->FindItem(commandToWxId(ID_RUN_PROCESS))->GetItemLabelText(), "Process");
}

TEST(DesktopProgram, SelectingAndProcessingTheDemoBill) {
    CVarnoquisteApp& app = wxGetApp();
    CMainFrame& f = frame();
    const std::string bill = gDir->file("prog/data/demo/demo837.txt");
    std::string askedFolder, askedName;
    app.m_fileHook = [&](const std::string&, const std::string& folder, const std::string& name) {
        askedFolder = folder;
        askedName = name;
        return bill;
    };
    f.runCommand(ID_FILE_SELECTBILLINGFILE);
    EXPECT_EQ(askedFolder, gDir->file("prog/data/demo/"));
    EXPECT_EQ(f.statusMessage(), "Ready for process");
    EXPECT_TRUE(f.isCommandEnabled(ID_RUN_PROCESS));
    EXPECT_EQ(f.GetTitle(), "Varnoquiste -  *TEST* DEMO FAMILY PRACTICE - " + bill);
    // The billing file heads the recent-file list and its menu.
    EXPECT_EQ(app.RecentFile(0), bill);
    EXPECT_TRUE(f.textWindows().empty());
    EXPECT_EQ(f.GetMenuBar()->FindItem(commandToWxId(ID_FILE_MRU_FILE1))->GetItemLabel(),
              wxString(formatRecentMenuString(0, 0, "demo837.txt").c_str()));

    gSeen.clear();
    f.runCommand(ID_RUN_PROCESS);
    ASSERT_EQ(gSeen.size(), 2u);
    EXPECT_EQ(gSeen[0].title, "Varnoquiste - Process Confirmation");
    EXPECT_NE(gSeen[0].text.find("Do you want to process transmission number: "), std::string::npos);
    EXPECT_EQ(gSeen[1].title, "Varnoquiste - Process Result");
    EXPECT_EQ(f.statusMessage(), "Ready for transmit");
    EXPECT_TRUE(vqtest::exists(std::string(sCurXmitFilename.c_str())));
    EXPECT_EQ(fs::path(sCurXmitFilename.c_str()).parent_path().string(), gDir->file("prog/data/demo/output"));

    // Cancel in the result dialog leaves no claim file.
    gSeen.clear();
    gAnswers = {wxID_YES, wxID_YES, wxID_CANCEL};  // confirm, write over the claim file, result
    f.runCommand(ID_RUN_PROCESS);
    EXPECT_EQ(gSeen.back().kind, "result");
    EXPECT_EQ(f.statusMessage(), "Ready for process");
    EXPECT_FALSE(vqtest::exists(std::string(sCurXmitFilename.c_str())));
    gAnswers.clear();
}

TEST(DesktopProgram, ProcessRefusesABillingFileWithABrokenEnvelope) {
    CVarnoquisteApp& app = wxGetApp();
    CMainFrame& f = frame();
    const std::string bill = gDir->file("prog/data/demo/demo837-critical.txt");
    const std::string before = vqtest::readFile(bill);
    app.m_fileHook = [&](const std::string&, const std::string&, const std::string&) { return bill; };
    f.runCommand(ID_FILE_SELECTBILLINGFILE);
    ASSERT_EQ(f.statusMessage(), "Ready for process");
    const std::string claim = gDir->file("prog/data/demo/output/000000101.clm");
    fs::remove(claim);
    gSeen.clear();
    f.runCommand(ID_RUN_PROCESS);
    pump();
    // One message naming the line and segment; no question, no result.
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].kind, "box");
    EXPECT_EQ(gSeen[0].title, "Varnoquiste - Process Billing File");
    EXPECT_NE(gSeen[0].text.find("segment 29 (line 29), \"ST*837*0002*005010X222A1~\""), std::string::npos) << gSeen[0].text;
    EXPECT_EQ(f.statusMessage(), "Ready for process");
    EXPECT_EQ(vqtest::readFile(bill), before);
    EXPECT_FALSE(vqtest::exists(claim));
}

// A write that fails (here under a file-size limit the index file outgrows)
// is shown in the result, and no claim file is left to send.
TEST(DesktopProgram, ProcessShowsAFailedWriteAndLeavesNoClaimFile) {
    CVarnoquisteApp& app = wxGetApp();
    CMainFrame& f = frame();
    const std::string bill = gDir->file("prog/data/demo/demo837.txt");
    app.m_fileHook = [&](const std::string&, const std::string&, const std::string&) { return bill; };
    f.runCommand(ID_FILE_SELECTBILLINGFILE);
    ASSERT_EQ(f.statusMessage(), "Ready for process");
    const std::string out = gDir->file("prog/data/demo/output");
    std::error_code ec;
    for (const char* ext : {".clm", ".cli", ".err.html", ".rpt.html", ".cpy"}) fs::remove(out + "/000000101" + ext, ec);
    gSeen.clear();
    gAnswers = {wxID_YES, wxID_OK};
    // 3 KB: the billing file's rewrite, its copy, the claim file and the
    // reports fit, the index file does not.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit lim = old;
    lim.rlim_cur = 3072;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lim), 0);
    f.runCommand(ID_RUN_PROCESS);
    ::setrlimit(RLIMIT_FSIZE, &old);
    pump();
    gAnswers.clear();
    ASSERT_EQ(gSeen.size(), 2u);
    EXPECT_EQ(gSeen[1].kind, "result");
    EXPECT_NE(gSeen[1].text.find("System error while writing file " + out + "/000000101.cli."), std::string::npos)
        << gSeen[1].text;
    EXPECT_EQ(f.statusMessage(), "Ready for process");
    for (const char* ext : {".clm", ".cli", ".err.html", ".rpt.html", ".cpy"})
        EXPECT_FALSE(vqtest::exists(out + "/000000101" + ext)) << ext;
}

TEST(DesktopProgram, ReportsAndHelpGoToTheBrowserWithOneArgument) {
    CVarnoquisteApp& app = wxGetApp();
    std::vector<std::pair<std::string, std::string>> started;
    app.m_launchHook = [&](const std::string& p, const std::string& a) { started.emplace_back(p, a); };
    const std::string report = std::string(sCurRptFilename.c_str());
    app.m_fileHook = [&](const std::string& title, const std::string&, const std::string& name) {
        EXPECT_EQ(title, "Valid Claims");
        EXPECT_EQ(name, fs::path(report).filename().string());
        return report;
    };
    frame().runCommand(ID_VIEW_VALIDCLAIMS);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].first, EXPLOREPROGRAM.str());
    EXPECT_EQ(started[0].second, report);
    EXPECT_EQ(app.RecentFile(0), report);
    gSeen.clear();
    frame().runCommand(ID_HELP_VARNOQUISTEHELP);  // no help page in the demo folder
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].title, "Varnoquiste - View Current Parameters");
    EXPECT_EQ(gSeen[0].text, "Sorry, Help is not available.\r\nPlease contact customer support.");
    gSeen.clear();
    frame().runCommand(ID_APP_ABOUT);
    EXPECT_EQ(gSeen[0].title, "About Varnoquiste");
    EXPECT_EQ(gSeen[0].text, "Varnoquiste Version 1.0.0.13");
    app.m_launchHook = nullptr;
}

TEST(DesktopProgram, ShellDialogs) {
    CVarnoquisteApp& app = wxGetApp();
    // Closing the confirmation any other way than Yes answers Cancel.
    gAnswers = {wxID_CANCEL};
    EXPECT_EQ(app.ShowConfirmationDialog("q"), vq::ANSWER_CANCEL);
    gAnswers = {wxID_CANCEL};
    EXPECT_EQ(app.ShowProcessDialog("r"), vq::ANSWER_CANCEL);
    gAnswers = {wxID_NO};
    EXPECT_EQ(app.ShowMessageBox("t", "T", vq::MB_TYPE_YES_NO), vq::ANSWER_NO);

    // The reset dialog and the change of password are driven through their
    // controls in test_shell_window.
    app.m_modalHook = answer;
    gAnswers.clear();
}

TEST(DesktopProgram, TextWindowIsReadOnlyAndScreenshotShowsTheMainWindow) {
    CMainFrame& f = frame();
    auto* child = dynamic_cast<CChildFrame*>(f.openTextWindow(gDir->file("prog/data/demo/demo837.txt")));
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->isReadOnly());
    f.Raise();
    pump();
    // The frame as the screen shows it, into a PNG beside the tests' output.
    wxRect r = f.GetScreenRect();
    wxBitmap shot(r.width, r.height);
    {
        wxScreenDC screen;
        wxMemoryDC mem(shot);
        mem.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
    }
    wxInitAllImageHandlers();
    const std::string png = std::string(VQ_BINARY_DIR) + "/varnoquiste-main.png";
    ASSERT_TRUE(shot.SaveFile(png, wxBITMAP_TYPE_PNG));
    // Not a blank picture: the window has more than one colour.
    wxImage img = shot.ConvertToImage();
    std::set<unsigned> colours;
    for (int y = 0; y < img.GetHeight(); y += 7)
        for (int x = 0; x < img.GetWidth(); x += 7)
            colours.insert(img.GetRed(x, y) << 16 | img.GetGreen(x, y) << 8 | img.GetBlue(x, y));
    EXPECT_GT(colours.size(), 3u);
    child->Close(true);
    pump();
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    vqtest::TempDir dir;
    gDir = &dir;
    vqtest::makeScratchInstall(dir);
    dir.write("prog/data/SegmentIDNew.ctl", "new tables\n");

    wxApp::SetInstance(new CVarnoquisteApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    CVarnoquisteApp& app = wxGetApp();
    app.m_modalHook = answer;
    if (!app.InitInstance()) return 1;
    pump();
    int rc = RUN_ALL_TESTS();
    app.ExitInstance();
    if (app.frame()) app.frame()->Destroy();
    pump();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}

TEST(DesktopProgram, TransmissionDialogFollowsTheLine) {
    vqtest::Line line;
    vq::settings::setModemDevice(line.device);
    CTransmitDialog dlg(&frame(), "DEMO", "5551234", "3", "1");
    auto* connect = dynamic_cast<wxButton*>(dlg.FindWindow(1011));
    auto* upload = dynamic_cast<wxButton*>(dlg.FindWindow(3));
    ASSERT_TRUE(connect && upload);
    EXPECT_TRUE(connect->IsEnabled());
    EXPECT_FALSE(upload->IsEnabled());
    dlg.model().OnConnect();
    vqtest::answerInit(line, dlg.control());
    EXPECT_NE(line.readUntil("ATDT5551234\r", dlg.control()).find("ATDT5551234\r"), std::string::npos);
    line.say("\r\nCONNECT 19200\r\n");
    for (int i = 0; i < 100 && dlg.control().TapiState() != vq::CommControl::kConnected; ++i) {
        dlg.control().poll();
        wxMilliSleep(5);
    }
    dlg.refresh();
    EXPECT_FALSE(connect->IsEnabled());
    EXPECT_TRUE(upload->IsEnabled());
    line.say("WELCOME\r\n");
    line.readUntil("never", dlg.control(), 100);
    dlg.refresh();
    auto* terminal = dynamic_cast<CTerminalView*>(dlg.FindWindow(1008));
    ASSERT_NE(terminal, nullptr);
    EXPECT_NE(dlg.control().terminalText().find("WELCOME"), std::string::npos);
    dlg.model().OnDisconnect();
    dlg.refresh();
    EXPECT_TRUE(connect->IsEnabled());
    vq::resetSettings();
}

namespace {

std::string readAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs body on the dialog of type D when it comes; other dialogs get the
// usual answers. Answers whether D came.
template <class D>
bool whenShown(const std::function<void(D&)>& body, const std::function<void()>& command) {
    bool came = false;
    gEditorHook = [&](wxDialog& d) -> int {
        auto* v = dynamic_cast<D*>(&d);
        if (!v) return 0;
        came = true;
        gEditorHook = nullptr;  // the dialogs the body raises get the usual answers
        body(*v);
        return v->GetReturnCode() ? v->GetReturnCode() : wxID_OK;
    };
    command();
    gEditorHook = nullptr;
    return came;
}

}  // namespace

TEST(DesktopProgram, PayTableEditorShowsTheTableAndSavesTheGrid) {
    CVarnoquisteApp& app = wxGetApp();
    CMainFrame& f = frame();
    ASSERT_TRUE(f.isCommandEnabled(ID_FILE_CHANGEPAYTABLE));
    const std::string table = std::string(sCurConfigDirName.c_str()) + "PAY.tbl";
    { std::ofstream(table, std::ios::binary) << "<START_PAY_CTL>\r\n99213,45.00,36.00\r\n99214-25,60.00,48.00\r\n<END_PAY_CTL>\r\n"; }
    std::string askedTitle, askedFolder;
    app.m_fileHook = [&](const std::string& title, const std::string& folder, const std::string&) {
        askedTitle = title;
        askedFolder = folder;
        return table;
    };
    gSeen.clear();
    bool came = whenShown<CEditPayDlg>([&](CEditPayDlg& dlg) {
        wxGrid* g = dlg.grid();
        EXPECT_EQ(dlg.GetTitle(), "Change Pay Table - " + table);
        ASSERT_EQ(g->GetNumberRows(), 2 + 19);
        ASSERT_EQ(g->GetNumberCols(), 7);
        EXPECT_EQ(g->GetCornerLabelValue(), "ID ");
        EXPECT_EQ(g->GetColLabelValue(5), "ALLOW");
        EXPECT_EQ(g->GetColLabelValue(6), "PAY");
        const CString m1 = CConfigParam.getVal("PAYMATCH1");
        EXPECT_EQ(g->GetColLabelValue(0), m1.IsEmpty() ? "UNUSED" : m1.c_str());
        EXPECT_EQ(g->GetRowLabelValue(1), "2");
        EXPECT_EQ(g->GetCellValue(1, 0), "99214");
        EXPECT_EQ(g->GetCellValue(1, 1), "25");
        EXPECT_EQ(g->GetCellValue(0, 5), "45.00");
        EXPECT_EQ(g->GetCellValue(2, 0), "");

        // A cell that cannot be stored: Save refuses and says which cell.
        dlg.cellTyped(0, 5, "4,5");
        EXPECT_FALSE(dlg.save());
        ASSERT_FALSE(gSeen.empty());
        EXPECT_NE(gSeen.back().text.find("cannot be stored"), std::string::npos);
        EXPECT_NE(readAll(table).find("45.00"), std::string::npos);  // the file is untouched

        // A changed amount and a new row; closing asks and Yes saves.
        dlg.cellTyped(0, 5, "50.00");
        dlg.cellTyped(2, 0, "90837");
        dlg.cellTyped(2, 5, "120.00");
        dlg.cellTyped(2, 6, "96.00");
        EXPECT_EQ(g->GetCellValue(2, 0), "90837");
        gSeen.clear();
        gAnswers = {wxID_YES};
        EXPECT_TRUE(dlg.tryClose());
        ASSERT_EQ(gSeen.size(), 1u);
        EXPECT_EQ(gSeen[0].title, "");
        EXPECT_EQ(gSeen[0].text,
                  "Some of the values have changed since last save to file.\nWould you like to save to file before exit?");
    }, [&] { f.runCommand(ID_FILE_CHANGEPAYTABLE); });
    ASSERT_TRUE(came);
    EXPECT_EQ(askedTitle, "Change Pay Table");
    EXPECT_EQ(askedFolder, std::string(sCurConfigDirName.c_str()));
    EXPECT_EQ(sEditPayTableFilename, CString(table));
    // The saved file reads back as the grid showed it.
    loadPayTbl(CString(table));
    ASSERT_EQ(stPayTbl.count, 3);
    const std::string text = readAll(table);
    EXPECT_NE(text.find("99213,50.00,36.00"), std::string::npos);
    EXPECT_NE(text.find("99214-25,60.00,48.00"), std::string::npos);
    EXPECT_NE(text.find("90837,120.00,96.00"), std::string::npos);

    // Cancel never asks and leaves the file alone; the marker keys colour
    // the grid as the model does.
    gSeen.clear();
    came = whenShown<CEditPayDlg>([&](CEditPayDlg& dlg) {
        dlg.cellTyped(0, 5, "1.00");
        dlg.cancel();
    }, [&] { f.runCommand(ID_FILE_CHANGEPAYTABLE); });
    EXPECT_TRUE(came);
    EXPECT_TRUE(gSeen.empty());
    EXPECT_EQ(readAll(table), text);

    // Any other file opens in the text editor.
    std::vector<std::string> started;
    app.m_launchHook = [&](const std::string&, const std::string& a) { started.push_back(a); };
    EditPayTable(app, std::string(sCurConfigDirName.c_str()) + "PAY.TBL");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], std::string(sCurConfigDirName.c_str()) + "PAY.TBL");
    app.m_launchHook = nullptr;
    app.m_fileHook = nullptr;
}

TEST(DesktopProgram, PayTableMarkerFollowsTheArrowKeys) {
    const std::string table = std::string(sCurConfigDirName.c_str()) + "MARK.tbl";
    { std::ofstream(table, std::ios::binary) << "<START_PAY_CTL>\r\n1,1,1\r\n2,2,2\r\n3,3,3\r\n<END_PAY_CTL>\r\n"; }
    sEditPayTableFilename = CString(table);
    CEditPay model;
    model.InitializeParam(CString(table), {"A", "", "", "", ""});
    CEditPayDlg dlg(&frame(), model);
    EXPECT_EQ(dlg.grid()->GetColLabelValue(0), "A");
    EXPECT_EQ(dlg.grid()->GetColLabelValue(1), "UNUSED");
    dlg.grid()->SetGridCursor(1, 0);  // model row 2
    wxKeyEvent down(wxEVT_KEY_DOWN);
    down.m_keyCode = WXK_DOWN;
    dlg.grid()->GetGridWindow()->GetEventHandler()->ProcessEvent(down);
    // The model moved its marker to row 3: red text on the light background.
    EXPECT_EQ(model.Row(), 3);
    EXPECT_EQ(dlg.grid()->GetCellTextColour(2, 0), wxColour(255, 0, 0));
    EXPECT_EQ(dlg.grid()->GetCellBackgroundColour(2, 0), wxColour(0xB0, 0xFF, 0xFF));
}

TEST(DesktopProgram, ParameterEditorEditsTheSelectedPairAndAppliesTheSave) {
    CVarnoquisteApp& app = wxGetApp();
    SetConfiguration(&app, "DEMO", "DEMOINS");
    const CString before = CConfigParam.getVal("RPTNAME");
    ASSERT_FALSE(before.IsEmpty());
    std::string askedName;
    app.m_fileHook = [&](const std::string&, const std::string&, const std::string& name) {
        askedName = name;
        return std::string("/elsewhere/PROC2.tbl");
    };
    bool came = whenShown<CEditCfgDlg>([&](CEditCfgDlg& dlg) {
        EXPECT_EQ(dlg.GetTitle(), "Configuration Parameter File - demo.cfg");
        auto* report = dynamic_cast<wxTextCtrl*>(dlg.control(1094));
        ASSERT_NE(report, nullptr);
        EXPECT_EQ(report->GetValue(), before.c_str());
        // Leaving the box stores what was typed; the box shows it upper-cased.
        report->ChangeValue("New Report");
        dlg.typed(1094, report->GetValue());
        EXPECT_EQ(report->GetValue(), "NEW REPORT");
        // A match combo offers the claim variables, sorted.
        auto* match = dynamic_cast<wxComboBox*>(dlg.control(1101));
        ASSERT_NE(match, nullptr);
        ASSERT_GT(match->GetCount(), 1u);
        EXPECT_EQ(match->GetString(0), "<CPT>");
        // A check box shows the model's state after a click.
        auto* test = dynamic_cast<wxCheckBox*>(dlg.control(1071));
        ASSERT_NE(test, nullptr);
        EXPECT_TRUE(test->GetValue());  // TEST is T
        dlg.clicked(1071);
        EXPECT_FALSE(test->GetValue());
        dlg.clicked(1071);
        EXPECT_TRUE(test->GetValue());
        // The table browse offers RATE.TBL for an empty PROCTBL; this set
        // has no PROCTBL record, so the choice is refused and nothing shows.
        dlg.browse(1091);
        EXPECT_EQ(askedName, "RATE.TBL");
        EXPECT_EQ(dynamic_cast<wxTextCtrl*>(dlg.control(1052))->GetValue(), "");
        EXPECT_TRUE(dlg.save());
        // Reset after the save shows the saved values.
        dlg.reset();
        EXPECT_EQ(report->GetValue(), "NEW REPORT");
        gSeen.clear();
        EXPECT_TRUE(dlg.tryClose());
        EXPECT_TRUE(gSeen.empty());  // nothing unsaved: no question
    }, [&] { EditParameterFile(app, "demo.cfg"); });
    ASSERT_TRUE(came);
    // The saved values are the configuration now.
    EXPECT_EQ(CConfigParam.getVal("RPTNAME"), CString("NEW REPORT"));

    // A change closed with No is not stored; Cancel never asks.
    came = whenShown<CEditCfgDlg>([&](CEditCfgDlg& dlg) {
        dlg.typed(1094, "Dropped");
        gSeen.clear();
        gAnswers = {wxID_NO};
        EXPECT_TRUE(dlg.tryClose());
        EXPECT_EQ(gSeen.size(), 1u);
    }, [&] { EditParameterFile(app, "demo.cfg"); });
    EXPECT_TRUE(came);
    EXPECT_EQ(CConfigParam.getVal("RPTNAME"), CString("NEW REPORT"));
    gSeen.clear();
    came = whenShown<CEditCfgDlg>([&](CEditCfgDlg& dlg) {
        dlg.typed(1094, "Dropped");
        dlg.cancel();
    }, [&] { EditParameterFile(app, "demo.cfg"); });
    EXPECT_TRUE(came);
    EXPECT_TRUE(gSeen.empty());
    EXPECT_EQ(CConfigParam.getVal("RPTNAME"), CString("NEW REPORT"));

    // Back to the delivered value for the tests after this one.
    whenShown<CEditCfgDlg>([&](CEditCfgDlg& dlg) {
        dlg.typed(1094, wxString(before.c_str()));
        dlg.save();
        dlg.cancel();
    }, [&] { EditParameterFile(app, "demo.cfg"); });
    app.m_fileHook = nullptr;
}

TEST(DesktopProgram, InsuranceDefaultsDialogWritesTheDataFoldersFile) {
    CMainFrame& f = frame();
    ASSERT_TRUE(f.isCommandEnabled(ID_FILE_CHANGEINSDEFAULTS));
    const std::string file = std::string(sDataDir.c_str()) + "insDefault.ctl";
    { std::ofstream(file, std::ios::binary) << "// defaults\r\n\r\nSYSTEM, VERSIONSETTING: SET11\r\nBS803, NPI: Y\r\nBS803, NPINM109: N\r\nBS803, NPIREF: T\r\n"; }
    bool came = whenShown<EditInsDefaultsDlg>([&](EditInsDefaultsDlg& dlg) {
        EXPECT_EQ(dlg.GetTitle().ToStdString(), "Insurance Default Parameter File - " + file);
        EXPECT_EQ(dlg.currentVersion()->GetValue(), "SET11");
        EXPECT_EQ(dlg.version()->GetSelection(), 0);
        EXPECT_GT(dlg.insurance()->GetCount(), 10u);
        dlg.chooseInsurance("BS803: NY Blue Cross");
        EXPECT_TRUE(dlg.npi()->GetValue());
        EXPECT_FALSE(dlg.nm109()->GetValue());
        EXPECT_EQ(dlg.npiRef()->GetValue(), "T");
        dlg.clickNm109();
        EXPECT_TRUE(dlg.nm109()->GetValue());
        dlg.chooseNpiRef("O: NPI Only");
        dlg.leaveVersion(2);  // "SET09: ..."
        EXPECT_EQ(dlg.currentVersion()->GetValue(), "SET11");  // shown after SAVE only
        // Another insurance only after a save, a reset or a cancel.
        dlg.enterInsurance();
        EXPECT_EQ(dlg.message()->GetLabel(), "You must save, reset or cancel first before changing the insurance.");
        dlg.save();
        EXPECT_EQ(dlg.currentVersion()->GetValue(), "SET09");
        gSeen.clear();
        EXPECT_TRUE(dlg.tryClose());
        EXPECT_TRUE(gSeen.empty());
    }, [&] { f.runCommand(ID_FILE_CHANGEINSDEFAULTS); });
    ASSERT_TRUE(came);
    CCfgInsDefault back;
    back.loadFromFile(CString(file));
    EXPECT_EQ(back.getVal("SYSTEM", "VERSIONSETTING"), CString("SET09"));
    EXPECT_EQ(back.getVal("BS803", "NPINM109"), CString("Y"));
    EXPECT_EQ(back.getVal("BS803", "NPIREF"), CString("O"));

    // A change closed with No leaves the file as it was.
    const std::string saved = readAll(file);
    came = whenShown<EditInsDefaultsDlg>([&](EditInsDefaultsDlg& dlg) {
        dlg.chooseInsurance("BS803: NY Blue Cross");
        dlg.clickNpi();
        EXPECT_FALSE(dlg.npi()->GetValue());
        gAnswers = {wxID_NO};
        EXPECT_TRUE(dlg.tryClose());
    }, [&] { f.runCommand(ID_FILE_CHANGEINSDEFAULTS); });
    EXPECT_TRUE(came);
    EXPECT_EQ(readAll(file), saved);
}

TEST(DesktopProgram, NewParameterFileNamesAndCopies) {
    struct Case {
        const char *typed, *ext, *want;
    };
    for (const Case& c : {Case{"payers", "cfg", "payers.cfg"}, Case{"payers.txt", "cfg", "payers.txt"},
                          Case{"a.", "cfg", "a..cfg"}, Case{"RATE2", "tbl", "RATE2.tbl"}})
        EXPECT_EQ(newParameterFileName(c.typed, c.ext), c.want) << c.typed;

    CVarnoquisteApp& app = wxGetApp();
    CMainFrame& f = frame();
    const std::string config = std::string(sCurConfigDirName.c_str());
    const std::string source = config + "RATE.tbl";
    { std::ofstream(source, std::ios::binary) << "<START_RATE_CTL>\r\n1,2\r\n<END_RATE_CTL>\r\n"; }
    // A name whose end differs from the source's gets the source's end; a
    // name taken that way is never written over.
    EXPECT_EQ(CreateNewParameterFile(&app, CString(source), "RATE.txt"), CString(config + "RATE.txt.tbl"));
    { std::ofstream(config + "RATE.txt.tbl", std::ios::binary) << "mine\r\n"; }
    EXPECT_EQ(CreateNewParameterFile(&app, CString(source), "RATE.txt"), CString());
    EXPECT_EQ(readAll(config + "RATE.txt.tbl"), "mine\r\n");

    // "Copy  Table file": no name offered; the copy opens in the text editor.
    ASSERT_TRUE(f.isCommandEnabled(ID_FILE_NEWPARAMETERFILE_DEFAULT));
    app.m_fileHook = [&](const std::string&, const std::string&, const std::string&) { return source; };
    std::vector<std::string> started;
    app.m_launchHook = [&](const std::string&, const std::string& a) { started.push_back(a); };
    wxString offered = "unset";
    bool came = whenShown<CNewParameterName>([&](CNewParameterName& dlg) {
        offered = dlg.name();
        dlg.setName(wxString('x', 57));
        EXPECT_EQ(dlg.name().length(), 57u);
        gSeen.clear();
        EXPECT_FALSE(dlg.TryAccept());  // too long
        EXPECT_EQ(gSeen.size(), 1u);
        dlg.setName("RATE2");
        EXPECT_TRUE(dlg.TryAccept());
    }, [&] { f.runCommand(ID_FILE_NEWPARAMETERFILE_DEFAULT); });
    ASSERT_TRUE(came);
    EXPECT_EQ(offered, "");
    ASSERT_TRUE(vqtest::exists(config + "RATE2.tbl"));
    EXPECT_EQ(readAll(config + "RATE2.tbl"), readAll(source));  // byte for byte
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], config + "RATE2.tbl");

    // The same name again: the message, nothing copied.
    { std::ofstream(config + "RATE2.tbl", std::ios::binary) << "edited\r\n"; }
    gSeen.clear();
    came = whenShown<CNewParameterName>([&](CNewParameterName& dlg) {
        dlg.setName("RATE2");
        dlg.TryAccept();
    }, [&] { f.runCommand(ID_FILE_NEWPARAMETERFILE_DEFAULT); });
    EXPECT_TRUE(came);
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].title, "Varnoquiste - New/Copy Parameter File");
    EXPECT_EQ(gSeen[0].text, "Parameter file: " + config +
                                 "RATE2.tbl already exists.  You must first delete the file before creating a new one "
                                 "with the same name.");
    EXPECT_EQ(readAll(config + "RATE2.tbl"), "edited\r\n");

    // "Create New Table from Template" on a ".cfg": the picked name is
    // offered and the copy opens the parameter dialog.
    const std::string cfg = std::string(sDataDir.c_str()) + "demo.cfg";
    app.m_fileHook = [&](const std::string&, const std::string&, const std::string&) { return cfg; };
    bool dialogCame = false;
    came = whenShown<CNewParameterName>([&](CNewParameterName& dlg) {
        offered = dlg.name();
        dlg.setName("payers");
        gEditorHook = [&](wxDialog& d) -> int {
            if (!dynamic_cast<CEditCfgDlg*>(&d)) return 0;
            dialogCame = true;
            EXPECT_EQ(d.GetTitle(), "Configuration Parameter File - " + config + "payers.cfg");
            dynamic_cast<CEditCfgDlg&>(d).cancel();
            return wxID_CANCEL;
        };
        dlg.TryAccept();
    }, [&] { f.runCommand(ID_FILE_NEWPARAMETERTEMPLATE); });
    EXPECT_TRUE(came);
    EXPECT_EQ(offered, "demo.cfg");
    EXPECT_TRUE(dialogCame);
    EXPECT_TRUE(vqtest::exists(config + "payers.cfg"));
    app.m_fileHook = nullptr;
    app.m_launchHook = nullptr;
}

namespace {
// The configuration database of the copied data folder (made with the demo
// practice on first use), with a second practice configured for another
// insurance.
void seedSecondPractice() {
    auto c = ConfigDb::openEmbedded(stSQLConnectionInfoValues.database.str(), sDataDir.str());
    if (!vq::db::query(*c, "SELECT Practice FROM Practice WHERE Practice = 'P2'").empty()) return;
    vq::db::execute(*c, "INSERT INTO VqINS (Ins, Description) VALUES ('OTHERINS', 'Other Insurance')");
    vq::db::execute(*c, "INSERT INTO Practice (Practice, Description, practiceFolder) VALUES ('P2', 'Second Practice', 'p2')");
    vq::db::execute(*c, "INSERT INTO configvalues (Practice, Ins) VALUES ('P2', 'OTHERINS')");
}
int indexOf(wxChoice* c, const char* entry) { return c->FindString(entry); }
}  // namespace

TEST(DesktopProgram, SelectPracticeFormChoosesThePairAndSetsTheWorkingFolder) {
    seedSecondPractice();
    sSelectedPractice = "DEMO";
    sSelectedInsurance = "DEMOINS";
    const std::string workBefore = sCurWorkingDirName.str();

    // Another practice chosen, then CANCEL answered No: nothing changes.
    gSeen.clear();
    gAnswers = {wxID_NO};
    bool came = whenShown<CSelectPracticeDlg>([](CSelectPracticeDlg& dlg) {
        EXPECT_EQ(dlg.GetTitle(), "Select Practice and Insurance");
        ASSERT_EQ(dlg.practices()->GetCount(), 2u);
        EXPECT_EQ(dlg.practices()->GetStringSelection(), "Demo Family Practice");
        EXPECT_EQ(dlg.practiceKey()->GetValue(), "DEMO");
        EXPECT_EQ(dlg.insuranceKey()->GetValue(), "DEMOINS");
        EXPECT_EQ(dlg.insurances()->GetCount(), 1u);
        EXPECT_EQ(dlg.insurances()->GetSelection(), 0);
        dlg.choosePractice(indexOf(dlg.practices(), "Second Practice"));
        EXPECT_EQ(dlg.practiceKey()->GetValue(), "P2");
        // P2 has no configuration for DEMOINS: no choice, the key stays.
        ASSERT_EQ(dlg.insurances()->GetCount(), 1u);
        EXPECT_EQ(dlg.insurances()->GetString(0), "Other Insurance");
        EXPECT_EQ(dlg.insurances()->GetSelection(), wxNOT_FOUND);
        EXPECT_EQ(dlg.insuranceKey()->GetValue(), "DEMOINS");
        dlg.cancel();
        EXPECT_EQ(dlg.GetReturnCode(), wxID_CANCEL);
    }, [] { frame().runCommand(ID_FILE_SETWORKINGDIRECTORY); });
    EXPECT_TRUE(came);
    ASSERT_FALSE(gSeen.empty());
    EXPECT_EQ(gSeen.back().title, "Exit Without Saving");
    EXPECT_EQ(gSeen.back().text, "You chose a new practice or insurance. Do you want to save first?");
    EXPECT_EQ(sSelectedPractice, "DEMO");
    EXPECT_EQ(sCurWorkingDirName.str(), workBefore);

    // The same choice, CANCEL answered Yes: applied as OK.
    gAnswers = {wxID_YES};
    came = whenShown<CSelectPracticeDlg>([](CSelectPracticeDlg& dlg) {
        dlg.choosePractice(indexOf(dlg.practices(), "Second Practice"));
        dlg.chooseInsurance(0);
        EXPECT_EQ(dlg.insuranceKey()->GetValue(), "OTHERINS");
        dlg.cancel();
        EXPECT_EQ(dlg.GetReturnCode(), wxID_OK);
    }, [] { frame().runCommand(ID_FILE_SETWORKINGDIRECTORY); });
    EXPECT_TRUE(came);
    gAnswers.clear();
    EXPECT_EQ(sSelectedPractice, "P2");
    EXPECT_EQ(sSelectedInsurance, "OTHERINS");
    // VQBASEPATH is empty in the demo: the practice lies under the data
    // folder, as at start-up.
    EXPECT_EQ(std::string(sCurWorkingDirName.c_str()), gDir->file("prog/data/p2/"));
    EXPECT_FALSE(frame().isCommandEnabled(ID_RUN_PROCESS));  // the billing file was dropped
    {
        auto c = ConfigDb::openEmbedded(stSQLConnectionInfoValues.database.str(), sDataDir.str());
        EXPECT_EQ(vq::db::query(*c, "SELECT lastIns FROM Practice WHERE Practice = 'P2'"), (vq::db::Rows{{"OTHERINS"}}));
    }

    // Back to the demo pair through OK.
    came = whenShown<CSelectPracticeDlg>([](CSelectPracticeDlg& dlg) {
        EXPECT_EQ(dlg.practiceKey()->GetValue(), "P2");
        dlg.choosePractice(indexOf(dlg.practices(), "Demo Family Practice"));
        // DEMO has no configuration for OTHERINS: its key stays until chosen.
        EXPECT_EQ(dlg.insurances()->GetSelection(), wxNOT_FOUND);
        EXPECT_EQ(dlg.insuranceKey()->GetValue(), "OTHERINS");
        dlg.chooseInsurance(0);
        EXPECT_EQ(dlg.insuranceKey()->GetValue(), "DEMOINS");
        dlg.ok();
    }, [] { frame().runCommand(ID_FILE_SETWORKINGDIRECTORY); });
    EXPECT_TRUE(came);
    EXPECT_EQ(sSelectedPractice, "DEMO");
    EXPECT_EQ(sSelectedInsurance, "DEMOINS");
    EXPECT_EQ(std::string(sCurWorkingDirName.c_str()), gDir->file("prog/data/demo/"));
    EXPECT_EQ(frame().statusMessage(), "Select Billing File");
}

namespace {
int gridRowOf(wxGrid* g, const char* key) {
    for (int r = 0; r < g->GetNumberRows(); ++r)
        if (g->GetCellValue(r, 0) == key) return r;
    return -1;
}
}  // namespace

TEST(DesktopProgram, EditPracticeGridWritesEditsAndNewRows) {
    seedSecondPractice();
    std::string yes;
    {
        auto c = ConfigDb::openEmbedded(stSQLConnectionInfoValues.database.str(), sDataDir.str());
        auto r = vq::db::query(*c, "SELECT \"desc\" FROM validvalues WHERE valkey = 'YN' AND value = 'Y'");
        ASSERT_EQ(r.size(), 1u);
        yes = r[0][0];
    }
    ASSERT_TRUE(frame().isCommandEnabled(ID_FILE_SELECTCONFIGURATION));
    gSeen.clear();
    bool came = whenShown<CEditPracticeDlg>([&](CEditPracticeDlg& dlg) {
        wxGrid* g = dlg.grid();
        EXPECT_EQ(dlg.GetTitle(), "EditPractice");
        ASSERT_EQ(g->GetNumberCols(), 7);
        EXPECT_EQ(g->GetColLabelValue(2), "Folder");
        EXPECT_EQ(g->GetColLabelValue(6), "Default?");
        ASSERT_EQ(g->GetNumberRows(), 3);  // two practices and the new-row line
        int p2 = gridRowOf(g, "P2"), demo = gridRowOf(g, "DEMO");
        ASSERT_GE(p2, 0);
        ASSERT_GE(demo, 0);
        EXPECT_TRUE(g->IsReadOnly(p2, 0));  // a loaded key cannot be edited
        EXPECT_FALSE(g->IsReadOnly(p2, 1));
        EXPECT_FALSE(g->IsReadOnly(2, 0));  // the new row's key is typed
        EXPECT_EQ(g->GetCellValue(p2, 5), "N");  // empty shows N
        EXPECT_EQ(g->GetCellValue(p2, 2), "p2");

        dlg.cellTyped(p2, 1, "Second Practice Renamed");
        dlg.cellTyped(p2, 6, "N");  // what the empty cell showed: stays empty
        dlg.cellTyped(p2, 5, wxString(yes));
        EXPECT_EQ(g->GetCellValue(p2, 5), wxString(yes));
        // A new row whose key is taken: Apply shows the failure, keeps the edits.
        dlg.cellTyped(2, 0, "DEMO");
        EXPECT_EQ(g->GetNumberRows(), 4);
        EXPECT_FALSE(dlg.apply());
        ASSERT_FALSE(gSeen.empty());
        EXPECT_EQ(gSeen.back().title, "EditPractice");
        EXPECT_EQ(g->GetCellValue(p2, 1), "Second Practice Renamed");
        dlg.cellTyped(2, 0, "P3");
        dlg.cellTyped(2, 1, "Third");
        dlg.ok();
        EXPECT_EQ(dlg.GetReturnCode(), wxID_OK);
    }, [] { frame().runCommand(ID_FILE_SELECTCONFIGURATION); });
    EXPECT_TRUE(came);
    auto c = ConfigDb::openEmbedded(stSQLConnectionInfoValues.database.str(), sDataDir.str());
    EXPECT_EQ(vq::db::query(*c, "SELECT Description, noCrossover, defaultPractice FROM Practice WHERE Practice = 'P2'"),
              (vq::db::Rows{{"Second Practice Renamed", "Y", ""}}));
    EXPECT_EQ(vq::db::query(*c, "SELECT Description FROM Practice WHERE Practice = 'P3'"), (vq::db::Rows{{"Third"}}));
    EXPECT_EQ(vq::db::query(*c, "SELECT Description FROM Practice WHERE Practice = 'DEMO'"),
              (vq::db::Rows{{"Demo Family Practice"}}));

    // Reload drops edits not applied; CANCEL writes nothing.
    came = whenShown<CEditPracticeDlg>([&](CEditPracticeDlg& dlg) {
        int p3 = gridRowOf(dlg.grid(), "P3");
        ASSERT_GE(p3, 0);
        EXPECT_TRUE(dlg.grid()->IsReadOnly(p3, 0));
        dlg.cellTyped(p3, 1, "Changed");
        dlg.reload();
        EXPECT_EQ(dlg.grid()->GetCellValue(p3, 1), "Third");
        EXPECT_TRUE(dlg.grid()->IsReadOnly(p3, 0));
        dlg.cellTyped(p3, 1, "Changed");
        dlg.cancel();
    }, [] { frame().runCommand(ID_FILE_SELECTCONFIGURATION); });
    EXPECT_TRUE(came);
    EXPECT_EQ(vq::db::query(*c, "SELECT Description FROM Practice WHERE Practice = 'P3'"), (vq::db::Rows{{"Third"}}));
}

TEST(DesktopProgram, SettingsFormEditsTheConfigurationInItsPropertyGrid) {
    sSelectedPractice = "DEMO";
    sSelectedInsurance = "DEMOINS";
    ASSERT_TRUE(frame().isCommandEnabled(ID_FILE_OPENPARAMETERFILE));
    {
        auto c = ConfigDb::openEmbedded(stSQLConnectionInfoValues.database.str(), sDataDir.str());
        vq::db::execute(*c, "DELETE FROM configdetail WHERE Practice = 'DEMO' AND Ins = 'DEMOINS' AND tag IN "
                            "('CONTACTNAME', 'FACTBL', 'WEBCONNECT', 'SQLPASS', 'NPIREF')");
        vq::db::execute(*c, "INSERT INTO configdetail (Practice, Ins, tag, value) VALUES ('DEMO', 'DEMOINS', "
                            "'CONTACTNAME', 'Old Name'), ('DEMO', 'DEMOINS', 'FACTBL', 'OLD.tbl'), "
                            "('DEMO', 'DEMOINS', 'WEBCONNECT', 'N'), ('DEMO', 'DEMOINS', 'SQLPASS', 'secret'), "
                            "('DEMO', 'DEMOINS', 'NPIREF', 'T')");
    }
    gSeen.clear();
    bool came = whenShown<CMaintenanceDlg>([](CMaintenanceDlg& dlg) {
        EXPECT_EQ(dlg.GetTitle(), "Maintenance");
        ASSERT_EQ(dlg.tabs()->GetPageCount(), 4u);
        EXPECT_EQ(dlg.tabs()->GetPageText(2), "Standard");
        EXPECT_GE(dlg.level()->GetSelection(), 0);
        EXPECT_EQ(dlg.insurance()->GetStringSelection(), "Key Insurance Company");
        EXPECT_EQ(dlg.practice()->GetStringSelection(), "Demo Family Practice");
        EXPECT_EQ(dlg.copyPractice()->GetStringSelection(), "no copy");
        wxPropertyGrid* g = dlg.grid();
        // No second form while this one is open.
        frame().runCommand(ID_FILE_OPENPARAMETERFILE);
        ASSERT_FALSE(gSeen.empty());
        EXPECT_EQ(gSeen.back().title, "Maintenance Screen Message");
        EXPECT_EQ(gSeen.back().text, "Maintenance Screen is already open");
        // The Practice tab: editors by mark, values of the loaded pair.
        ASSERT_NE(g->GetProperty("contactname"), nullptr);
        EXPECT_EQ(g->GetPropertyValueAsString("contactname"), "Old Name");
        EXPECT_FALSE(g->GetProperty("contactname")->HasFlag(wxPG_PROP_READONLY));
        EXPECT_NE(dynamic_cast<wxEnumProperty*>(g->GetProperty("webconnect")), nullptr);
        EXPECT_NE(dynamic_cast<wxFileProperty*>(g->GetProperty("factbl")), nullptr);
        // A tag the full configuration does not hold: shown, not editable.
        ASSERT_NE(g->GetProperty("billfiledir"), nullptr);
        EXPECT_TRUE(g->GetProperty("billfiledir")->HasFlag(wxPG_PROP_READONLY));
        EXPECT_EQ(g->GetPropertyValueAsString("billfiledir").Left(9), "(System) ");
        EXPECT_EQ(g->GetProperty("test"), nullptr);  // on its own tab
        dlg.propertyChanged("contactname", "Jane Doe");
        EXPECT_EQ(g->GetPropertyValueAsString("contactname"), "Jane Doe");
        // A picked table file keeps only its name.
        dlg.propertyChanged("factbl", "/somewhere/else/FAC.tbl");
        EXPECT_EQ(g->GetPropertyValueAsString("factbl"), "FAC.tbl");

        dlg.chooseTab(3);
        EXPECT_EQ(dlg.tabs()->GetSelection(), 3);
        ASSERT_NE(g->GetProperty("test"), nullptr);
        EXPECT_EQ(g->GetProperty("contactname"), nullptr);
        // The password of the Optional tab is masked.
        dlg.chooseTab(1);
        ASSERT_NE(g->GetProperty("sqlpass"), nullptr);
        EXPECT_TRUE(g->GetProperty("sqlpass")->GetAttribute(wxPG_STRING_PASSWORD).GetBool());

        // Exit with unsaved changes asks; Cancel keeps the form open.
        gAnswers = {wxID_CANCEL};
        EXPECT_FALSE(dlg.exit());
        ASSERT_FALSE(gSeen.empty());
        EXPECT_EQ(gSeen.back().title, "Changes made but not saved");
        dlg.save();
        ASSERT_FALSE(gSeen.empty());
        EXPECT_EQ(gSeen.back().title, "Configuration Save");
        EXPECT_EQ(gSeen.back().text, "Configuration successfully saved.");
        // Saved: closing asks nothing.
        std::size_t seen = gSeen.size();
        EXPECT_TRUE(dlg.exit());
        EXPECT_EQ(gSeen.size(), seen);
        EXPECT_EQ(dlg.GetReturnCode(), wxID_CANCEL);
    }, [] { frame().runCommand(ID_FILE_OPENPARAMETERFILE); });
    EXPECT_TRUE(came);
    gAnswers.clear();
    auto c = ConfigDb::openEmbedded(stSQLConnectionInfoValues.database.str(), sDataDir.str());
    EXPECT_EQ(vq::db::query(*c, "SELECT tag, value FROM configdetail WHERE Practice = 'DEMO' AND Ins = 'DEMOINS' "
                                "AND tag IN ('CONTACTNAME', 'FACTBL') ORDER BY tag"),
              (vq::db::Rows{{"CONTACTNAME", "Jane Doe"}, {"FACTBL", "FAC.tbl"}}));
    // Closed: the command opens the form again.
    // The selectors follow the level; Load at level "S" needs none of them.
    came = whenShown<CMaintenanceDlg>([](CMaintenanceDlg& dlg) {
        struct Case {
            const char* level;
            bool ins, prac, copy;
        };
        for (const Case& c : {Case{"Insurance override", true, false, false}, Case{"System override", false, false, false},
                              Case{"Configuration", true, true, true}}) {
            SCOPED_TRACE(c.level);
            dlg.chooseLevel(dlg.level()->FindString(c.level));
            EXPECT_EQ(dlg.level()->GetStringSelection(), c.level);
            EXPECT_EQ(dlg.insurance()->IsEnabled(), c.ins);
            EXPECT_EQ(dlg.practice()->IsEnabled(), c.prac);
            EXPECT_EQ(dlg.copyInsurance()->IsEnabled(), c.copy);
            EXPECT_EQ(dlg.copyPractice()->IsEnabled(), c.copy);
        }
        // Only the copy-from insurance chosen: Load says what is missing.
        dlg.chooseCopyInsurance(1);
        gSeen.clear();
        dlg.load();
        ASSERT_FALSE(gSeen.empty());
        EXPECT_EQ(gSeen.back().text, "Please select a practice to copy from.");
        EXPECT_TRUE(dlg.exit());
    }, [] { frame().runCommand(ID_FILE_OPENPARAMETERFILE); });
    EXPECT_TRUE(came);
}
