// The desktop shell as a billing clerk uses it, through its real controls
// under a virtual display: the menus opened and chosen with the mouse, text
// typed into the fields, buttons clicked, entries picked from lists; then
// what landed on disk and what the window showed (dialog texts, status
// bar, screenshots in the build folder).
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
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

#include "app/credentials.h"
#include "app/folders.h"
#include "app/resource_ids.h"
#include "config/cfgparam.h"
#include "gui/varnoquiste_app.h"
#include "gui/main_frame.h"
#include "gui/select_folder_dialog.h"
#include "gui/settings_dialog.h"
#include "editors/settings_form.h"
#include "gui/ui_driver.h"
#include "gui/scratch_install.h"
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
    clickAndWait(d, button);
    return text;
}

// Waits for a native message box (of this title when given) on top.
wxMessageDialog* waitForBox(const wxString& title = "") {
    wxMessageDialog* box = nullptr;
    waitFor([&] {
        const auto& stack = wxGetApp().modalDialogs();
        box = stack.empty() ? nullptr : dynamic_cast<wxMessageDialog*>(stack.back());
        return box && box->GetHandle() && (title.IsEmpty() || box->GetTitle() == title);
    });
    if (box) settle(100);
    return box;
}

// Answers the message box on top with button; answers its text.
std::string answerBox(const wxString& title, const wxString& button) {
    wxMessageDialog* box = waitForBox(title);
    if (!box) {
        ADD_FAILURE() << "no message box \"" << title << "\"";
        return "";
    }
    std::string text = dialogText(box);
    clickAndWait(box, button);
    return text;
}

// Programs that record the file they were started on: the browser and the
// text editor as the shell starts them.
struct Recorder {
    std::string script, log;
    explicit Recorder(const std::string& name) {
        log = gDir->file(name + ".log");
        script = gDir->write(name + ".sh", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log + "'\n");
        ::chmod(script.c_str(), 0755);
        ::unlink(log.c_str());
    }
    // Waits until the program was started on file.
    bool startedOn(const std::string& file) const {
        for (int i = 0; i < 150; ++i) {
            if (vqtest::readFile(log).find(file + "\n") != std::string::npos) return true;
            settle(30);
        }
        return false;
    }
    std::string starts() const { return vqtest::readFile(log); }
};

std::string demoBill() { return gDir->file("prog/data/demo/demo837.txt"); }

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
    // Every entry of the main menu as the toolkit draws it: a plain "&" shows
    // as itself, "E&xit" and the like underline their letter.
    struct Case {
        int command;
        const char* shown;
    };
    const Case cases[] = {
        {32774, "Select Lytec Billing File"}, {32772, "Create New Table from Template"}, {32773, "Copy  Table file"},
        {32771, "Change Insurance Settings "}, {32804, "Convert file configurations"}, {32803, "unused"}, {32799, "unused"},
        {32806, "Change Table File"}, {32814, "Change Pay Table"}, {32793, "Delete Varnoquiste Claim File"},
        {32807, "Change Password"}, {ID_APP_EXIT, "Exit"}, {32776, "Select Practice & Insurance"},
        {32775, "Edit Practice"}, {32810, "Reset Tran ID"}, {32813, "Reset System Defaults"},
        {32812, "Change System Defaults"}, {32815, "Change Practice List"}, {32816, "Launch Setup Again"},
        {32777, "Process"}, {32778, "Invalid Claims"}, {32779, "Valid Claims"}, {32780, "Download Files"},
        {32794, "Sent Claims"}, {ID_VIEW_TOOLBAR, "Toolbar"}, {ID_VIEW_STATUS_BAR, "Status Bar"},
        {32781, "Connect Now"}, {32792, "Package For Send"}, {32797, "ConnectWeb"}, {32791, "Mark As Sent"},
        {32808, "Prepare Remittance for Lytec"}, {32809, "Prepare Remittance that was sent with wrong values"},
        {32811, "Preview Remittance Report"}, {32818, "Convert Remittance to Adjustment for 90849"},
        {32782, "Varnoquiste Help"}, {32783, "View Current Parameters"}, {ID_APP_ABOUT, "About Varnoquiste..."}};
    for (const Case& c : cases) EXPECT_EQ(shownMenuText(f, commandToWxId(c.command)), c.shown) << c.command;
    // The menu opens with the mouse and the entry is there to click.
    menu("Help", "About Varnoquiste...");
    EXPECT_EQ(answer("About Varnoquiste", "OK"), "Varnoquiste Version 1.0.0.13");
}

