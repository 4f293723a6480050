/*
 * Asks for a new password and its confirmation, and lets OK end the dialog only after
 * chgPasswordOnOK has accepted both texts.
 */
#include "gui/change_password_dialog.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/credentials.h"
#include "gui/varnoquiste_app.h"
#include "gui/window_helpers.h"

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
    // The handler doesn't skip the event, so the toolkit's own OK handling, which would end the
    // dialog unchecked, does not run.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { TryAccept(); }, wxID_OK);
    startTypingIn(this, m_new);
    CentreOnParent();
}

// Fills both boxes without going through OK; ChangeValue sends no text event.
void CChgPassword::setPasswords(const wxString& pw, const wxString& confirm) {
    m_new->ChangeValue(pw);
    m_confirm->ChangeValue(confirm);
}

// A refusal leaves both texts as they are and puts the cursor back in the first box.
bool CChgPassword::TryAccept() {
    if (!chgPasswordOnOK(&wxGetApp(), fromWx(m_new->GetValue()), fromWx(m_confirm->GetValue()))) {
        m_new->SetFocus();
        return false;
    }
    endOk(*this);
    return true;
}
