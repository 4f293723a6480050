#include "gui/varnoquiste_app.h"

#include "gui/transmit_dialog.h"

#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "app/credentials.h"
#include "app/desktop_entry.h"
#include "app/folders.h"
#include "gui/logon_dialog.h"
#include "gui/process_confirmation_dialog.h"
#include "gui/process_result_dialog.h"
#include "gui/reset_tran_id_dialog.h"
#include "gui/view_parameters_dialog.h"
#include "gui/main_frame.h"
#include "app/selection.h"
#include "app/shell_cmds.h"
#include "platform/paths.h"
#include "tables/ctlfile.h"
#include "tables/globals.h"

namespace {

// The program's settings-store name (its key under ~/.config).
const char* kConfigKey = "QuenrikVarnoquiste";
const char* kRecentSection = "/Recent File List";
constexpr int kRecentCount = 16;
const char* kTextEditorKey = "/Settings/TextEditor";
const char* kMasterPasswordKey = "/Settings/MasterPassword";
const char* kInitialPasswordKey = "/Settings/InitialPassword";


int answerOf(int wxId) {
    switch (wxId) {
        case wxID_OK: return vq::ANSWER_OK;
        case wxID_YES: return vq::ANSWER_YES;
        case wxID_NO: return vq::ANSWER_NO;
        default: return vq::ANSWER_CANCEL;
    }
}

// "Text(*.x) |*.x|All(*.*) |*.* ||" as a wx wildcard of exact patterns: a
// blank left at a pattern's end would match no file.
wxString wxFilter(const std::string& mfc) {
    std::string out;
    for (const FileFilter& f : splitFileFilter(mfc)) out += (out.empty() ? "" : "|") + f.description + "|" + f.patterns;
    return toWx(out);
}

// True when program names a file that can be run: as given when it holds a
// folder, else found on the search path.
bool canRun(const std::string& program) {
    if (program.empty()) return false;
    if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    for (;;) {
        std::size_t colon = dirs.find(':', start);
        std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (dir.empty()) dir = ".";
        if (::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        if (colon == std::string::npos) return false;
        start = colon + 1;
    }
}

std::string trimmedProgram(std::string p) {
    while (!p.empty() && (p.back() == ' ' || p.back() == '\t')) p.pop_back();
    std::size_t b = p.find_first_not_of(" \t");
    return b == std::string::npos ? "" : p.substr(b);
}

void procClosePgm() { outputSystemError("----- VARNOQUISTE PROGRAM EXIT -----"); }

}  // namespace

std::string getTextEditorSetting() { return fromWx(wxConfigBase::Get()->Read(kTextEditorKey, "")); }
void setTextEditorSetting(const std::string& program) { wxConfigBase::Get()->Write(kTextEditorKey, toWx(program)); }
// The settings hold the passwords' stored forms only; an empty master
// setting means no master password.
std::string getMasterPasswordSetting() {
    return fromWx(wxConfigBase::Get()->Read(kMasterPasswordKey, kDfltMasterPasswordHash));
}
void setMasterPasswordSetting(const std::string& pw) {
    wxConfigBase::Get()->Write(kMasterPasswordKey, toWx(pw.empty() || isStoredForm(pw) ? pw : hashPassword(pw)));
}
std::string getInitialPasswordSetting() {
    return fromWx(wxConfigBase::Get()->Read(kInitialPasswordKey, kDfltInitialPasswordHash));
}
void setInitialPasswordSetting(const std::string& pw) {
    wxConfigBase::Get()->Write(kInitialPasswordKey, toWx(isStoredForm(pw) ? pw : hashPassword(pw)));
}

bool CVarnoquisteApp::OnInit() {
    // The command line as one text, for the switches and the folder check.
    std::string cmd;
    for (int i = 1; i < argc; ++i) cmd += (i > 1 ? " " : "") + fromWx(argv[i]);
    if (int sw = regServerSwitch(CString(cmd))) {
        std::string why;
        bool ok = sw == REG_SERVER ? installDesktopEntry(fromWx(wxStandardPaths::Get().GetExecutablePath()), &why)
                                   : removeDesktopEntry(&why);
        if (!ok) std::fprintf(stderr, "varnoquiste: %s\n", why.c_str());
        // No window and no main loop; the exit code tells the outcome.
        m_switchExitCode = ok ? 0 : 1;
        return true;
    }
    if (!InitInstance()) return false;
    // A command line naming a folder makes it current; nothing else follows.
    if (!cmd.empty()) changeCurrentDir(CString(cmd));
    return true;
}

int CVarnoquisteApp::OnRun() { return m_switchExitCode >= 0 ? m_switchExitCode : wxApp::OnRun(); }

bool CVarnoquisteApp::InitInstance() {
    // A write beyond a file-size limit is an error the command reports, not
    // the end of the program.
    std::signal(SIGXFSZ, SIG_IGN);
    SetAppName(kConfigKey);
    SetVendorName(kConfigKey);
    wxConfigBase::Set(new wxConfig(kConfigKey));
    // Cancel at the logon ends the program before any window is shown.
    if (ShowLogonDialog("") != vq::ANSWER_YES) return false;
    runSetupWhenAnnounced();
    m_frame = new CMainFrame();
    SetTopWindow(m_frame);
    m_frame->Show();
    StartInitial(this, "");
    m_recent = std::make_unique<wxFileHistory>(kRecentCount);
    loadRecentFiles();
    m_frame->updateRecentMenu();
    m_started = true;
    return true;
}

void CVarnoquisteApp::ExitInstance() {
    if (!m_started) return;
    m_started = false;
    saveRecentFiles();
    procClosePgm();
}

int CVarnoquisteApp::OnExit() {
    ExitInstance();
    delete wxConfigBase::Set(nullptr);
    return wxApp::OnExit();
}

void CVarnoquisteApp::loadRecentFiles() {
    wxConfigBase* cfg = wxConfigBase::Get();
    // Oldest first, so the first entry ends at the head.
    for (int i = kRecentCount; i >= 1; --i) {
        wxString f;
        if (cfg->Read(wxString::Format("%s/File%d", kRecentSection, i), &f) && !f.IsEmpty()) m_recent->AddFileToHistory(f);
    }
}

void CVarnoquisteApp::saveRecentFiles() {
    if (!m_recent) return;
    wxConfigBase* cfg = wxConfigBase::Get();
    cfg->DeleteGroup(kRecentSection);
    for (std::size_t i = 0; i < m_recent->GetCount(); ++i)
        cfg->Write(wxString::Format("%s/File%d", kRecentSection, static_cast<int>(i + 1)), m_recent->GetHistoryFile(i));
    cfg->Flush();
}

void CVarnoquisteApp::addRecentFile(const std::string& file) {
    if (!m_recent) return;
    m_recent->AddFileToHistory(toWx(file));
    if (m_frame) m_frame->updateRecentMenu();
}

std::string CVarnoquisteApp::RecentFile(int index) {
    if (!m_recent || index < 0 || static_cast<std::size_t>(index) >= m_recent->GetCount()) return "";
    return fromWx(m_recent->GetHistoryFile(index));
}

void CVarnoquisteApp::RemoveRecentFile(int index) {
    if (!m_recent || index < 0 || static_cast<std::size_t>(index) >= m_recent->GetCount()) return;
    m_recent->RemoveFileFromHistory(index);
    if (m_frame) m_frame->updateRecentMenu();
}

int CVarnoquisteApp::RunModal(wxDialog& dialog) {
    m_modal.push_back(&dialog);
    ++m_modalCount;
    struct Pop {
        std::vector<wxDialog*>& v;
        ~Pop() { v.pop_back(); }
    } pop{m_modal};
    return m_modalHook ? m_modalHook(dialog) : dialog.ShowModal();
}

void CVarnoquisteApp::SetTitle(const std::string& title) {
    if (m_frame) m_frame->SetTitle(toWx(title));
}

void CVarnoquisteApp::SetStatusMessage(const std::string& text) {
    if (m_frame) m_frame->SetStatusMessage(toWx(text));
}

void CVarnoquisteApp::SetMenuItem(int item, int choice) {
    if (m_frame) m_frame->SetMenuItem(item, choice);
}

int CVarnoquisteApp::ShowMessageBox(const std::string& text, const std::string& title, int type) {
    long style = type == vq::MB_TYPE_YES_NO ? (wxYES_NO | wxICON_QUESTION) : (wxOK | wxICON_INFORMATION);
    wxMessageDialog box(m_frame, toWx(text), toWx(title), style);
    return answerOf(RunModal(box));
}

int CVarnoquisteApp::ShowConfirmationDialog(const std::string& text) {
    CProcessConfirmation dlg(m_frame, toWx(text));
    return RunModal(dlg) == wxID_YES ? vq::ANSWER_YES : vq::ANSWER_CANCEL;
}

int CVarnoquisteApp::ShowProcessDialog(const std::string& text) {
    CProcessResult dlg(m_frame, toWx(text));
    return RunModal(dlg) == wxID_OK ? vq::ANSWER_OK : vq::ANSWER_CANCEL;
}

void CVarnoquisteApp::runSetupWhenAnnounced() {
    struct stat st;
    if (::stat((sDataDir + "SegmentIDNew.ctl").c_str(), &st) != 0 || st.st_size == 0) return;
    ShowMessageBox("Additional Varnoquiste setup due to a recent installation will now launch. ",
                   "Varnoquiste - Additional setup needed", vq::MB_TYPE_OK);
    // The setup tool of the install folder, given that folder as its one
    // argument; its exit code is not examined.
    const std::string tool = (sInstallDir + "/configvq").str();
    if (::access(tool.c_str(), X_OK) != 0) {
        ShowMessageBox("The setup tool " + tool + " was not found; start-up goes on without it.",
                       "Varnoquiste - Additional setup needed", vq::MB_TYPE_OK);
        return;
    }
    if (m_setupHook) {
        m_setupHook(tool, sInstallDir.str());
        return;
    }
    const char* args[] = {tool.c_str(), sInstallDir.c_str(), nullptr};
    wxExecute(const_cast<char**>(args), wxEXEC_SYNC);
}

int CVarnoquisteApp::ShowLogonDialog(const std::string&) {
    CLogon dlg(nullptr);
    return RunModal(dlg) == wxID_OK ? vq::ANSWER_YES : vq::ANSWER_CANCEL;
}

int CVarnoquisteApp::ShowResetTranID(std::string& id) {
    ResetTranID dlg(m_frame, toWx(id));
    if (RunModal(dlg) == wxID_OK) {
        id = fromWx(dlg.newId());
        return vq::ANSWER_YES;
    }
    id.clear();
    return vq::ANSWER_CANCEL;
}

int CVarnoquisteApp::ShowTransmitDialog(const std::string& name, const std::string& phone, const std::string& retries,
                                        const std::string& delay) {
    CTransmitDialog dlg(m_frame, toWx(name), toWx(phone), toWx(retries), toWx(delay));
    RunModal(dlg);
    return 8;
}

void CVarnoquisteApp::ShowHelpFile(const std::string& text) {
    CAboutVarnoquiste dlg(m_frame, toWx(text));
    RunModal(dlg);
}

void CVarnoquisteApp::launch(const std::string& program, const std::string& arg) {
    if (m_launchHook) {
        m_launchHook(program, arg);
        return;
    }
    // An argument vector: names with blanks or shell characters stay one
    // argument and are never interpreted. A program that is not there is
    // said so by name (a started child cannot tell that it failed).
    const std::string prog = trimmedProgram(program);
    const char* args[] = {prog.c_str(), arg.c_str(), nullptr};
    if (!canRun(prog) || wxExecute(const_cast<char**>(args), wxEXEC_ASYNC) <= 0)
        ShowMessageBox("Cannot start " + prog + " for " + arg + ".", "Varnoquiste", vq::MB_TYPE_OK);
}

void CVarnoquisteApp::ShowHelpWindow(const std::string& file) { launch(EXPLOREPROGRAM.str(), file); }

void CVarnoquisteApp::ShowNewHTML(const std::string& file) {
    addRecentFile(file);
    launch(EXPLOREPROGRAM.str(), file);
}

void CVarnoquisteApp::ShowNewNodepad(const std::string& file) {
    addRecentFile(file);
    std::string editor = getTextEditorSetting();
    launch(editor.empty() ? kDfltBrowser : editor, file);
}

void CVarnoquisteApp::ShowNewDownload(const std::string& file, bool) {
    // A downloaded file that could not be converted: the text editor, and
    // no recent-file entry.
    std::string editor = getTextEditorSetting();
    launch(editor.empty() ? kDfltBrowser : editor, file);
}

void CVarnoquisteApp::ShowNewWindow(const std::string& file, bool) {
    // The billing file enters the recent-file list; no window stays open
    // (File > Open shows a file for reading).
    addRecentFile(file);
}

std::string CVarnoquisteApp::ChooseFile(const std::string& title, const std::string& folder, const std::string& name,
                                        const std::string& filter) {
    if (m_fileHook) return m_fileHook(title, folder, name);
    wxFileDialog dlg(m_frame, toWx(title), toWx(folder), toWx(name), wxFilter(filter),
                     wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (RunModal(dlg) != wxID_OK) return "";
    std::string path = fromWx(dlg.GetPath());
    std::size_t cut = path.rfind('/');
    if (cut != std::string::npos) changeCurrentDir(CString(path.substr(0, cut + 1)));
    return path;
}
