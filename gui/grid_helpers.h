// What the grid windows (practices, NoNPI entries) share: the grid and its
// buttons, its rows, storing a typed cell, saving the grid's edits, and the
// choice cells and what they store.
#pragma once

#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/grid.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "editors/grid_table.h"

// A grid of no rows yet with the column headers; columns can be dragged.
wxGrid* newHeaderGrid(wxWindow* parent, const std::vector<std::string>& headers);

// The Reload, Apply, CANCEL and OK buttons, right-aligned below what top
// holds, each bound to its action; closing the window is CANCEL.
void addGridButtons(wxDialog* dialog, wxSizer* top, const std::function<void()>& reload,
                    const std::function<void()>& apply, const std::function<void()>& cancel,
                    const std::function<void()>& ok);

// Gives the grid a row for each of the table's rows and, last, the line
// where a new row is typed; returns the grid's row count.
int fitGridRows(wxGrid* grid, std::size_t tableRows);

// Stores the text typed into a cell of table: into its row, or on the line
// after the last row into a new row (blanks alone start none). accept says
// whether the value is stored, and may change it (a choice cell stores the
// choice's value). False when the cell is outside the table.
bool storeTypedCell(Varnoquiste::GridTable& table, int row, int col, const wxString& text,
                    const std::function<bool(std::size_t row, std::size_t col, std::string& value)>& accept);

// Ends the cell edit under way and saves the grid's rows; a failed save is
// told under title and the edits stay on screen.
bool saveGridEdits(wxGrid* grid, const char* title, const std::function<void()>& save);

// What a combo cell stores for the text its editor ended with: only a
// choice made stores its value. What the cell showed already (an empty
// Yes/No cell shows "N"), or a text that is no choice (Enter on a cell whose
// shown text the list lacks), stores nothing.
bool comboChoice(const std::string& shown, const std::vector<Varnoquiste::Choice>& list, std::string& value);

// The editor of a combo cell. The toolkit's list would start on its first
// entry when the cell shows a text that is no entry (an empty cell's "N" or
// "DEFAULT"), and Enter would store that entry unchosen; here it starts on
// no entry, and ending it on the entry it began with (Enter, nothing
// picked) is no change. The entry is compared, not the text: the toolkit's
// text may still show the first entry when none is chosen.
class ChoiceCellEditor : public wxGridCellChoiceEditor {
public:
    explicit ChoiceCellEditor(const wxArrayString& choices) : wxGridCellChoiceEditor(choices) {}
    wxGridCellEditor* Clone() const override { return new ChoiceCellEditor(m_choices); }
    void BeginEdit(int row, int col, wxGrid* grid) override {
        wxGridCellChoiceEditor::BeginEdit(row, col, grid);
        if (Combo()->FindString(grid->GetCellValue(row, col), true) == wxNOT_FOUND) Combo()->SetSelection(wxNOT_FOUND);
        m_began = Combo()->GetSelection();
    }
    bool EndEdit(int row, int col, const wxGrid* grid, const wxString& oldval, wxString* newval) override {
        if (Combo()->GetSelection() == m_began) return false;
        return wxGridCellChoiceEditor::EndEdit(row, col, grid, oldval, newval);
    }

private:
    int m_began = wxNOT_FOUND;
};
