// The practice and insurance selection: a thin wx view over its model of editors/. The model keeps the
// lists and the keys; the view shows them and forwards each control event.
#pragma once

#include <wx/dialog.h>

#include <string>

#include "editors/practice_forms.h"

class wxChoice;
class wxTextCtrl;
class CVarnoquisteApp;

// "Select Practice and Insurance": the practice and insurance lists and the
// keys they stand for.
class CSelectPracticeDlg : public wxDialog {
public:
    CSelectPracticeDlg(wxWindow* parent, Varnoquiste::SelectPractice& model);
    wxChoice* practices() const { return m_pract; }
    wxChoice* insurances() const { return m_ins; }
    wxTextCtrl* practiceKey() const { return m_practName; }
    wxTextCtrl* insuranceKey() const { return m_insName; }
    void choosePractice(int index);
    void chooseInsurance(int index);
    // OK: the model stores the choice; the dialog ends with wxID_OK.
    void ok();
    // CANCEL: asks whether to save a changed choice first (Yes: as OK).
    void cancel();
    void showModel();

private:
    Varnoquiste::SelectPractice& m_model;
    wxChoice *m_pract = nullptr, *m_ins = nullptr;
    wxTextCtrl *m_practName = nullptr, *m_insName = nullptr;
};

// "Select Practice & Insurance": the selection form; true with the chosen
// keys when it ended as OK.
bool SelectPracticeAndInsurance(CVarnoquisteApp& app, wxWindow* parent, CString& practice, CString& insurance);
