#include "gui/grid_helpers.h"

#include <wx/button.h>
#include <wx/sizer.h>

#include "gui/window_helpers.h"

// A grid of no rows yet with the column headers; columns can be dragged.
wxGrid* newHeaderGrid(wxWindow* parent, const std::vector<std::string>& headers) {
    auto* grid = new wxGrid(parent, wxID_ANY);
    grid->CreateGrid(0, static_cast<int>(headers.size()));
    grid->EnableDragColMove(true);
    for (std::size_t c = 0; c < headers.size(); ++c) grid->SetColLabelValue(static_cast<int>(c), toWx(headers[c]));
    return grid;
}

// The Reload, Apply, CANCEL and OK buttons, right-aligned below what top
// holds, each bound to its action; closing the window is CANCEL.
void addGridButtons(wxDialog* dialog, wxSizer* top, const std::function<void()>& reload,
                    const std::function<void()>& apply, const std::function<void()>& cancel,
                    const std::function<void()>& ok) {
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* reloadButton = new wxButton(dialog, wxID_ANY, "Reload");
    reloadButton->SetName("reload");
    auto* applyButton = new wxButton(dialog, wxID_APPLY, "Apply");
    auto* cancelButton = new wxButton(dialog, wxID_CANCEL, "CANCEL");
    auto* okButton = new wxButton(dialog, wxID_OK, "OK");
    for (wxButton* b : {reloadButton, applyButton, cancelButton, okButton}) buttons->Add(b, 0, wxLEFT, 8);
    top->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 8);
    reloadButton->Bind(wxEVT_BUTTON, [reload](wxCommandEvent&) { reload(); });
    applyButton->Bind(wxEVT_BUTTON, [apply](wxCommandEvent&) { apply(); });
    okButton->Bind(wxEVT_BUTTON, [ok](wxCommandEvent&) { ok(); });
    cancelButton->Bind(wxEVT_BUTTON, [cancel](wxCommandEvent&) { cancel(); });
    dialog->Bind(wxEVT_CLOSE_WINDOW, [cancel](wxCloseEvent&) { cancel(); });
}

// Gives the grid a row for each of the table's rows and, last, the line
// where a new row is typed; returns the grid's row count.
int fitGridRows(wxGrid* grid, std::size_t tableRows) {
    int want = static_cast<int>(tableRows) + 1;
    if (grid->GetNumberRows() > want) grid->DeleteRows(want, grid->GetNumberRows() - want);
    if (grid->GetNumberRows() < want) grid->AppendRows(want - grid->GetNumberRows());
    return want;
}

// Stores the text typed into a cell of table: into its row, or on the line
// after the last row into a new row (blanks alone start none). False when
// the cell is outside the table.
bool storeTypedCell(Varnoquiste::GridTable& table, int row, int col, const wxString& text,
                    const std::function<bool(std::size_t row, std::size_t col, std::string& value)>& accept) {
    if (row < 0 || col < 0 || col >= static_cast<int>(table.columns().size())) return false;
    auto r = static_cast<std::size_t>(row), c = static_cast<std::size_t>(col);
    if (r > table.rowCount()) return false;
    std::string value = fromWx(text);
    if (!accept(r, c, value)) return true;
    if (r == table.rowCount()) {
        if (vq::trimmed(value).empty()) return true;
        table.addRow();
    }
    table.setCell(r, c, value);
    return true;
}

// Ends the cell edit under way and saves the grid's rows; a failed save is
// told under title and the edits stay on screen.
bool saveGridEdits(wxGrid* grid, const char* title, const std::function<void()>& save) {
    if (grid->IsCellEditControlEnabled()) grid->SaveEditControlValue();
    try {
        save();
    } catch (const std::exception& e) {
        tellFailure(e.what(), title);
        return false;
    }
    return true;
}

// What a combo cell stores for the text its editor ended with: only a
// choice made stores its value. What the cell showed already (an empty
// Yes/No cell shows "N"), or a text that is no choice (Enter on a cell whose
// shown text the list lacks), stores nothing.
bool comboChoice(const std::string& shown, const std::vector<Varnoquiste::Choice>& list, std::string& value) {
    if (value == shown) return false;
    for (const auto& ch : list)
        if (ch.display == value) {
            value = ch.value;
            return true;
        }
    return false;
}
