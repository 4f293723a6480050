/*
 * Builds the shell's small modal dialogs and decides when they may close. The fixed-text ones hand
 * their text and buttons to CShellDialog::build, whose buttons end the dialog with their own id.
 * Those with an input field send OK to a method that first asks a check of the application: a
 * refusal puts the cursor back in a field and leaves the dialog open, an acceptance ends it with
 * wxID_OK. The caller then reads the dialog's return code and, where there is one, its result.
 */
#include "gui/gui_dialogs.h"

#include <wx/button.h>
#include <wx/dirctrl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/credentials.h"
#include "gui/gui_app.h"
#include "gui/window_helpers.h"
#include "app/resource_ids.h"
#include "app/shell_cmds.h"
#include "platform/app_services.h"

CShellDialog::CShellDialog(wxWindow* parent, int resourceId, const wxString& caption)
    : wxDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE) {
    // The resource id becomes part of the window's name, not its window id, which stays wxID_ANY;
    // id 100, say, would give "dialog100".
    SetName(wxString::Format("dialog%d", resourceId));
}

// Meant to be called once, from the derived constructor, since it creates the controls and
// installs the sizer.
void CShellDialog::build(const wxString& text, std::initializer_list<std::pair<int, wxString>> buttons) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    // A plain static text: the message's line ends show as line breaks.
    top->Add(new wxStaticText(this, 1001, text), 1, wxALL | wxEXPAND, 12);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    bool first = true;
    for (const auto& [id, label] : buttons) {
        auto* b = new wxButton(this, id, label);
        // The first button listed answers Enter, so the order of the list matters to the caller.
        if (first) b->SetDefault();
        first = false;
        // The id is copied into the handler because the loop's binding is gone by the time the
        // button is pressed. EndModal needs the dialog to be running modally.
        b->Bind(wxEVT_BUTTON, [this, id = id](wxCommandEvent&) { EndModal(id); });
        row->Add(b, 0, wxALL, 4);
    }
    top->Add(row, 0, wxALIGN_CENTER | wxBOTTOM, 8);
    // Fitted before it is centred, so that the centring works with the final size.
    SetSizerAndFit(top);
    m_body = top;
    SetEscapeId(wxID_CANCEL);
    CentreOnParent();
}

CProcessConfirmation::CProcessConfirmation(wxWindow* parent, const wxString& message)
    : CShellDialog(parent, IDD_PROCESS_CONFIRMATION, "Varnoquiste - Process Confirmation") {
    // Agreement comes back as wxID_YES, not wxID_OK, so a caller has to compare with that.
    build(message, {{wxID_YES, "Yes"}, {wxID_CANCEL, "Cancel"}});
}

CProcessResult::CProcessResult(wxWindow* parent, const wxString& message)
    : CShellDialog(parent, IDD_PROCESS_RESULT, "Varnoquiste - Process Result") {
    build(message, {{wxID_OK, "OK"}, {wxID_CANCEL, "Cancel"}});
}

CAboutVarnoquiste::CAboutVarnoquiste(wxWindow* parent, const wxString& text)
    : CShellDialog(parent, IDD_ABOUT_VARNOQUISTE, "Varnoquiste - View Current Parameters") {
    build(text, {{wxID_OK, "OK"}});
}

CAboutDlg::CAboutDlg(wxWindow* parent, const wxString& version)
    : CShellDialog(parent, IDD_ABOUTBOX, "About Varnoquiste") {
    build(version, {{wxID_OK, "OK"}});
}

