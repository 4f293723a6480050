// The insurance-defaults dialog: a thin wx view over its display-free model of editors/. The view
// builds its controls from the model, forwards every control event to it
// and shows what the model holds; the model keeps the editing, checking and
// saving.
#pragma once

#include <wx/dialog.h>

#include "editors/insdefault_dialog.h"

class wxCheckBox;
class wxComboBox;
class wxStaticText;
class wxTextCtrl;
class CVarnoquisteApp;

// "Insurance Default Parameter File": the system version and the NPI
// settings per insurance of "insDefault.ctl".
class EditInsDefaultsDlg : public wxDialog {
public:
    EditInsDefaultsDlg(wxWindow* parent, EditInsDefaults& model);
    wxComboBox* insurance() const { return m_ins; }
    wxComboBox* npiRef() const { return m_npiRef; }
    wxComboBox* version() const { return m_version; }
    wxCheckBox* npi() const { return m_npi; }
    wxCheckBox* nm109() const { return m_nm109; }
    wxStaticText* message() const { return m_message; }
    wxTextCtrl* currentVersion() const { return m_current; }
    // The control events, as the toolkit delivers them.
    void chooseInsurance(const wxString& entry);
    void enterInsurance();
    void clickNpi();
    void clickNm109();
    void chooseNpiRef(const wxString& entry);
    void leaveVersion(int entryIndex);
    void save();
    void reset();
    bool tryClose();
    void cancel();
    void showModel();

private:
    // The unsaved-changes guard of the insurance box: true (message shown,
    // focus on the version) when the insurance may not change now.
    bool guardInsurance();

    EditInsDefaults& m_model;
    wxStaticText* m_message = nullptr;
    wxTextCtrl* m_current = nullptr;
    wxComboBox *m_ins = nullptr, *m_npiRef = nullptr, *m_version = nullptr;
    wxCheckBox *m_npi = nullptr, *m_nm109 = nullptr;
};

// "Change System Defaults": the insurance-defaults dialog on the data
// folder's "insDefault.ctl" (the folder is created when missing).
void EditInsuranceDefaults(CVarnoquisteApp& app);
