/*
 * Shows the model's rows in a grid and passes each edit, reload and save back to the model. The
 * model is the one source of what is displayed: after a stored edit, a reload or a successful
 * save, showModel fills the grid from it again. The dialog keeps only a reference, so the model
 * must outlive it. Failures are told to the user here, and a failed save leaves the dialog open.
 */
#include "gui/nonpi_dialog.h"

#include <wx/grid.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

#include "config/practice.h"
#include "config/vqsql.h"
#include "gui/grid_helpers.h"
#include "gui/varnoquiste_app.h"
#include "gui/window_helpers.h"

using Varnoquiste::EditNoNPI;

CEditNoNPIDlg::CEditNoNPIDlg(wxWindow* parent, EditNoNPI& model)
    : wxDialog(parent, wxID_ANY, EditNoNPI::kTitle, wxDefaultPosition, wxSize(588, 308),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_model(model) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_grid = newHeaderGrid(this, EditNoNPI::headers());
    top->Add(m_grid, 1, wxALL | wxEXPAND, 6);
    m_message = new wxStaticText(this, wxID_ANY, "");
    m_message->SetName("bottomMessage");
    top->Add(m_message, 0, wxLEFT | wxRIGHT | wxEXPAND, 6);
    addGridButtons(
        this, top, [this] { reload(); }, [this] { apply(); }, [this] { cancel(); }, [this] { ok(); });
    SetSizer(top);

    // The event comes after the grid has taken the new text, so GetCellValue already returns what
    // was typed.
    m_grid->Bind(wxEVT_GRID_CELL_CHANGED, [this](wxGridEvent& e) {
        cellTyped(e.GetRow(), e.GetCol(), m_grid->GetCellValue(e.GetRow(), e.GetCol()));
    });
    showModel();
}

// The rows, then the line where a new row is typed; every cell editable.
void CEditNoNPIDlg::showModel() {
    // The count returned includes the blank line for a new row, which is why the last index is
    // never looked up in the model.
    int want = fitGridRows(m_grid, m_model.grid().rowCount());
    wxArrayString schedules;
    for (const auto& c : m_model.scheduleChoices()) schedules.Add(toWx(c.display));
    for (int r = 0; r < want; ++r) {
        bool newLine = r == want - 1;
        for (int c = 0; c < m_grid->GetNumberCols(); ++c) {
            auto row = static_cast<std::size_t>(r), col = static_cast<std::size_t>(c);
            m_grid->SetCellValue(r, c, newLine ? wxString() : toWx(m_model.displayText(row, col)));
            // The grid takes ownership of the editor, so each cell gets its own new one.
            if (c == 0) m_grid->SetCellEditor(r, c, new ChoiceCellEditor(schedules));
        }
    }
    m_grid->AutoSizeColumns(false);
    m_grid->SetColSize(0, std::max(90, m_grid->GetColSize(0)));
}

void CEditNoNPIDlg::cellTyped(int row, int col, const wxString& text) {
    auto& table = m_model.grid();
    // The schedule stores a choice made; an empty cell shows "DEFAULT".
    auto accept = [&](std::size_t r, std::size_t c, std::string& value) {
        // Only column 0 must match a schedule choice; other columns are accepted as typed. The
        // blank line has no model row to ask for its present text, hence the fixed "DEFAULT".
        return c != 0 || comboChoice(r < table.rowCount() ? m_model.displayText(r, c) : std::string("DEFAULT"),
                                     m_model.scheduleChoices(), value);
    };
    if (storeTypedCell(table, row, col, text, accept)) showModel();
}

void CEditNoNPIDlg::reload() {
    try {
        // A load fails in two ways: false means the connection messages are to be shown, while a
        // database error brings its own text. The grid is refilled in either case.
        if (!m_model.reload()) showLoadFailure();
    } catch (const vq::db::DbError& e) {
        tellFailure(e.what(), EditNoNPI::kTitle);
    }
    showModel();
}

void CEditNoNPIDlg::showLoadFailure() {
    if (!m_model.connectionBox().empty()) tellFailure(m_model.connectionBox(), kConnectionErrorCaption);
    tellFailure(m_model.connectionMessage(), EditNoNPI::kConnectionCaption);
}

bool CEditNoNPIDlg::apply() {
    if (!saveGridEdits(m_grid, EditNoNPI::kTitle, [this] { m_model.saveFile(); })) return false;
    showModel();
    return true;
}

void CEditNoNPIDlg::ok() {
    // The dialog ends only if the save went through, so edits are not lost with it.
    if (apply()) finish(*this, wxID_OK);
}

void CEditNoNPIDlg::cancel() { finish(*this, wxID_CANCEL); }

void EditNoNPITable(CVarnoquisteApp& app, wxWindow* parent) {
    EditNoNPI model;
    bool loaded = false;
    try {
        loaded = model.EditFile_Load();
    } catch (const vq::db::DbError& e) {
        tellFailure(e.what(), EditNoNPI::kTitle);
        // The error has just been told; counting the load as done keeps the connection messages
        // from following it. The dialog still opens.
        loaded = true;
    }
    CEditNoNPIDlg dlg(parent, model);
    if (!loaded) dlg.showLoadFailure();
    app.RunModal(dlg);
}