// Select practice and insurance: both picked from their lists with the
// mouse, the demo practice's Key Insurance.
void selectDemoPracticeAndInsurance() {
    menu("Settings", "Select Practice & Insurance");
    wxDialog* form = waitForDialog("Select Practice and Insurance");
    ASSERT_NE(form, nullptr);
    std::vector<wxChoice*> lists = onMain([&] {
        std::vector<wxChoice*> v;
        for (wxWindow* w : form->GetChildren())
            if (auto* c = dynamic_cast<wxChoice*>(w)) v.push_back(c);
        return v;
    });
    ASSERT_EQ(lists.size(), 2u);
    std::string practiceText = onMain([&] { return lists[0]->GetString(0).ToStdString(); });
    ASSERT_TRUE(pickChoice(lists[0], practiceText));
    std::string insuranceText = onMain([&] {
        for (unsigned i = 0; i < lists[1]->GetCount(); ++i)
            if (lists[1]->GetString(i).Contains("Key Insurance")) return lists[1]->GetString(i).ToStdString();
        return lists[1]->GetCount() ? lists[1]->GetString(0).ToStdString() : std::string();
    });
    ASSERT_TRUE(pickChoice(lists[1], insuranceText));
    EXPECT_TRUE(screenshot(shot("02-select-practice")));
    clickButton(form, "OK");
    ASSERT_TRUE(waitForNoDialog());
    EXPECT_EQ(global(sSelectedPractice), "DEMO");
    EXPECT_EQ(global(sSelectedInsurance), "DEMOINS");
}

