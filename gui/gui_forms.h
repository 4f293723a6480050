// The practice forms of the desktop program: thin wx views over the
// practice selection and practice editing models of editors/. The models
// keep the lists, the keys and the saving; the views show them and forward
// each control event.
#pragma once

#include <wx/dialog.h>

#include <string>

#include "editors/nonpi_form.h"
#include "editors/practice_forms.h"

class wxChoice;
class wxGrid;
class wxGridEvent;
class wxStaticText;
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

// "EditPractice": the rows of the practice table in a grid; rows are added,
// never deleted, and written on Apply or OK.
class CEditPracticeDlg : public wxDialog {
public:
    CEditPracticeDlg(wxWindow* parent, Varnoquiste::EditPractice& model);
    wxGrid* grid() const { return m_grid; }
    wxStaticText* message() const { return m_message; }
    // A cell typed or chosen in the grid; a combo column takes the display
    // text of a choice and stores its value.
    void cellTyped(int row, int col, const wxString& text);
    void addRow();
    // Reload: loads afresh (edits not applied are dropped).
    void reload();
    // Apply: writes the edits; a failure is shown and the edits stay.
    bool apply();
    void ok();
    void cancel();
    void showModel();

private:
    void onCellChanged(wxGridEvent& e);

    Varnoquiste::EditPractice& m_model;
    wxGrid* m_grid = nullptr;
    wxStaticText* m_message = nullptr;
};

// "EditNoNPI": the rows of the no_npi table in a grid; every cell can be
// edited, rows are added, never deleted, and written on Apply or OK.
class CEditNoNPIDlg : public wxDialog {
public:
    CEditNoNPIDlg(wxWindow* parent, Varnoquiste::EditNoNPI& model);
    wxGrid* grid() const { return m_grid; }
    void cellTyped(int row, int col, const wxString& text);
    void reload();
    bool apply();
    void ok();
    void cancel();
    void showModel();
    // The two messages of a load that could not connect.
    void showLoadFailure();

private:
    Varnoquiste::EditNoNPI& m_model;
    wxGrid* m_grid = nullptr;
    wxStaticText* m_message = nullptr;
};

// "Edit NoNPI Table": the NoNPI grid over the configuration database.
void EditNoNPITable(CVarnoquisteApp& app, wxWindow* parent);

// "Select Practice & Insurance": the selection form; true with the chosen
// keys when it ended as OK.
bool SelectPracticeAndInsurance(CVarnoquisteApp& app, wxWindow* parent, CString& practice, CString& insurance);
// "Edit Practice": the practice grid; the practice table is read again when
// it has closed.
void EditPractices(CVarnoquisteApp& app, wxWindow* parent);