ResetTranID::ResetTranID(wxWindow* parent, const wxString& current)
    : wxDialog(parent, wxID_ANY, "Reset Last Transmission ID") {
    SetName(wxString::Format("dialog%d", IDD_RESET_TRAN_ID));
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, "The Last Transmission ID is now:"), 0, wxLEFT | wxRIGHT | wxTOP, 12);
    m_current = new wxTextCtrl(this, 1100, current, wxDefaultPosition, wxDefaultSize, wxTE_RIGHT | wxTE_READONLY);
    // Disabled as well as read-only, so the old id can't take the focus from the new one.
    m_current->Disable();
    top->Add(m_current, 0, wxALL | wxEXPAND, 8);
    top->Add(new wxStaticText(this, wxID_ANY, "Please enter the new Last Transmission ID:"), 0, wxLEFT | wxRIGHT, 12);
    m_new = new wxTextCtrl(this, 1101, "");
    m_new->SetMaxLength(9);
    top->Add(m_new, 0, wxALL | wxEXPAND, 8);
    top->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxALIGN_RIGHT, 8);
    SetSizerAndFit(top);
    // The event isn't skipped, so TryAccept alone decides whether OK ends the dialog.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { TryAccept(); }, wxID_OK);
    startTypingIn(this, m_new);
    CentreOnParent();
}

wxString ResetTranID::newId() const { return m_new->GetValue(); }
void ResetTranID::setNewId(const wxString& id) { m_new->ChangeValue(id); }

bool ResetTranID::TryAccept() {
    // An empty refusal means the id is accepted; otherwise the text is the message shown to the
    // user.
    CString refusal = newTranIDRefusal(CString(std::string(newId().ToStdString())));
    if (refusal.IsEmpty()) {
        // EndModal is valid only while the dialog runs modally. Otherwise just the return code is
        // set, so the same check works on a dialog that was never shown modally.
        if (IsModal()) EndModal(wxID_OK);
        else SetReturnCode(wxID_OK);
        return true;
    }
    wxGetApp().ShowMessageBox(refusal.str(), "Reset Last Transmission ID", vq::MB_TYPE_OK);
    m_new->SetFocus();
    return false;
}

namespace {

// Converts to Latin-1, one byte for a character, so the length in bytes equals the length typed.
std::string fromWx(const wxString& s) { return std::string(s.mb_str(wxConvISO8859_1)); }

void endOk(wxDialog& d) {
    if (d.IsModal()) d.EndModal(wxID_OK);
    else d.SetReturnCode(wxID_OK);
}

}  // namespace

CLogon::CLogon(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Welcome to Varnoquiste") {
    SetName(wxString::Format("dialog%d", IDD_LOGON));
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, "Enter Password:"), 0, wxLEFT | wxRIGHT | wxTOP, 12);
    m_password = new wxTextCtrl(this, 1096, "", wxDefaultPosition, wxSize(260, -1), wxTE_PASSWORD | wxTE_PROCESS_ENTER);
    top->Add(m_password, 0, wxALL | wxEXPAND, 8);
    top->Add(new wxStaticText(this, 1098, ""), 0, wxLEFT | wxRIGHT, 12);
    top->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxALIGN_RIGHT, 8);
    SetSizerAndFit(top);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { TryAccept(); }, wxID_OK);
    // With wxTE_PROCESS_ENTER the box takes Enter for itself and the default button is not
    // pressed, so Enter is bound to the same check as OK.
    m_password->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { TryAccept(); });
    startTypingIn(this, m_password);
    // Centred on the screen, where the other dialogs here centre on their parent.
    CentreOnScreen();
}

void CLogon::setPassword(const wxString& pw) { m_password->ChangeValue(pw); }

// The typed text goes to logonOnOK along with the master and initial password settings, which are
// fetched anew at every try. On false the typed text stays in the box and the dialog stays open.
bool CLogon::TryAccept() {
    if (!logonOnOK(&wxGetApp(), fromWx(m_password->GetValue()), getMasterPasswordSetting(),
                   getInitialPasswordSetting())) {
        m_password->SetFocus();
        return false;
    }
    endOk(*this);
    return true;
}

CChgPassword::CChgPassword(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Change Password") {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 8, 8);
    grid->Add(new wxStaticText(this, wxID_ANY, "Enter New  Password:"), 0, wxALIGN_CENTER_VERTICAL);
    m_new = new wxTextCtrl(this, 1096, "", wxDefaultPosition, wxSize(220, -1), wxTE_PASSWORD);
    grid->Add(m_new, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, "Confirm Password: "), 0, wxALIGN_CENTER_VERTICAL);
    m_confirm = new wxTextCtrl(this, 1099, "", wxDefaultPosition, wxSize(220, -1), wxTE_PASSWORD);
    grid->Add(m_confirm, 1, wxEXPAND);
    top->Add(grid, 0, wxALL | wxEXPAND, 12);
    top->Add(new wxStaticText(this, 1098, ""), 0, wxLEFT | wxRIGHT, 12);
    top->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxALIGN_RIGHT, 8);
    SetSizerAndFit(top);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { TryAccept(); }, wxID_OK);
    startTypingIn(this, m_new);
    CentreOnParent();
}

