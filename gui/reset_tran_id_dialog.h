// The dialog that sets the last transmission id drawn.
#pragma once

#include <wx/dialog.h>
#include <wx/string.h>

class wxTextCtrl;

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