// The clerk's road, each step through the window, with a screenshot of each.
TEST(ShellWindow, TheClerksRoad) {
    ASSERT_TRUE(gLoggedOnThroughTheDialog);  // the logon (shell-01-logon.png) was typed and OK clicked
    Recorder browser("browser"), editor("editor");
    onMain([&] {
        EXPLOREPROGRAM = CString(browser.script);
        setTextEditorSetting(editor.script);
    });

    ASSERT_NO_FATAL_FAILURE(selectDemoPracticeAndInsurance());
    EXPECT_EQ(status(), "Select Billing File");

    // Select the billing file in the file dialog.
    menu("File", "Select Lytec Billing File");
    wxDialog* files = waitForDialog("Select Billing File");
    ASSERT_NE(files, nullptr);
    chooseFile(files, demoBill());
    ASSERT_TRUE(waitFor([] { return wxGetApp().frame()->statusMessage() == "Ready for process"; }));
    EXPECT_EQ(onMain([] { return wxGetApp().frame()->GetTitle().ToStdString(); }),
              "Varnoquiste -  *TEST* DEMO FAMILY PRACTICE - " + demoBill());
    EXPECT_TRUE(screenshot(shot("03-billing-file")));

    // Process: Yes at the confirmation, OK at the result.
    menu("Run", "Process");
    wxDialog* confirm = waitForDialog("Varnoquiste - Process Confirmation");
    ASSERT_NE(confirm, nullptr);
    EXPECT_NE(dialogText(confirm).find("Do you want to process transmission number: "), std::string::npos);
    EXPECT_TRUE(screenshot(shot("04-process-confirm")));
    clickButton(confirm, "Yes");
    wxDialog* result = waitForDialog("Varnoquiste - Process Result", 30000);
    ASSERT_NE(result, nullptr);
    EXPECT_NE(dialogText(result).find("Press OK to continue or Cancel to stop."), std::string::npos);
    EXPECT_TRUE(screenshot(shot("05-process-result")));
    clickButton(result, "OK");
    ASSERT_TRUE(waitForNoDialog());
    EXPECT_EQ(status(), "Ready for transmit");
    const std::string claim = global(sCurXmitFilename);
    const std::string id = fs::path(claim).stem().string();
    ASSERT_TRUE(vqtest::exists(claim));
    // The claim file read back by the independent X12 parser.
    const std::string checker = std::string(VQ_SOURCE_DIR) + "/tests/x12check";
    if (vqtest::exists(checker + "/node_modules/node-x12")) {
        EXPECT_EQ(std::system(("node '" + checker + "/check.js' '" + claim + "' >/dev/null").c_str()), 0) << claim;
    }

    // Both reports, each offered by its dialog and opened in the browser.
    menu("View", "Valid Claims");
    wxDialog* valid = waitForDialog("Valid Claims");
    ASSERT_NE(valid, nullptr);
    chooseFile(valid, global(sCurRptFilename));
    EXPECT_TRUE(browser.startedOn(global(sCurRptFilename)));
    EXPECT_TRUE(screenshot(shot("06-valid-claims")));
    menu("View", "Invalid Claims");
    wxDialog* invalid = waitForDialog("Invalid Claims");
    ASSERT_NE(invalid, nullptr);
    chooseFile(invalid, global(sCurErrFilename));
    EXPECT_TRUE(browser.startedOn(global(sCurErrFilename)));
    EXPECT_TRUE(screenshot(shot("07-invalid-claims")));
    EXPECT_NE(vqtest::readFile(global(sCurRptFilename)).find("<"), std::string::npos);

    // Package the claim file into the claims file.
    const std::string output = global(sCurOutputDirName);
    const std::string claimText = vqtest::readFile(claim);
    menu("Send/Receive", "Package For Send");
    wxDialog* pack = waitForDialog("Varnoquiste - Select Claim File To Package For Send");
    ASSERT_NE(pack, nullptr);
    EXPECT_TRUE(screenshot(shot("08-package")));
    chooseFile(pack, claim);
    ASSERT_TRUE(waitForNoDialog());
    const std::string cumulative = output + "CLAIMS_123456789012345.TXT";
    EXPECT_EQ(vqtest::readFile(cumulative), claimText);
    EXPECT_FALSE(vqtest::exists(claim));
    std::regex sentName(id + "\\.[0-9]{14}\\.clm\\.sent");
    bool packaged = false;
    for (const auto& e : fs::directory_iterator(output)) packaged |= std::regex_match(e.path().filename().string(), sentName);
    EXPECT_TRUE(packaged);

    // Mark the claims file as sent.
    menu("Send/Receive", "Mark As Sent");
    wxMessageDialog* mark = waitForBox("Varnoquiste - Mark Claims File As Sent");
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(dialogText(mark), "Was Claims File: CLAIMS_123456789012345.TXT Sent?");
    EXPECT_TRUE(screenshot(shot("09-mark-as-sent")));
    clickButton(mark, "Yes");
    ASSERT_TRUE(waitForNoDialog());
    EXPECT_FALSE(vqtest::exists(cumulative));

    // Process again: the transmission was sent, and the question says so.
    menu("Run", "Process");
    answer("Varnoquiste - Process Confirmation", "Yes");
    wxMessageDialog* sent = waitForBox("Varnoquiste - Process Billing File");
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(dialogText(sent), "This transmission number has already been sent.\r\nDo you want to reprocess this file?");
    EXPECT_TRUE(screenshot(shot("10-already-sent")));
    clickButton(sent, "No");
    ASSERT_TRUE(waitForNoDialog());
    EXPECT_FALSE(vqtest::exists(claim));  // nothing was written again

    // Remittance to ERA files: the dialog lists the remittance file.
    const std::string download = global(sCurDownloadDirName);
    fs::create_directories(download);
    const std::string remit = download + "pay.835";
    fs::copy_file(std::string(VQ_SAMPLES_DIR) + "/X221A1/era-sample.edi", remit, fs::copy_options::overwrite_existing);
    menu("Remit", "Prepare Remittance for Lytec");
    wxDialog* remitDlg = waitForDialog("Varnoquiste");
    ASSERT_NE(remitDlg, nullptr);
    EXPECT_TRUE(fileDialogLists(remitDlg, "pay.835"));
    chooseFile(remitDlg, remit);
    EXPECT_EQ(answer("Varnoquiste - Process Result", "OK"), "Are you sure you want to process this ERA Remittance File?");
    wxDialog* made = waitForDialog("Varnoquiste - Process Result", 30000);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(dialogText(made), "New ERA Remittance File Created");
    EXPECT_TRUE(screenshot(shot("11-remittance")));
    clickButton(made, "OK");
    ASSERT_TRUE(waitForNoDialog());
    EXPECT_EQ(status(), "Finished Processing Remit");
    EXPECT_TRUE(vqtest::exists(remit + ".proc"));

    // Preview a download: converted and opened in the browser.
    const std::string downloaded = download + "response.835";
    fs::copy_file(std::string(VQ_SAMPLES_DIR) + "/X221A1/era-sample.edi", downloaded, fs::copy_options::overwrite_existing);
    menu("View", "Download Files");
    wxDialog* dl = waitForDialog("Varnoquiste");
    ASSERT_NE(dl, nullptr);
    EXPECT_TRUE(fileDialogLists(dl, "response.835"));
    chooseFile(dl, downloaded);
    EXPECT_TRUE(browser.startedOn(downloaded + ".down.html"));
    EXPECT_TRUE(vqtest::exists(downloaded + ".down.html"));
    EXPECT_TRUE(screenshot(shot("12-download")));

    // Reset the transmission id: a text that is not a number is refused with
    // its message, then 500 is typed, confirmed and written.
    menu("Settings", "Reset Tran ID");
    wxDialog* reset = waitForDialog("Reset Last Transmission ID");
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(onMain([&] { return static_cast<wxTextCtrl*>(reset->FindWindow(1100))->GetValue().ToStdString(); }),
              vqtest::readFile(gDir->file("prog/data/LastTransmissionIDUsed.bin")).substr(0, 9));
    typeInto(reset->FindWindow(1101), "12abc");
    clickButton(reset, "OK");
    EXPECT_EQ(answerBox("Reset Last Transmission ID", "OK"),
              "The new Last Transmission ID must be a number of at most nine digits. \n Please try again.");
    typeInto(reset->FindWindow(1101), "500");
    EXPECT_TRUE(screenshot(shot("13-reset-tran-id")));
    clickButton(reset, "OK");
    EXPECT_EQ(answer("Varnoquiste - Process Result", "OK"), "Are you sure you want to reset \nthe Last Transmission ID to 500?");
    ASSERT_TRUE(waitForNoDialog());
    EXPECT_EQ(vqtest::readFile(gDir->file("prog/data/LastTransmissionIDUsed.bin")).substr(0, 9), "000000500");
}

