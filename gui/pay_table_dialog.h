// The pay-table editor: a thin wx view over its display-free model of editors/. The view
// builds its controls from the model, forwards every control event to it
// and shows what the model holds; the model keeps the editing, checking and
// saving.
#pragma once

#include <wx/dialog.h>

#include <string>

#include "editors/paytable_editor.h"

class wxGrid;
class wxGridEvent;
class CVarnoquisteApp;

// "Change Pay Table": the pay table in a grid. Grid row r and column c show
// the model's cell (r + 1, c + 1); the model's header row gives the column
// labels and its number column the row labels.
class CEditPayDlg : public wxDialog {
public:
    CEditPayDlg(wxWindow* parent, CEditPay& model);
    wxGrid* grid() const { return m_grid; }
    // A cell typed in the grid: goes through the model's cell editor.
    void cellTyped(int gridRow, int gridCol, const wxString& text);
    // "Save": saves to the edited pay table; a failure is shown and the
    // dialog stays open.
    bool save();
    // Closing other than by Cancel: the model's closing question, then the
    // dialog ends unless the asked-for save failed.
    bool tryClose();
    void cancel();
    // Shows the model's cells and marker colours again.
    void showModel();

private:
    void onCellChanged(wxGridEvent& e);
    void onSelectCell(wxGridEvent& e);
    void onGridKey(wxKeyEvent& e);

    CEditPay& m_model;
    wxGrid* m_grid = nullptr;
};

// "Change Pay Table": a ".tbl" file goes to the pay-table editor, keyed by
// PAYMATCH1..PAYMATCH5; any other file opens in the text editor.
void EditPayTable(CVarnoquisteApp& app, const std::string& file);
