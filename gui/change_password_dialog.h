// The new logon password, typed twice.
#pragma once

#include <wx/dialog.h>
#include <wx/string.h>

class wxTextCtrl;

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