// Download Files and both Prepare Remittance dialogs list the files of the
// download folder under their "All Files" filter.
TEST(ShellWindow, FileDialogsListTheFilesTheirFilterNames) {
    const std::string download = global(sCurDownloadDirName);
    fs::create_directories(download);
    { std::ofstream(download + "pay.835") << "x"; }
    { std::ofstream(download + "REPORT.TXT") << "x"; }
    for (const char* item : {"Prepare Remittance for Lytec", "Prepare Remittance that was sent with wrong values"}) {
        SCOPED_TRACE(item);
        menu("Remit", item);
        wxDialog* d = waitForDialog("Varnoquiste");
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(fileDialogLists(d, "pay.835"));
        EXPECT_TRUE(fileDialogLists(d, "REPORT.TXT"));
        clickButton(d, "Cancel");
        ASSERT_TRUE(waitForNoDialog());
    }
    menu("View", "Download Files");
    wxDialog* d = waitForDialog("Varnoquiste");
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(fileDialogLists(d, "pay.835"));
    EXPECT_TRUE(screenshot(shot("download-dialog")));
    clickButton(d, "Cancel");
    ASSERT_TRUE(waitForNoDialog());
    // The preview's first filter lists remittance files only.
    menu("Remit", "Preview Remittance Report");
    d = waitForDialog("Varnoquiste");
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(fileDialogLists(d, "pay.835"));
    EXPECT_TRUE(fileDialogLists(d, "pay.era"));
    clickButton(d, "Cancel");
    ASSERT_TRUE(waitForNoDialog());
}

