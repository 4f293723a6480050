/*
 * Asks for a new last transmission id while showing the current one. The typed text is checked
 * only on OK, in TryAccept, which either ends the dialog or explains the refusal and waits for
 * another entry. The caller reads the result with newId() and stores it; nothing is stored here.
 */
#include "gui/reset_tran_id_dialog.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/resource_ids.h"
#include "app/shell_cmds.h"
#include "gui/varnoquiste_app.h"
#include "gui/window_helpers.h"
#include "platform/app_services.h"

ResetTranID::ResetTranID(wxWindow* parent, const wxString& current)
    : wxDialog(parent, wxID_ANY, "Reset Last Transmission ID") {
    SetName(wxString::Format("dialog%d", IDD_RESET_TRAN_ID));
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, "The Last Transmission ID is now:"), 0, wxLEFT | wxRIGHT | wxTOP, 12);
    m_current = new wxTextCtrl(this, 1100, current, wxDefaultPosition, wxDefaultSize, wxTE_RIGHT | wxTE_READONLY);
    m_current->Disable();
    top->Add(m_current, 0, wxALL | wxEXPAND, 8);
    top->Add(new wxStaticText(this, wxID_ANY, "Please enter the new Last Transmission ID:"), 0, wxLEFT | wxRIGHT, 12);
    m_new = new wxTextCtrl(this, 1101, "");
    // Nine digits reach 999999999 at most, which fits a 32-bit signed integer.
    m_new->SetMaxLength(9);
    top->Add(m_new, 0, wxALL | wxEXPAND, 8);
    top->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxALIGN_RIGHT, 8);
    SetSizerAndFit(top);
    // Replaces wxDialog's own OK handling, which would end the dialog without the check.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { TryAccept(); }, wxID_OK);
    startTypingIn(this, m_new);
    CentreOnParent();
}

wxString ResetTranID::newId() const { return m_new->GetValue(); }
void ResetTranID::setNewId(const wxString& id) { m_new->ChangeValue(id); }

bool ResetTranID::TryAccept() {
    CString refusal = newTranIDRefusal(CString(std::string(newId().ToStdString())));
    if (refusal.IsEmpty()) {
        // EndModal is valid only in a modal loop; otherwise just the return code is set.
        if (IsModal()) EndModal(wxID_OK);
        else SetReturnCode(wxID_OK);
        return true;
    }
    wxGetApp().ShowMessageBox(refusal.str(), "Reset Last Transmission ID", vq::MB_TYPE_OK);
    m_new->SetFocus();
    return false;
}
