// The desktop program's application object: start-up and shut-down, and the
// services the workflow functions ask of the user interface, built on wx.
// Every modal dialog and message box goes through RunModal, so tests can
// answer them without a user.
#pragma once

#include <wx/app.h>
#include <wx/filehistory.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/app_services.h"

class CMainFrame;
class wxDialog;

class CVarnoquisteApp : public wxApp, public vq::AppServices {
public:
    bool OnInit() override;
    int OnExit() override;
    int OnRun() override;

    // Start-up after the toolkit is up (what OnInit does); false ends the
    // program. Tests call it directly.
    bool InitInstance();
    // Saves the recent-file list and writes the exit banner.
    void ExitInstance();

    // AppServices.
    void SetTitle(const std::string& title) override;
    void SetStatusMessage(const std::string& text) override;
    void SetMenuItem(int item, int choice) override;
    int ShowMessageBox(const std::string& text, const std::string& title, int type) override;
    int ShowConfirmationDialog(const std::string& text) override;
    int ShowProcessDialog(const std::string& text) override;
    void ShowNewWindow(const std::string& file, bool readOnly) override;
    void ShowHelpFile(const std::string& text) override;
    void ShowHelpWindow(const std::string& file) override;
    void ShowNewHTML(const std::string& file) override;
    void ShowNewNodepad(const std::string& file) override;
    void ShowNewDownload(const std::string& file, bool flag) override;
    std::string ChooseFile(const std::string& title, const std::string& folder, const std::string& name,
                           const std::string& filter) override;
    std::string RecentFile(int index) override;
    void RemoveRecentFile(int index) override;
    // The logon: 6 on OK (an accepted password), else 2.
    int ShowLogonDialog(const std::string& text);
    // 6 with the new id in id on OK, else 2 with id emptied.
    int ShowResetTranID(std::string& id) override;
    int ShowTransmitDialog(const std::string& name, const std::string& phone, const std::string& retries,
                           const std::string& delay) override;

    // Shows a dialog modally and answers its end code; tests replace it.
    int RunModal(wxDialog& dialog);
    std::function<int(wxDialog&)> m_modalHook;
    // The dialogs RunModal is showing now, the last on top.
    const std::vector<wxDialog*>& modalDialogs() const { return m_modal; }
    // How many dialogs RunModal has shown so far (tells a new dialog from
    // one at the same address).
    std::size_t modalCount() const { return m_modalCount; }
    // Starts a program with one argument, never through a shell; tests
    // replace it to see what would be started.
    std::function<void(const std::string& program, const std::string& arg)> m_launchHook;
    // Answers the open-file dialogs (title, folder, offered name) in tests.
    std::function<std::string(const std::string&, const std::string&, const std::string&)> m_fileHook;

    CMainFrame* frame() const { return m_frame; }
    wxFileHistory* recentFiles() const { return m_recent.get(); }
    void addRecentFile(const std::string& file);

    // Runs the setup tool in tests instead of starting it.
    std::function<void(const std::string& tool, const std::string& arg)> m_setupHook;

private:
    // "SegmentIDNew.ctl" of the data folder, not empty, announces a setup to
    // run before the main window.
    void runSetupWhenAnnounced();
    void launch(const std::string& program, const std::string& arg);
    void loadRecentFiles();
    void saveRecentFiles();

    CMainFrame* m_frame = nullptr;
    std::vector<wxDialog*> m_modal;
    std::size_t m_modalCount = 0;
    std::unique_ptr<wxFileHistory> m_recent;  // the own list of 16, null until the end of start-up
    bool m_started = false;
    int m_switchExitCode = -1;  // set when RegServer or UnregServer ran
};

wxDECLARE_APP(CVarnoquisteApp);

// The text-editor setting: the program that opens text files ("" or unset:
// the desktop's opener).
std::string getTextEditorSetting();
void setTextEditorSetting(const std::string& program);
// The master password ("" for none) and the password a new credentials file
// holds, as their stored forms (Argon2id); the delivered values when not
// set. The setters take a password (stored hashed) or a stored form.
std::string getMasterPasswordSetting();
void setMasterPasswordSetting(const std::string& pw);
std::string getInitialPasswordSetting();
void setInitialPasswordSetting(const std::string& pw);