// The file dialogs of Sent Claims and of the table-file commands start in
// their folder, made when missing (the output folder with the insurance
// folder above it, when there is one), as the other commands make theirs.
TEST(ShellWindow, FileDialogsMakeTheirMissingFolders) {
    ASSERT_NO_FATAL_FAILURE(selectDemoPracticeAndInsurance());
    const std::string insurance = global(sCurInsurDirName), output = global(sCurOutputDirName),
                      config = global(sCurConfigDirName);
    // Without INSDIR the output folder lies in the practice's folder.
    ASSERT_EQ(output, (insurance.empty() ? global(sCurWorkingDirName) : insurance) + "output/");
    struct Case {
        const char* menu;
        const char* item;
        const char* title;
        std::string aside;   // the folder moved away first
        std::string folder;  // the folder the dialog must find
    };
    const Case cases[] = {
        {"View", "Sent Claims", "Varnoquiste - Claim Files Sent", insurance.empty() ? output : insurance, output},
        {"File", "Change Insurance or Table/unused#2", "Varnoquiste", config, config},
        {"File", "Change Insurance or Table/Change Table File", "Change Table File", config, config},
        {"File", "Change Insurance or Table/Change Pay Table", "Change Pay Table", config, config},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.item);
        const std::string kept = k.aside.substr(0, k.aside.size() - 1) + ".kept";
        std::error_code ec;
        fs::remove_all(kept, ec);
        const bool moved = fs::exists(k.aside);
        if (moved) fs::rename(k.aside, kept, ec);
        ASSERT_FALSE(ec) << ec.message();
        ASSERT_FALSE(fs::exists(k.folder));
        menu(k.menu, k.item);
        wxDialog* d = waitForDialog(k.title);
        EXPECT_NE(d, nullptr);
        EXPECT_TRUE(fs::is_directory(k.folder));
        if (d) {
            EXPECT_EQ(onMain([&] {
                          auto* fd = dynamic_cast<wxFileDialog*>(d);
                          return fd ? fs::path(fd->GetDirectory().ToStdString() + "/").lexically_normal().string()
                                    : std::string("(not a file dialog)");
                      }),
                      k.folder);
            clickButton(d, "Cancel");
        }
        EXPECT_TRUE(waitForNoDialog());
        if (moved) {
            fs::remove_all(k.aside, ec);
            fs::rename(kept, k.aside, ec);
            ASSERT_FALSE(ec) << ec.message();
        }
    }
}

// Mark As Sent through its menu with a SUBMITTER_NAME that names a folder:
// refused as Package For Send refuses it; the file outside the output folder
// is neither asked about nor moved.
TEST(ShellWindow, MarkAsSentRefusesAClaimsFileOutsideTheOutputFolder) {
    ASSERT_NO_FATAL_FAILURE(selectDemoPracticeAndInsurance());
    const std::string output = global(sCurOutputDirName);
    fs::create_directories(output);
    const std::string outside = fs::path(output + "../ESCAPED.TXT").lexically_normal().string();
    { std::ofstream(outside) << "not a claims file"; }
    // The configuration as a site might have typed it.
    ConfigParam::CCfgParam saved;
    onMain([&] {
        saved = CConfigParam;
        std::vector<ConfigParam::CfgRecord> recs;
        for (const auto& r : CConfigParam.records())
            if (r.tag != "CLAIMSFILENAME" && r.tag != "SUBMITTER_NAME") recs.push_back(r);
        recs.push_back({"CLAIMSFILENAME", "<SUBMITTERNAME>.TXT", "c"});
        recs.push_back({"SUBMITTER_NAME", "../ESCAPED", "c"});
        CConfigParam.load(CConfigParam.getCurrentLevel(), CConfigParam.getCurrentPractice(),
                          CConfigParam.getCurrentInsurance(), recs);
    });
    menu("Send/Receive", "Mark As Sent");
    wxMessageDialog* box = waitForBox("Varnoquiste - Mark Claims File As Sent");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(dialogText(box), "Error - The value of SUBMITTER_NAME (../ESCAPED) cannot be part of the Claims File Name.");
    EXPECT_TRUE(screenshot(shot("mark-as-sent-refused")));
    clickButton(box, onMain([&] { return box->HasFlag(wxYES_NO); }) ? "No" : "OK");
    EXPECT_TRUE(waitForNoDialog());
    EXPECT_EQ(vqtest::readFile(outside), "not a claims file");
    for (const auto& e : fs::directory_iterator(output))
        EXPECT_EQ(e.path().filename().string().find("ESCAPED"), std::string::npos) << e.path();
    onMain([&] { CConfigParam = saved; });
    fs::remove(outside);
}

// A text editor or browser that cannot be started is named in a message.
TEST(ShellWindow, AProgramThatCannotStartIsNamed) {
    onMain([] { setTextEditorSetting("/nonexistent/vq-editor"); });
    menu("Settings", "Change Practice List");
    EXPECT_EQ(answerBox("Varnoquiste", "OK"),
              "Cannot start /nonexistent/vq-editor for " + global(sDfltPracticeTbl) + ".");
    const std::string browser = onMain([] {
        std::string old = EXPLOREPROGRAM.str();
        EXPLOREPROGRAM = "no-such-browser-vq ";
        return old;
    });
    menu("Send/Receive", "ConnectWeb");
    std::string text = answerBox("Varnoquiste", "OK");
    EXPECT_EQ(text.rfind("Cannot start no-such-browser-vq for ", 0), 0u) << text;
    onMain([&] {
        EXPLOREPROGRAM = CString(browser);
        setTextEditorSetting("");
    });
    ASSERT_TRUE(waitForNoDialog());
}

