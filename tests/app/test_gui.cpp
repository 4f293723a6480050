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

#include <sys/stat.h>

#include <cstdlib>
#include <deque>
#include <set>
#include <filesystem>

#include "app/credentials.h"
#include "app/folders.h"
#include "app/gui_app.h"
#include "app/gui_dialogs.h"
#include "app/gui_frame.h"
#include "app/gui_transmit.h"
#include "platform/settings.h"
#include "support/ptymodem.h"
#include "app/resource_ids.h"
#include "app/shell_cmds.h"
#include "support/testenv.h"
#include "tables/globals.h"

// Defines wxGetApp and the application factory but no main, because main below has to prepare
// folders and hooks before the toolkit starts.
wxIMPLEMENT_APP_NO_MAIN(CVarnoquisteApp);

namespace {

namespace fs = std::filesystem;

// Points at the scratch folder that lives in main, so it is valid for as long as the tests run.
vqtest::TempDir* gDir;

struct Seen {
    std::string kind, title, text;
};
std::vector<Seen> gSeen;
// Used up from the front, one per dialog. A test that queues more answers than dialogs appear must
// clear the rest, or the next test receives them.
std::deque<int> gAnswers;

// Records each dialog's caption and text and answers from the queue (OK or
// Yes by default).
int answer(wxDialog& d) {
    // The logon takes the initial password of a new credentials file.
    if (auto* logon = dynamic_cast<CLogon*>(&d)) {
        // The logon returns before anything is recorded, so it neither appears in gSeen nor uses
        // up a queued answer. TryAccept runs the real password check, and a refusal ends as
        // Cancel.
        logon->setPassword("KBW");
        return logon->TryAccept() ? wxID_OK : wxID_CANCEL;
    }
    std::string text;
    // A message box gives its text directly. Other dialogs are searched for a static text with id
    // 1001, and without one the recorded text stays empty.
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
    // The confirmation is answered with Yes because its other answers count as Cancel; OK would
    // stop a run.
    return kind == "confirm" ? wxID_YES : wxID_OK;
}

// Valid only after InitInstance has created the main window.
CMainFrame& frame() { return *wxGetApp().frame(); }

// Handles pending events for at least 200 ms in 20 short rounds, since painting and closing
// windows take effect only when events are processed.
void pump() {
    for (int i = 0; i < 20; ++i) {
        wxYield();
        wxMilliSleep(10);
    }
}

}  // namespace

