/*
 * Asks for a password and closes with OK only when logonOnOK accepts it. The OK button and the
 * Enter key both lead to TryAccept, so there is a single check.
 */
#include "gui/logon_dialog.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/credentials.h"
#include "app/resource_ids.h"
#include "gui/varnoquiste_app.h"
#include "gui/window_helpers.h"

CLogon::CLogon(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Welcome to Varnoquiste") {
    SetName(wxString::Format("dialog%d", IDD_LOGON));
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, "Enter Password:"), 0, wxLEFT | wxRIGHT | wxTOP, 12);
    // Without wxTE_PROCESS_ENTER the field would send no wxEVT_TEXT_ENTER.
    m_password = new wxTextCtrl(this, 1096, "", wxDefaultPosition, wxSize(260, -1), wxTE_PASSWORD | wxTE_PROCESS_ENTER);
    top->Add(m_password, 0, wxALL | wxEXPAND, 8);
    top->Add(new wxStaticText(this, 1098, ""), 0, wxLEFT | wxRIGHT, 12);
    top->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxALIGN_RIGHT, 8);
    SetSizerAndFit(top);
    // No Skip here, so the stock OK handling cannot end the dialog on a rejected password.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { TryAccept(); }, wxID_OK);
    m_password->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { TryAccept(); });
    startTypingIn(this, m_password);
    CentreOnScreen();
}

void CLogon::setPassword(const wxString& pw) { m_password->ChangeValue(pw); }

bool CLogon::TryAccept() {
    if (!logonOnOK(&wxGetApp(), fromWx(m_password->GetValue()), getMasterPasswordSetting(),
                   getInitialPasswordSetting())) {
        // After a rejection the dialog stays open with the focus back in the field.
        m_password->SetFocus();
        return false;
    }
    endOk(*this);
    return true;
}
