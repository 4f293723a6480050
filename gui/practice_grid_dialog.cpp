/*
 * Edits the practice table in a grid backed by an EditPractice model. Each typed cell is checked
 * and stored in the model, and the whole grid is redrawn from it, with one blank line at the end
 * for a new row. Nothing is written to the database until apply() runs, from Apply or through OK.
 * Load and save failures are shown as messages and leave the dialog usable.
 */
#include "gui/practice_grid_dialog.h"

#include <wx/grid.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

#include "config/practice.h"
#include "config/vqsql.h"
#include "gui/grid_helpers.h"
#include "gui/varnoquiste_app.h"
#include "gui/window_helpers.h"

using Varnoquiste::EditPractice;

namespace {

// Column 4 offers the SQL catalogs, columns 5 and 6 the yes/no list. The same split is made in
// showModel and cellTyped, so a change here must be made in both.
const int kComboColumns[] = {4, 5, 6};
bool isComboColumn(int col) {
    for (int c : kComboColumns)
        if (c == col) return true;
    return false;
}

}  // namespace

CEditPracticeDlg::CEditPracticeDlg(wxWindow* parent, EditPractice& model)
    : wxDialog(parent, wxID_ANY, EditPractice::kTitle, wxDefaultPosition, wxSize(820, 420),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_model(model) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_message = new wxStaticText(this, wxID_ANY, "");
    top->Add(m_message, 0, wxALL | wxEXPAND, 6);
    m_grid = newHeaderGrid(this, EditPractice::headers());
    top->Add(m_grid, 1, wxALL | wxEXPAND, 6);
    addGridButtons(
        this, top, [this] { reload(); }, [this] { apply(); }, [this] { cancel(); }, [this] { ok(); });
    SetSizer(top);

    m_grid->Bind(wxEVT_GRID_CELL_CHANGED, &CEditPracticeDlg::onCellChanged, this);
    showModel();
}

// The grid shows the model's rows and, last, the line where a new row is
// typed.
void CEditPracticeDlg::showModel() {
    showMessageLine(m_message, toWx(m_model.connectionError()));
    // If this gives 4, rows 0 to 2 come from the model and row 3 is the blank line.
    int want = fitGridRows(m_grid, m_model.grid().rowCount());
    auto choices = [](const std::vector<Varnoquiste::Choice>& list) {
        wxArrayString a;
        for (const auto& c : list) a.Add(toWx(c.display));
        return a;
    };
    wxArrayString catalogs = choices(m_model.sqlCatalogChoices()), yesNo = choices(m_model.yesNoChoices());
    for (int r = 0; r < want; ++r) {
        bool newLine = r == want - 1;
        for (int c = 0; c < m_grid->GetNumberCols(); ++c) {
            auto row = static_cast<std::size_t>(r), col = static_cast<std::size_t>(c);
            // The model has no row for the blank line, so it is asked for neither text nor
            // read-only state there.
            m_grid->SetCellValue(r, c, newLine ? wxString() : toWx(m_model.displayText(row, col)));
            m_grid->SetReadOnly(r, c, !newLine && m_model.grid().isReadOnly(row, col));
            // Each cell gets an editor of its own, because the grid takes over the one it is
            // given.
            if (isComboColumn(c)) m_grid->SetCellEditor(r, c, new ChoiceCellEditor(c == 4 ? catalogs : yesNo));
        }
    }
    m_grid->AutoSizeColumns(false);
    // Combo columns are at least 90 wide: 60 becomes 90, 120 stays.
    for (int c : kComboColumns) m_grid->SetColSize(c, std::max(90, m_grid->GetColSize(c)));
}

// Plain columns are accepted as typed. In a combo column comboChoice gets the text now displayed,
// or an empty one on the blank line, with the column's list, and sets the value to store.
void CEditPracticeDlg::cellTyped(int row, int col, const wxString& text) {
    auto& table = m_model.grid();
    auto accept = [&](std::size_t r, std::size_t c, std::string& value) {
        return !isComboColumn(static_cast<int>(c)) ||
               comboChoice(r < table.rowCount() ? m_model.displayText(r, c) : std::string(),
                           c == 4 ? m_model.sqlCatalogChoices() : m_model.yesNoChoices(), value);
    };
    if (storeTypedCell(table, row, col, text, accept)) showModel();
}

void CEditPracticeDlg::onCellChanged(wxGridEvent& e) {
    cellTyped(e.GetRow(), e.GetCol(), m_grid->GetCellValue(e.GetRow(), e.GetCol()));
}

void CEditPracticeDlg::addRow() {
    m_model.grid().addRow();
    showModel();
}

// The grid is redrawn even after a failure, so it shows whatever the model then holds.
void CEditPracticeDlg::reload() {
    try {
        m_model.reload();
    } catch (const vq::db::DbError& e) {
        tellFailure(e.what(), EditPractice::kTitle);
    }
    if (!m_model.connectionBox().empty()) tellFailure(m_model.connectionBox(), kConnectionErrorCaption);
    showModel();
}

bool CEditPracticeDlg::apply() {
    // On failure the redraw is skipped and the grid is left as the user filled it.
    if (!saveGridEdits(m_grid, EditPractice::kTitle, [this] { m_model.savePractice(); })) return false;
    showModel();
    return true;
}

void CEditPracticeDlg::ok() {
    if (apply()) finish(*this, wxID_OK);
}

void CEditPracticeDlg::cancel() { finish(*this, wxID_CANCEL); }

void EditPractices(CVarnoquisteApp& app, wxWindow* parent) {
    EditPractice model;
    try {
        // Either kind of load failure is only reported; the dialog opens all the same.
        if (!model.EditPractice_Load()) tellFailure(model.connectionBox(), kConnectionErrorCaption);
    } catch (const vq::db::DbError& e) {
        tellFailure(e.what(), EditPractice::kTitle);
    }
    CEditPracticeDlg dlg(parent, model);
    app.RunModal(dlg);
    // Read again even after Cancel, since rows may have been written by Apply before it.
    CCurPracticeTbl.loadFromFile();
}