// Looks at the state InitInstance left behind, so it must come before the tests that clear gSeen
// or select a file. The tests of this suite share one running program and rely on their order in
// the source.
TEST(DesktopProgram, StartsOnTheDemoPracticeReadyForABillingFile) {
    CMainFrame& f = frame();
    // The logon created the credentials file, owner-only.
    struct stat st;
    ASSERT_EQ(::stat(gDir->file("prog/data/credentials.ctl").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The setup announced by SegmentIDNew.ctl: its tool is missing here.
    ASSERT_GE(gSeen.size(), 2u);
    // The two start-up boxes keep their order: the announcement of the setup first, then the
    // message about the missing tool.
    EXPECT_EQ(gSeen[0].title, "Varnoquiste - Additional setup needed");
    EXPECT_EQ(gSeen[0].text, "Additional Varnoquiste setup due to a recent installation will now launch. ");
    EXPECT_NE(gSeen[1].text.find("configvq was not found"), std::string::npos);
    EXPECT_EQ(f.statusMessage(), "Select Billing File");
    EXPECT_EQ(f.GetTitle(), "Varnoquiste -  *TEST* DEMO FAMILY PRACTICE");
    EXPECT_TRUE(f.isCommandEnabled(ID_FILE_SELECTBILLINGFILE));
    EXPECT_FALSE(f.isCommandEnabled(ID_RUN_PROCESS));
    // Commands without their workflow in this version stay disabled.
    EXPECT_FALSE(f.isCommandEnabled(ID_FILE_OPENPARAMETERFILE));
    EXPECT_TRUE(f.isCommandEnabled(ID_REMIT_PROCESSREMITTANCE));
    EXPECT_FALSE(f.isCommandEnabled(ID_FILE_MRU_FILE1));  // the list is empty
    wxMenuItem* item = f.GetMenuBar()->FindItem(commandToWxId(ID_FILE_OPENPARAMETERFILE));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetHelp(), "Not available in this version of Varnoquiste");
    EXPECT_EQ(f.GetMenuBar()->FindItem(commandToWxId(ID_FILE_MRU_FILE1))->GetItemLabel(), "Recent Files");
    // Every menu item carries a wx id below the toolkit's limit.
    EXPECT_EQ(f.GetMenuBar()->FindItem(commandToWxId(ID_RUN_PROCESS))->GetItemLabelText(), "Process");
}

TEST(DesktopProgram, SelectingAndProcessingTheDemoBill) {
    CVarnoquisteApp& app = wxGetApp();
    CMainFrame& f = frame();
    const std::string bill = gDir->file("prog/data/demo/demo837.txt");
    std::string askedFolder, askedName;
    // Replaces the file dialog: it notes which folder and name were offered and returns the demo
    // bill as the user's choice.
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
    // The menu shows only the file name, because the bill lies in the folder the program currently
    // works in.
    EXPECT_EQ(f.GetMenuBar()->FindItem(commandToWxId(ID_FILE_MRU_FILE1))->GetItemLabel(),
              wxString(formatRecentMenuString(0, 0, "demo837.txt").c_str()));

    gSeen.clear();
    f.runCommand(ID_RUN_PROCESS);
    // Exactly two dialogs, confirmation and result. The output folder was removed before start-up,
    // so no earlier claim file raises a question about overwriting.
    ASSERT_EQ(gSeen.size(), 2u);
    EXPECT_EQ(gSeen[0].title, "Varnoquiste - Process Confirmation");
    EXPECT_NE(gSeen[0].text.find("Do you want to process transmission number: "), std::string::npos);
    EXPECT_EQ(gSeen[1].title, "Varnoquiste - Process Result");
    EXPECT_EQ(f.statusMessage(), "Ready for transmit");
    EXPECT_TRUE(vqtest::exists(std::string(sCurXmitFilename.c_str())));
    EXPECT_EQ(fs::path(sCurXmitFilename.c_str()).parent_path().string(), gDir->file("prog/data/demo/output"));

    // Cancel in the result dialog leaves no claim file.
    gSeen.clear();
    // The run above left a claim file behind, which is why the second answer is needed here and
    // was not needed there.
    gAnswers = {wxID_YES, wxID_YES, wxID_CANCEL};  // confirm, write over the claim file, result
    f.runCommand(ID_RUN_PROCESS);
    EXPECT_EQ(gSeen.back().kind, "result");
    EXPECT_EQ(f.statusMessage(), "Ready for process");
    // The name is still set after the cancelled run; only the file is gone.
    EXPECT_FALSE(vqtest::exists(std::string(sCurXmitFilename.c_str())));
    gAnswers.clear();
}

TEST(DesktopProgram, ReportsAndHelpGoToTheBrowserWithOneArgument) {
    CVarnoquisteApp& app = wxGetApp();
    std::vector<std::pair<std::string, std::string>> started;
    app.m_launchHook = [&](const std::string& p, const std::string& a) { started.emplace_back(p, a); };
    // Set by the processing run of the test before, so this test cannot run alone.
    const std::string report = std::string(sCurRptFilename.c_str());
    app.m_fileHook = [&](const std::string& title, const std::string&, const std::string& name) {
        EXPECT_EQ(title, "Valid Claims");
        EXPECT_EQ(name, fs::path(report).filename().string());
        return report;
    };
    frame().runCommand(ID_VIEW_VALIDCLAIMS);
    // One start with the report path as its single argument string, which keeps a path with blanks
    // in one piece.
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].first, EXPLOREPROGRAM.str());
    EXPECT_EQ(started[0].second, report);
    // Viewing a report also puts it at the head of the recent-file list, before the bill.
    EXPECT_EQ(app.RecentFile(0), report);
    gSeen.clear();
    frame().runCommand(ID_HELP_VARNOQUISTEHELP);  // no help page in the demo folder
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].title, "Varnoquiste - View Current Parameters");
    EXPECT_EQ(gSeen[0].text, "Sorry, Help is not available.\r\nPlease contact customer support.");
    // Cleared so that the first record below belongs to the About dialog.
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

    ResetTranID dlg(&frame(), "000000041");
    gSeen.clear();
    // Zero, a negative number, a word and an empty text are refused, each with one box, which
    // makes the four records counted below.
    for (const char* bad : {"0", "-5", "abc", ""}) {
        dlg.setNewId(bad);
        EXPECT_FALSE(dlg.TryAccept()) << bad;
    }
    EXPECT_EQ(gSeen.size(), 4u);
    EXPECT_EQ(gSeen[0].text, kBadTranIDMsg);
    // Nine digits, the same length as the current number, are accepted.
    dlg.setNewId("123456789");
    EXPECT_TRUE(dlg.TryAccept());
    EXPECT_EQ(dlg.GetReturnCode(), wxID_OK);

    std::string id = "000000041";
    // The number is typed before the dialog is cancelled, so the empty id below shows that Cancel
    // drops the input as well as the old number.
    app.m_modalHook = [](wxDialog& d) {
        auto* r = dynamic_cast<ResetTranID*>(&d);
        if (r) r->setNewId("500");
        return wxID_CANCEL;
    };
    EXPECT_EQ(app.ShowResetTranID(id), vq::ANSWER_CANCEL);
    EXPECT_EQ(id, "");
    id = "000000041";
    app.m_modalHook = [](wxDialog& d) {
        // The reference cast throws if another dialog turns up, so an unexpected one cannot pass
        // unnoticed.
        dynamic_cast<ResetTranID&>(d).setNewId("500");
        return wxID_OK;
    };
    EXPECT_EQ(app.ShowResetTranID(id), vq::ANSWER_YES);
    EXPECT_EQ(id, "500");
    // Puts the common hook back, because the app object is shared with the tests that follow.
    app.m_modalHook = answer;
    gAnswers.clear();
}

