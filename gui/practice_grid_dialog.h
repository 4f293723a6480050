// The practice grid: a thin wx view over its model of editors/. The model keeps the
// rows and their saving; the view shows them and forwards each control event.
#pragma once

#include <wx/dialog.h>

#include <string>

#include "editors/practice_forms.h"

class wxGrid;
class wxGridEvent;
class wxStaticText;
class CVarnoquisteApp;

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

// "Edit Practice": the practice grid; the practice table is read again when
// it has closed.
void EditPractices(CVarnoquisteApp& app, wxWindow* parent);
