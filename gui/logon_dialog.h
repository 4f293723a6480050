// The password asked at start-up.
#pragma once

#include <wx/dialog.h>
#include <wx/string.h>

class wxTextCtrl;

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