TEST(DesktopProgram, SelectPracticeAndInsuranceSetsTheWorkingFolderUnderTheDataFolder) {
    CVarnoquisteApp& app = wxGetApp();
    // Recognises the selection dialog by its two named text fields; other dialogs go to the common
    // answer function.
    app.m_modalHook = [](wxDialog& d) -> int {
        auto* p = dynamic_cast<wxTextCtrl*>(d.FindWindowByName("practice"));
        auto* i = dynamic_cast<wxTextCtrl*>(d.FindWindowByName("insurance"));
        if (!p || !i) return answer(d);
        EXPECT_EQ(p->GetValue(), "DEMO");  // the current choice is offered
        // Typed in lower case while the dialog offers upper case. ChangeValue sets the text
        // without sending a text event.
        p->ChangeValue("demo");
        i->ChangeValue("demoins");
        return wxID_OK;
    };
    frame().runCommand(ID_FILE_SETWORKINGDIRECTORY);
    app.m_modalHook = answer;
    // VQBASEPATH is empty in the demo: the practice lies under the data
    // folder, as at start-up.
    EXPECT_EQ(std::string(sCurWorkingDirName.c_str()), gDir->file("prog/data/demo/"));
    // The status goes back to the first step, because choosing a working folder starts the work
    // over without a bill.
    EXPECT_EQ(frame().statusMessage(), "Select Billing File");
    EXPECT_FALSE(frame().isCommandEnabled(ID_RUN_PROCESS));  // the billing file was dropped
    EXPECT_EQ(std::string(sSelectedInsurance.c_str()), "demoins");
}