void CChgPassword::setPasswords(const wxString& pw, const wxString& confirm) {
    m_new->ChangeValue(pw);
    m_confirm->ChangeValue(confirm);
}

// Both texts are judged together by chgPasswordOnOK; on false neither box is cleared.
bool CChgPassword::TryAccept() {
    if (!chgPasswordOnOK(&wxGetApp(), fromWx(m_new->GetValue()), fromWx(m_confirm->GetValue()))) {
        m_new->SetFocus();
        return false;
    }
    endOk(*this);
    return true;
}

CSelectFolderDialog::CSelectFolderDialog(bool showFiles, const wxString& initialFolder, const wxString& filter,
                                         wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Select folder", wxDefaultPosition, wxSize(460, 480),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    std::string wild;
    // Joins the filter's parts into the toolkit's form, description and patterns in turn: "Tables"
    // with "*.tbl" and "All" with "*" become "Tables|*.tbl|All|*".
    for (const FileFilter& f : splitFileFilter(fromWx(filter)))
        wild += (wild.empty() ? "" : "|") + f.description + "|" + f.patterns;
    long style = wxDIRCTRL_3D_INTERNAL;
    // Without files the list shows folders alone and gets no filter. With files, the filter choice
    // appears only if the filter gave any part; otherwise "*" lists all names.
    if (!showFiles) style |= wxDIRCTRL_DIR_ONLY;
    else if (!wild.empty()) style |= wxDIRCTRL_SHOW_FILTERS;
    m_dirs = new wxGenericDirCtrl(this, wxID_ANY, initialFolder, wxDefaultPosition, wxSize(420, 320), style,
                                  showFiles ? wxString(wild.empty() ? "*" : wild.c_str()) : wxString());
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_dirs, 1, wxALL | wxEXPAND, 8);
    top->Add(new wxStaticText(this, wxID_ANY, "Folder name"), 0, wxLEFT | wxRIGHT, 8);
    m_name = new wxTextCtrl(this, 102, initialFolder, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    top->Add(m_name, 0, wxALL | wxEXPAND, 8);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* select = new wxButton(this, wxID_OK, "Select");
    select->SetDefault();
    row->Add(select, 0, wxALL, 4);
    row->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL, 4);
    top->Add(row, 0, wxALIGN_RIGHT | wxBOTTOM | wxRIGHT, 4);
    SetSizer(top);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSelect(); }, wxID_OK);
    // Enter in the name box does what Select does, since the box keeps the key from the default
    // button.
    m_name->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { OnSelect(); });
    m_dirs->Bind(wxEVT_DIRCTRL_SELECTIONCHANGED, [this](wxTreeEvent&) { OnFolderChange(); });
    CentreOnParent();
}

void CSelectFolderDialog::OnFolderChange() {
    // The folder now open in the list shows in the folder-name box.
    if (m_dirs && m_name) m_name->ChangeValue(m_dirs->GetPath());
}

// Passes on both the typed name and the folder open in the list, and takes whatever folder
// selectFolderOnOK returns, which need not be the text typed.
void CSelectFolderDialog::OnSelect() {
    CString chosen = selectFolderOnOK(&wxGetApp(), CString(fromWx(m_name->GetValue())), CString(fromWx(m_dirs->GetPath())));
    if (chosen.IsEmpty()) {
        m_name->SetFocus();
        return;  // refused: the dialog stays open
    }
    // Stored before the dialog ends, because the caller reads GetSelectedPath afterwards. Cancel
    // never comes here, so the earlier value stays.
    m_selected = wxString(chosen.c_str(), wxConvISO8859_1);
    endOk(*this);
}
