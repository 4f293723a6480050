/*
 * Shows a pay table in a wxGrid and sends each edit to a CEditPay model, which holds the cells.
 * Typed cells and the up and down keys change the model first, and the grid then shows what the
 * model holds. The model counts a header row and a number column that the grid shows as labels, so
 * a grid position is one lower than the model's in both directions. Saving and closing first take
 * over the text of an open cell editor, and a failed write leaves the dialog open.
 */
#include "gui/pay_table_dialog.h"

#include <wx/button.h>
#include <wx/grid.h>
#include <wx/sizer.h>

#include <algorithm>
#include <array>

#include "config/cfgparam.h"
#include "gui/varnoquiste_app.h"
#include "gui/main_frame.h"
#include "gui/window_helpers.h"
#include "tables/globals.h"

namespace {

// OLE colours are 0x00BBGGRR.
wxColour oleColour(unsigned long c) {
    // The lowest byte is red: 0x00FF8000 gives red 0, green 128 and blue 255.
    return wxColour(static_cast<unsigned char>(c & 0xff), static_cast<unsigned char>((c >> 8) & 0xff),
                    static_cast<unsigned char>((c >> 16) & 0xff));
}

}  // namespace

CEditPayDlg::CEditPayDlg(wxWindow* parent, CEditPay& model)
    : wxDialog(parent, 167, "Change Pay Table", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_model(model) {
    // The model is initialised before its title, row count and cells are read below.
    m_model.OnInitDialog();
    SetTitle(toWx(m_model.title()));
    m_grid = new wxGrid(this, 1125, wxDefaultPosition, wxSize(760, 420));
    m_grid->CreateGrid(std::max(0, m_model.Rows() - 1), CEditPay::kCols - 1);
    m_grid->SetRowLabelSize(50);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_grid, 1, wxALL | wxEXPAND, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* saveBtn = new wxButton(this, 1126, "Save");
    buttons->Add(saveBtn, 0, wxRIGHT, 8);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"));
    top->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 8);
    SetSizerAndFit(top);
    showModel();

    m_grid->Bind(wxEVT_GRID_CELL_CHANGED, &CEditPayDlg::onCellChanged, this);
    m_grid->Bind(wxEVT_GRID_SELECT_CELL, &CEditPayDlg::onSelectCell, this);
    m_grid->GetGridWindow()->Bind(wxEVT_KEY_DOWN, &CEditPayDlg::onGridKey, this);
    saveBtn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { save(); });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cancel(); }, wxID_CANCEL);
    // OK is not shown here, so the close box is the way to close with the
    // question about unsaved changes; Cancel and Escape drop them.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        // The event is not skipped, so wxDialog's own close handling, which acts as Cancel, does
        // not run.
        if (!tryClose() && e.CanVeto()) e.Veto();
    });
}

void CEditPayDlg::showModel() {
    const int rows = m_model.Rows() - 1;
    // A model of 11 rows needs 10 grid rows, as row 0 is the header. Rows are added or removed at
    // the end until the counts agree, because the loop below writes to each of them.
    if (m_grid->GetNumberRows() < rows) m_grid->AppendRows(rows - m_grid->GetNumberRows());
    if (m_grid->GetNumberRows() > rows) m_grid->DeleteRows(rows, m_grid->GetNumberRows() - rows);
    m_grid->BeginBatch();
    m_grid->SetCornerLabelValue(toWx(m_model.TextMatrix(0, 0)));
    for (int c = 1; c < CEditPay::kCols; ++c) m_grid->SetColLabelValue(c - 1, toWx(m_model.TextMatrix(0, c)));
    const wxColour fore = m_grid->GetDefaultCellTextColour(), back = m_grid->GetDefaultCellBackgroundColour();
    for (int r = 1; r <= rows; ++r) {
        m_grid->SetRowLabelValue(r - 1, toWx(m_model.TextMatrix(r, 0)));
        for (int c = 1; c < CEditPay::kCols; ++c) {
            m_grid->SetCellValue(r - 1, c - 1, toWx(m_model.TextMatrix(r, c)));
            CEditPay::CellColour cc = m_model.cellColour(r, c);
            // A colour of 0 counts as not set. The default is then written explicitly, so a cell
            // the marker has left loses its old colour.
            m_grid->SetCellTextColour(r - 1, c - 1, cc.fore ? oleColour(cc.fore) : fore);
            m_grid->SetCellBackgroundColour(r - 1, c - 1, cc.back ? oleColour(cc.back) : back);
        }
    }
    m_grid->EndBatch();
}