TEST(DesktopProgram, ChangePasswordThroughItsDialog) {
    CVarnoquisteApp& app = wxGetApp();
    gSeen.clear();
    app.m_modalHook = [](wxDialog& d) -> int {
        if (auto* c = dynamic_cast<CChgPassword*>(&d)) {
            // The passwords differ only in case. The comparison is exact, although the logon
            // ignores case, so the first attempt is refused and produces the one box counted
            // below.
            c->setPasswords("Secret1", "secret1");
            if (c->TryAccept()) return wxID_OK;  // refused: not the same
            c->setPasswords("Secret1", "Secret1");
            return c->TryAccept() ? wxID_OK : wxID_CANCEL;
        }
        return answer(d);
    };
    frame().runCommand(ID_FILE_CHGPASSWORD);
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].text, "The passwords you provided are not the same");
    // The empty master hash leaves only the file to accept the password, and the lower-case
    // spelling shows that the stored entry ignores case.
    EXPECT_EQ(checkPassword(CString(gDir->file("prog/data/credentials.ctl").c_str()), "secret1", ""),
              LogonCheck::Accepted);
    // The change replaced the initial entry that start-up had written.
    EXPECT_EQ(checkPassword(CString(gDir->file("prog/data/credentials.ctl").c_str()), "kbw", ""),
              LogonCheck::Incorrect);
    app.m_modalHook = answer;
}

TEST(DesktopProgram, TextWindowIsReadOnlyAndScreenshotShowsTheMainWindow) {
    CMainFrame& f = frame();
    // The cast also checks that the text opened in a child window of the expected type; a null
    // result ends the test before it is used.
    auto* child = dynamic_cast<CChildFrame*>(f.openTextWindow(gDir->file("prog/data/demo/demo837.txt")));
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->isReadOnly());
    // Brings the window to the front and lets it paint before the screen is copied; otherwise the
    // picture could show something else.
    f.Raise();
    pump();
    // The frame as the screen shows it, into a PNG beside the tests' output.
    wxRect r = f.GetScreenRect();
    wxBitmap shot(r.width, r.height);
    {
        // Both device contexts live only in this block. The memory context must release the bitmap
        // before the bitmap is saved and converted.
        wxScreenDC screen;
        wxMemoryDC mem(shot);
        mem.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
    }
    // Without the image handlers wxWidgets cannot write a PNG.
    wxInitAllImageHandlers();
    const std::string png = std::string(VQ_BINARY_DIR) + "/varnoquiste-main.png";
    ASSERT_TRUE(shot.SaveFile(png, wxBITMAP_TYPE_PNG));
    // Not a blank picture: the window has more than one colour.
    wxImage img = shot.ConvertToImage();
    std::set<unsigned> colours;
    // Looks at one pixel in 7 in each direction, about one in 49. The three channels are packed
    // into one number, so pure red becomes 0xFF0000, and at least four different values are
    // required.
    for (int y = 0; y < img.GetHeight(); y += 7)
        for (int x = 0; x < img.GetWidth(); x += 7)
            colours.insert(img.GetRed(x, y) << 16 | img.GetGreen(x, y) << 8 | img.GetBlue(x, y));
    EXPECT_GT(colours.size(), 3u);
    // Close with true does not let the window refuse, and pump lets the deferred destruction
    // happen before the next test.
    child->Close(true);
    pump();
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // A scratch home for the settings store, and an install folder holding a
    // copy of the demo data folder without its configuration database.
    vqtest::TempDir dir;
    gDir = &dir;
    ::setenv("HOME", dir.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    // The tests change a copy, so the demo data under the build folder stays as it is for the next
    // run.
    fs::create_directories(dir.file("prog"));
    fs::copy(std::string(VQ_BINARY_DIR) + "/bench/data", dir.file("prog/data"), fs::copy_options::recursive);
    fs::remove(dir.file("prog/data/VarnoquisteConfig.db"));
    // A claim file left from elsewhere would add a question to the first processing run and upset
    // its count of dialogs.
    fs::remove_all(dir.file("prog/data/demo/output"));
    // Has to be set before InitInstance, which works on the data folder below it.
    sInstallDir = CString(dir.file("prog").c_str());
    // The presence of this file makes start-up announce the additional setup that the first test
    // expects.
    dir.write("prog/data/SegmentIDNew.ctl", "new tables\n");

    // Set by hand before wxEntryStart, so the toolkit uses this object; wxEntryCleanup deletes it.
    wxApp::SetInstance(new CVarnoquisteApp);
    // Fails when no display can be opened; the program then ends with 1 before a test has run.
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    CVarnoquisteApp& app = wxGetApp();
    // Installed before InitInstance, because the logon and the setup boxes already appear during
    // start-up and nobody is there to answer them.
    app.m_modalHook = answer;
    if (!app.InitInstance()) return 1;
    pump();
    int rc = RUN_ALL_TESTS();
    app.ExitInstance();
    // Destroy only marks the window for deletion; the pump after it carries the deletion out
    // before the toolkit is shut down.
    if (app.frame()) app.frame()->Destroy();
    pump();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}