// A downloaded file that cannot be converted opens in the text editor and
// stays out of the recent-file list.
TEST(ShellWindow, AnUnconvertedDownloadOpensAsADownload) {
    Recorder editor("editor-download");
    onMain([&] { setTextEditorSetting(editor.script); });
    const std::string download = global(sCurDownloadDirName);
    fs::create_directories(download);
    const std::string junk = download + "notes.txt";
    { std::ofstream(junk) << "not an interchange\n"; }
    const std::size_t recentBefore = onMain([] { return wxGetApp().recentFiles()->GetCount(); });
    menu("View", "Download Files");
    wxDialog* d = waitForDialog("Varnoquiste");
    ASSERT_NE(d, nullptr);
    chooseFile(d, junk);
    EXPECT_TRUE(editor.startedOn(junk)) << editor.starts();
    EXPECT_EQ(onMain([] { return wxGetApp().recentFiles()->GetCount(); }), recentBefore);
    EXPECT_NE(onMain([] { return wxGetApp().RecentFile(0); }), junk);
    onMain([] { setTextEditorSetting(""); });
}

// "Change Insurance Settings " while the form is open: the message, and the
// configuration is reloaded all the same.
TEST(ShellWindow, ChangeInsuranceSettingsWhileOpenStillReloads) {
    onMain([] {
        Maintenance::bMaintOpen = true;
        wxGetApp().frame()->SetTitle("stale");
    });
    menu("File", "Change Insurance or Table/Change Insurance Settings ");
    EXPECT_EQ(answerBox("Maintenance Screen Message", "OK"), "Maintenance Screen is already open");
    ASSERT_TRUE(waitForNoDialog());
    EXPECT_EQ(onMain([] { return wxGetApp().frame()->GetTitle().ToStdString(); }).rfind("Varnoquiste - ", 0), 0u);
    onMain([] { Maintenance::bMaintOpen = false; });
}

// A new password longer than the logon reads, or a confirmation that
// differs, is refused in the dialog; the same password twice is written.
TEST(ShellWindow, ChangePasswordRefusesWhatTheLogonCannotReadThenWrites) {
    const std::string credentials = gDir->file("prog/data/credentials.ctl");
    const std::string before = vqtest::readFile(credentials);
    menu("File", "Change Password");
    wxDialog* d = waitForDialog("Change Password");
    ASSERT_NE(d, nullptr);
    const std::string longPw(51, 'p');
    typeInto(d->FindWindow(1096), longPw);
    typeInto(d->FindWindow(1099), longPw);
    clickButton(d, "OK");
    EXPECT_EQ(answerBox("Varnoquiste", "OK"), "A password cannot be longer than 50 characters\nPlease provide another password");
    // Still open; nothing written.
    EXPECT_EQ(waitForDialog("Change Password"), d);
    EXPECT_EQ(vqtest::readFile(credentials), before);
    // Confirmation typed differently: refused too.
    typeInto(d->FindWindow(1096), "Secret1");
    typeInto(d->FindWindow(1099), "secret1");
    clickButton(d, "OK");
    EXPECT_EQ(answerBox("Varnoquiste", "OK"), "The passwords you provided are not the same");
    EXPECT_EQ(vqtest::readFile(credentials), before);
    // The same twice: written, and only it (and the master password) logs on.
    typeInto(d->FindWindow(1099), "Secret1");
    clickButton(d, "OK");
    ASSERT_TRUE(waitForNoDialog());
    EXPECT_EQ(checkPassword(CString(credentials), "secret1", ""), LogonCheck::Accepted);
    EXPECT_EQ(checkPassword(CString(credentials), "kbw", ""), LogonCheck::Incorrect);
    EXPECT_EQ(checkPassword(CString(credentials), "qzmvt", onMain([] { return getMasterPasswordSetting(); })),
              LogonCheck::Accepted);
}

