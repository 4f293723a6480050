// The small modal dialogs of the shell. Each owns only its own fields; the
// caller sets the texts before showing it and reads the result after.
#pragma once

#include <wx/dialog.h>
#include <wx/string.h>

class wxTextCtrl;
class wxGenericDirCtrl;

// Shared layout: a text block, then a row of buttons.
class CShellDialog : public wxDialog {
public:
    CShellDialog(wxWindow* parent, int resourceId, const wxString& caption);

protected:
    // Lays out the text above the buttons (ids and labels, the first the
    // default) and binds each button to end the dialog with its id.
    void build(const wxString& text, std::initializer_list<std::pair<int, wxString>> buttons);
    wxSizer* m_body = nullptr;
};

// "Varnoquiste - Process Confirmation": Yes or Cancel.
class CProcessConfirmation : public CShellDialog {
public:
    CProcessConfirmation(wxWindow* parent, const wxString& message);
};

// "Varnoquiste - Process Result": OK or Cancel.
class CProcessResult : public CShellDialog {
public:
    CProcessResult(wxWindow* parent, const wxString& message);
};

// "Varnoquiste - View Current Parameters": a text and OK.
class CAboutVarnoquiste : public CShellDialog {
public:
    CAboutVarnoquiste(wxWindow* parent, const wxString& text);
};

// "About Varnoquiste": the version text and OK.
class CAboutDlg : public CShellDialog {
public:
    CAboutDlg(wxWindow* parent, const wxString& version);
};

// "Reset Last Transmission ID": the current id (read-only) and the new one
// (at most 9 characters). OK is accepted only for a number above zero.
class ResetTranID : public wxDialog {
public:
    ResetTranID(wxWindow* parent, const wxString& current);
    wxString newId() const;
    void setNewId(const wxString& id);
    // What OK does: true (and the dialog ends with wxID_OK) for an id above
    // zero; else the refusal message and the focus back in the new-id box.
    bool TryAccept();

private:
    wxTextCtrl* m_current = nullptr;
    wxTextCtrl* m_new = nullptr;
};

// The logon (dialog 157): a masked password and OK or Cancel. OK ends the
// dialog only for an accepted password.
class CLogon : public wxDialog {
public:
    explicit CLogon(wxWindow* parent);
    void setPassword(const wxString& pw);
    bool TryAccept();

private:
    wxTextCtrl* m_password = nullptr;
};

// "Change Password" (dialog 159): the new password and its confirmation,
// both masked.
class CChgPassword : public wxDialog {
public:
    explicit CChgPassword(wxWindow* parent);
    void setPasswords(const wxString& pw, const wxString& confirm);
    bool TryAccept();

private:
    wxTextCtrl* m_new = nullptr;
    wxTextCtrl* m_confirm = nullptr;
};

// "Select folder": the folder list (files shown only when asked for), the
// "Folder name" box (id 102) that follows the folder open in the list, and
// "Select" and "Cancel". Select accepts a folder through the shell's check
// (a malformed name refused with "Invalid Folder", a missing folder created
// on request) and ends the dialog with the folder, one "/" at its end.
class CSelectFolderDialog : public wxDialog {
public:
    CSelectFolderDialog(bool showFiles, const wxString& initialFolder, const wxString& filter = "",
                        wxWindow* parent = nullptr);
    wxString GetSelectedPath() const { return m_selected; }
    void SetSelectedPath(const wxString& path) { m_selected = path; }
    wxTextCtrl* folderName() const { return m_name; }
    wxGenericDirCtrl* folders() const { return m_dirs; }

private:
    void OnFolderChange();
    void OnSelect();

    wxGenericDirCtrl* m_dirs = nullptr;
    wxTextCtrl* m_name = nullptr;
    wxString m_selected;
};