// Registered during static initialisation like the tests above, so it runs although it is defined
// after main.
TEST(DesktopProgram, TransmissionDialogFollowsTheLine) {
    vqtest::Line line;
    // The setting must name the test line before OnConnect opens the device.
    vq::settings::setModemDevice(line.device);
    CTransmitDialog dlg(&frame(), "DEMO", "5551234", "3", "1");
    auto* connect = dynamic_cast<wxButton*>(dlg.FindWindow(1011));
    auto* upload = dynamic_cast<wxButton*>(dlg.FindWindow(3));
    ASSERT_TRUE(connect && upload);
    EXPECT_TRUE(connect->IsEnabled());
    EXPECT_FALSE(upload->IsEnabled());
    // The model is called directly instead of clicking the button, so the test covers the state
    // changes and the buttons' reaction to them.
    dlg.model().OnConnect();
    // ATDT is the Hayes command for tone dialling; the number is the one given to the dialog,
    // ended by a carriage return.
    EXPECT_NE(line.readUntil("ATDT5551234\r", dlg.control()).find("ATDT5551234\r"), std::string::npos);
    line.say("\r\nCONNECT 19200\r\n");
    // Polls at most 100 times with 5 ms between, so a connection that does not come about ends in
    // failed checks rather than an endless wait.
    for (int i = 0; i < 100 && dlg.control().TapiState() != vq::CommControl::kConnected; ++i) {
        dlg.control().poll();
        wxMilliSleep(5);
    }
    // The buttons are checked only after refresh, which brings them into line with the state of
    // the control.
    dlg.refresh();
    EXPECT_FALSE(connect->IsEnabled());
    EXPECT_TRUE(upload->IsEnabled());
    line.say("WELCOME\r\n");
    // The awaited text is not sent by this test, so the call serves as a short wait in which the
    // control can take in the greeting.
    line.readUntil("never", dlg.control(), 100);
    dlg.refresh();
    auto* terminal = dynamic_cast<wxTextCtrl*>(dlg.FindWindow(1008));
    ASSERT_NE(terminal, nullptr);
    EXPECT_NE(terminal->GetValue().Find("WELCOME"), wxNOT_FOUND);
    dlg.model().OnDisconnect();
    dlg.refresh();
    EXPECT_TRUE(connect->IsEnabled());
    // The device setting names a line that ends with this test, so it must not stay in the
    // settings.
    vq::resetSettings();
}