// The new-id box takes nine characters; zero is refused with its message;
// Cancel leaves the tracker as it was.
TEST(ShellWindow, ResetTranIDRefusesWhatIsNotAnId) {
    const std::string tracker = gDir->file("prog/data/LastTransmissionIDUsed.bin");
    const std::string before = vqtest::readFile(tracker);
    menu("Settings", "Reset Tran ID");
    wxDialog* d = waitForDialog("Reset Last Transmission ID");
    ASSERT_NE(d, nullptr);
    typeInto(d->FindWindow(1101), "1234567890");
    EXPECT_EQ(onMain([&] { return static_cast<wxTextCtrl*>(d->FindWindow(1101))->GetValue().ToStdString(); }), "123456789");
    typeInto(d->FindWindow(1101), "0");
    clickButton(d, "OK");
    EXPECT_EQ(answerBox("Reset Last Transmission ID", "OK"),
              "The new Last Transmission ID must be greater than zero. \n Please try again.");
    clickButton(d, "Cancel");
    ASSERT_TRUE(waitForNoDialog());
    EXPECT_EQ(vqtest::readFile(tracker), before);
}

// The dialogs that ask for a typed answer open with the keyboard in their
// box, its text selected: typed at once, with nothing clicked, and Enter,
// the answer takes effect.
TEST(ShellWindow, DialogsOpenWithTheKeyboardInTheirBox) {
    // The new-name dialog offers the template's name: the typed name
    // replaces it.
    const std::string made = global(sCurConfigDirName) + "typedatonce.cfg";
    ::unlink(made.c_str());
    menu("File", "Create New Table from Template");
    wxDialog* files = waitForDialog("Varnoquiste - New/Copy Parameter File");
    ASSERT_NE(files, nullptr);
    chooseFile(files, gDir->file("prog/data/demo.cfg"));
    wxDialog* name = waitForDialog("New Parameter File Name");
    ASSERT_NE(name, nullptr);
    typeText("typedatonce");
    pressKey("Return");
    wxDialog* params = waitForDialog("Configuration Parameter File - " + made);
    ASSERT_NE(params, nullptr) << "no parameter dialog for the typed name";
    clickButton(params, "Cancel");
    ASSERT_TRUE(waitForNoDialog());
    EXPECT_TRUE(vqtest::exists(made));
    ::unlink(made.c_str());

    // Reset Tran ID: the new id typed at once.
    const std::string tracker = gDir->file("prog/data/LastTransmissionIDUsed.bin");
    const std::string before = vqtest::readFile(tracker);
    menu("Settings", "Reset Tran ID");
    ASSERT_NE(waitForDialog("Reset Last Transmission ID"), nullptr);
    typeText("77");
    pressKey("Return");
    EXPECT_EQ(answer("Varnoquiste - Process Result", "OK"), "Are you sure you want to reset \nthe Last Transmission ID to 77?");
    ASSERT_TRUE(waitForNoDialog());
    EXPECT_EQ(vqtest::readFile(tracker).substr(0, 9), "000000077");
    gDir->write("prog/data/LastTransmissionIDUsed.bin", before);

    // Change Password: the new password is typed into its box.
    menu("File", "Change Password");
    wxDialog* pw = waitForDialog("Change Password");
    ASSERT_NE(pw, nullptr);
    typeText("abc");
    EXPECT_EQ(onMain([&] { return static_cast<wxTextCtrl*>(pw->FindWindow(1096))->GetValue().ToStdString(); }), "abc");
    clickButton(pw, "Cancel");
    ASSERT_TRUE(waitForNoDialog());
}

// Recent-file entries show at most 32 characters of their names and open
// their file when chosen.
TEST(ShellWindow, RecentFileEntriesAreShortenedAndOpen) {
    // The file dialog makes the file's folder current, so the entry shows
    // its name alone: a name longer than the display length.
    const std::string name = "demo837-copied-for-the-recent-file-list.txt";
    const std::string longName = gDir->file("prog/data/demo/") + name;
    fs::copy_file(demoBill(), longName, fs::copy_options::overwrite_existing);
    menu("File", "Select Lytec Billing File");
    wxDialog* d = waitForDialog("Select Billing File");
    ASSERT_NE(d, nullptr);
    chooseFile(d, longName);
    ASSERT_TRUE(waitFor([&] { return wxGetApp().RecentFile(0) == longName; }));
    const std::string shown = shownMenuText(frame(), commandToWxId(ID_FILE_MRU_FILE1));
    EXPECT_EQ(shown, "0 " + name.substr(0, 32));
    EXPECT_TRUE(screenshot(shot("recent-files")));
    // Chosen from the menu, the entry selects its billing file again.
    onMain([] { wxGetApp().frame()->SetStatusMessage("x"); });
    menu("File", "0 " + name.substr(0, 32));
    EXPECT_TRUE(waitFor([] { return wxGetApp().frame()->statusMessage() == "Ready for process"; }));
    EXPECT_EQ(global(sCurBillFilename), longName);
}