// Takes the text through the model's edit box: position, open, close with the text. Typing in grid
// cell (0, 2) edits model cell (1, 3). SetCellValue raises no cell-changed event, so writing the
// kept text back does not lead here again.
void CEditPayDlg::cellTyped(int gridRow, int gridCol, const wxString& text) {
    m_model.SetRowCol(gridRow + 1, gridCol + 1);
    m_model.ShowEditBox();
    m_model.HideEditBox(fromWx(text));
    // The cell shows what the model kept.
    m_grid->SetCellValue(gridRow, gridCol, toWx(m_model.TextMatrix(gridRow + 1, gridCol + 1)));
}

void CEditPayDlg::onCellChanged(wxGridEvent& e) {
    cellTyped(e.GetRow(), e.GetCol(), m_grid->GetCellValue(e.GetRow(), e.GetCol()));
}

// Keeps the model's position on the cell being selected; Skip lets the grid carry on with the
// selection.
void CEditPayDlg::onSelectCell(wxGridEvent& e) {
    m_model.SetRowCol(e.GetRow() + 1, e.GetCol() + 1);
    e.Skip();
}

void CEditPayDlg::onGridKey(wxKeyEvent& e) {
    // Up and down move the model's row marker along with the grid cursor.
    if (!m_grid->IsCellEditControlShown() && (e.GetKeyCode() == WXK_DOWN || e.GetKeyCode() == WXK_UP)) {
        // The grid has not moved yet, so the model is first set to the cell being left and then
        // told the key.
        m_model.SetRowCol(m_grid->GetGridCursorRow() + 1, m_grid->GetGridCursorCol() + 1);
        if (e.GetKeyCode() == WXK_DOWN) m_model.OnKeyDownGrid();
        else m_model.OnKeyUpGrid();
        showModel();
    }
    // Without Skip the grid would not see the key, and its cursor would stay put.
    e.Skip();
}

bool CEditPayDlg::save() {
    // Text in an open cell editor has not reached the model. Taking it over raises the
    // cell-changed event, which runs cellTyped before the file is written.
    if (m_grid->IsCellEditControlShown()) m_grid->SaveEditControlValue();
    if (m_model.saveToFile(sEditPayTableFilename)) {
        showModel();
        return true;
    }
    tellFailure(m_model.lastError().empty() ? "The pay table could not be written to " + sEditPayTableFilename.str() + "."
                                            : m_model.lastError(),
                "Change Pay Table");
    return false;
}

// The open editor is taken over first, so that its text counts in the closing question. False from
// DestroyWindow means the save failed, and the dialog stays open.
bool CEditPayDlg::tryClose() {
    if (m_grid->IsCellEditControlShown()) m_grid->SaveEditControlValue();
    if (!m_model.DestroyWindow(askToSave(m_model.closingQuestion()))) {
        tellFailure(m_model.lastError().empty() ? "The pay table could not be written; the changes are kept."
                                                : m_model.lastError(),
                    "Change Pay Table");
        return false;
    }
    if (IsModal()) EndModal(wxID_OK);
    return true;
}

void CEditPayDlg::cancel() {
    // The editor is closed before OnCancel, so text it hands over while closing cannot reach the
    // model afterwards.
    if (m_grid->IsCellEditControlShown()) m_grid->DisableCellEditControl();
    m_model.OnCancel();
    if (IsModal()) EndModal(wxID_CANCEL);
}

void EditPayTable(CVarnoquisteApp& app, const std::string& file) {
    if (!endsWith(file, ".tbl")) {
        app.ShowNewNodepad(file);
        return;
    }
    std::array<CString, 5> keys;
    for (int k = 0; k < 5; ++k) keys[static_cast<std::size_t>(k)] = CConfigParam.getVal(("PAYMATCH" + std::to_string(k + 1)).c_str());
    // save() writes to this global name, so it is set to the file the model is loaded from.
    sEditPayTableFilename = CString(file);
    // Declared before the dialog, which keeps only a reference to it.
    CEditPay model;
    model.InitializeParam(CString(file), keys);
    CEditPayDlg dlg(app.frame(), model);
    app.RunModal(dlg);
}