// The status bar shows the caps-lock indicator while the key is on.
TEST(ShellWindow, StatusBarShowsTheLockKeys) {
    auto pane = [](int n) {
        return onMain([n] { return wxGetApp().frame()->GetStatusBar()->GetStatusText(n).ToStdString(); });
    };
    ASSERT_EQ(onMain([] { return wxGetApp().frame()->GetStatusBar()->GetFieldsCount(); }), 4);
    const bool wasOn = pane(1) == "CAP";
    pressKey("Caps_Lock");
    EXPECT_TRUE(waitFor([&] { return (wxGetApp().frame()->GetStatusBar()->GetStatusText(1) == "CAP") != wasOn; }, 3000));
    EXPECT_TRUE(screenshot(shot("caps-lock")));
    pressKey("Caps_Lock");
    EXPECT_TRUE(waitFor([&] { return (wxGetApp().frame()->GetStatusBar()->GetStatusText(1) == "CAP") == wasOn; }, 3000));
}

// The folder picker: a malformed name is refused with "Invalid Folder"; a
// missing folder is created when the user says Yes and comes back with one
// "/" at its end.
TEST(ShellWindow, FolderPickerChecksWhatIsTyped) {
    const std::string base = gDir->file("pick");
    fs::create_directories(base);
    CSelectFolderDialog* dlg = nullptr;
    std::string chosen;
    int code = 0;
    onMainAsync([&] {
        CSelectFolderDialog d(false, wxString(base), "", wxGetApp().frame());
        dlg = &d;
        code = wxGetApp().RunModal(d);
        chosen = d.GetSelectedPath().ToStdString();
        dlg = nullptr;
    });
    wxDialog* d = waitForDialog("Select folder");
    ASSERT_NE(d, nullptr);
    auto* name = onMain([&] { return static_cast<CSelectFolderDialog*>(d)->folderName(); });
    typeInto(name, base + "//x");
    clickButton(d, "Select");
    EXPECT_EQ(answerBox("Select folder", "OK"), "Invalid Folder");
    EXPECT_EQ(waitForDialog("Select folder"), d);
    typeInto(name, base + "/made");
    clickButton(d, "Select");
    EXPECT_EQ(answerBox("Select folder", "Yes"), base + "/made\n\nThis path does not exist. Do you want to create it?");
    ASSERT_TRUE(waitForNoDialog());
    EXPECT_EQ(onMain([&] { return code; }), wxID_OK);
    EXPECT_EQ(onMain([&] { return chosen; }), base + "/made/");
    EXPECT_TRUE(fs::is_directory(base + "/made"));
}

// A test that failed with a dialog open leaves none behind for the next:
// Escape (the user's way out) until the window is back to its menus.
class CloseLeftoverDialogs : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        for (int i = 0; i < 6 && !waitForNoDialog(300); ++i) {
            if (wxDialog* d = waitForDialog("", 300)) mouseMove(onMain([d] {
                wxRect r = d->GetScreenRect();
                return wxPoint(r.x + r.width / 2, r.y + 8);
            }));
            pressKey("Escape");
        }
    }
};

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new CloseLeftoverDialogs);
    static vqtest::TempDir dir;
    gDir = &dir;
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    vqtest::makeScratchInstall(dir);
    // The claims file that packaging gathers the claim files into.
    { std::ofstream(dir.file("prog/data/demo.cfg"), std::ios::app) << "CLAIMSFILENAME: claims_<SUBMITTERID>.txt\n"; }
    return runWithApp(argc, argv, new CVarnoquisteApp, [] {
        logOn();
        if (!gLoggedOnThroughTheDialog) std::_Exit(2);
    }, [] {
        std::error_code ec;
        fs::remove_all(gDir->path(), ec);
    });
}
