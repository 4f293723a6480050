#include "gui/gui_forms.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/grid.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

#include <functional>

#include "gui/gui_app.h"
#include "gui/window_helpers.h"
#include "config/practice.h"
#include "config/vqsql.h"

using Varnoquiste::EditNoNPI;
using Varnoquiste::EditPractice;
using Varnoquiste::SelectPractice;

namespace {


void tell(const std::string& text, const char* title) { wxGetApp().ShowMessageBox(text, title, vq::MB_TYPE_OK); }

// Ends the cell edit under way and saves the grid's rows; a failed save is
// told under title and the edits stay on screen.
bool saveGridEdits(wxGrid* grid, const char* title, const std::function<void()>& save) {
    // Text still in an open cell editor has not reached the model. Saving the control value puts
    // it in the grid and raises the cell-changed event, which runs cellTyped and so updates the
    // model. This has to come before save(), or pressing Apply in the middle of an edit would
    // leave out the last cell.
    if (grid->IsCellEditControlEnabled()) grid->SaveEditControlValue();
    try {
        save();
    } catch (const std::exception& e) {
        tell(e.what(), title);
        return false;
    }
    return true;
}

// A connection failure kept by a model's load is shown once, in its box.
void showConnectionFailure() {
    std::string box;
    if (takeConnectionFailure(box)) tell(box, kConnectionErrorCaption);
}

// A borderless read-only text control on the button-face colour looks like a label, yet the user
// can still select and copy the key shown in it.
wxTextCtrl* keyBox(wxWindow* parent, const char* name) {
    auto* t = new wxTextCtrl(parent, wxID_ANY, "", wxDefaultPosition, wxSize(160, -1), wxTE_READONLY | wxBORDER_NONE);
    t->SetName(name);
    t->SetFont(t->GetFont().Bold());
    t->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    return t;
}

// Ends a modal dialog; one driven without being shown keeps the code.
void finish(wxDialog& d, int code) {
    // EndModal is valid only while ShowModal is running and asserts otherwise, hence the test.
    if (d.IsModal()) d.EndModal(code);
    else d.SetReturnCode(code);
}

// What a combo cell stores for the text its editor ended with: only a
// choice made stores its value. What the cell showed already (an empty
// Yes/No cell shows "N"), or a text that is no choice (Enter on a cell whose
// shown text the list lacks), stores nothing.
bool comboChoice(const std::string& shown, const std::vector<Varnoquiste::Choice>& list, std::string& value) {
    // value is both input and output: it comes in as display text and, on true, leaves as the
    // choice's stored value. Comparing with the shown text comes first, so a cell showing "N" that
    // ends with "N" gives false even though "N" may be in the list. If two choices had the same
    // display text, the first would win.
    if (value == shown) return false;
    for (const auto& ch : list)
        if (ch.display == value) {
            value = ch.value;
            return true;
        }
    return false;
}

// The editor of a combo cell. The toolkit's list would start on its first
// entry when the cell shows a text that is no entry (an empty cell's "N" or
// "DEFAULT"), and Enter would store that entry unchosen; here it starts on
// no entry, and ending it on the entry it began with (Enter, nothing
// picked) is no change. The entry is compared, not the text: the toolkit's
// text may still show the first entry when none is chosen.
class ChoiceCellEditor : public wxGridCellChoiceEditor {
public:
    explicit ChoiceCellEditor(const wxArrayString& choices) : wxGridCellChoiceEditor(choices) {}
    // The grid may clone an editor; the base version would return a plain choice editor without
    // the two overrides below.
    wxGridCellEditor* Clone() const override { return new ChoiceCellEditor(m_choices); }
    void BeginEdit(int row, int col, wxGrid* grid) override {
        wxGridCellChoiceEditor::BeginEdit(row, col, grid);
        // This must follow the base call, which fills the combo and sets its starting entry. The
        // search is case-sensitive, so text differing from an entry just in case also starts with
        // nothing selected.
        if (Combo()->FindString(grid->GetCellValue(row, col), true) == wxNOT_FOUND) Combo()->SetSelection(wxNOT_FOUND);
        // Recorded after the correction above, so it is the entry the user really starts from. For
        // an unlisted text it is wxNOT_FOUND (-1): picking the first entry moves the selection
        // from -1 to 0 and counts as a change, while Enter alone leaves -1 and does not.
        m_began = Combo()->GetSelection();
    }
    bool EndEdit(int row, int col, const wxGrid* grid, const wxString& oldval, wxString* newval) override {
        // Returning false tells the grid nothing changed, so it neither writes the cell nor raises
        // the cell-changed event.
        if (Combo()->GetSelection() == m_began) return false;
        return wxGridCellChoiceEditor::EndEdit(row, col, grid, oldval, newval);
    }

private:
    int m_began = wxNOT_FOUND;
};

// Column indexes of the practice grid: 4 takes the catalog list, 5 and 6 the Yes/No list. They
// have to stay in step with EditPractice::headers() and with the tests for column 4 in showModel
// and cellTyped. The NoNPI grid has its own combo in column 0.
const int kComboColumns[] = {4, 5, 6};
bool isComboColumn(int col) {
    for (int c : kComboColumns)
        if (c == col) return true;
    return false;
}

}  // namespace

// ---- practice selection ----

CSelectPracticeDlg::CSelectPracticeDlg(wxWindow* parent, SelectPractice& model)
    : wxDialog(parent, wxID_ANY, SelectPractice::kTitle), m_model(model) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(3, 8, 8);
    m_pract = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxSize(240, -1));
    m_pract->SetName("practiceSelected");
    m_practName = keyBox(this, "practName");
    m_ins = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxSize(240, -1));
    m_ins->SetName("insSelected");
    m_insName = keyBox(this, "insName");
    grid->Add(new wxStaticText(this, wxID_ANY, "Choose Practice:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_pract, 1, wxEXPAND);
    grid->Add(m_practName, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxStaticText(this, wxID_ANY, "Choose Insurance:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_ins, 1, wxEXPAND);
    grid->Add(m_insName, 0, wxALIGN_CENTER_VERTICAL);
    top->Add(grid, 1, wxALL | wxEXPAND, 12);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* okButton = new wxButton(this, wxID_OK, "OK");
    auto* cancelButton = new wxButton(this, wxID_CANCEL, "CANCEL");
    buttons->Add(okButton, 0, wxRIGHT, 8);
    buttons->Add(cancelButton);
    top->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 8);
    SetSizerAndFit(top);

    // The handlers do not skip their events, so the default dialog handling of OK and CANCEL does
    // not run and ok() and cancel() alone decide whether the dialog ends. Escape and the window's
    // close box arrive at cancel() too.
    m_pract->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { choosePractice(e.GetSelection()); });
    m_ins->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { chooseInsurance(e.GetSelection()); });
    okButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ok(); });
    cancelButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cancel(); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { cancel(); });
    showModel();
}

void CSelectPracticeDlg::showModel() {
    // Refills a list from scratch. Setting the selection from code raises no choice event, so
    // showModel can be called from the choice handlers without calling them again.
    auto fill = [](wxChoice* c, const std::vector<std::string>& entries, int sel) {
        c->Clear();
        for (const auto& e : entries) c->Append(toWx(e));
        c->SetSelection(sel);
    };
    fill(m_pract, m_model.practiceEntries(), m_model.practiceSelection());
    fill(m_ins, m_model.insuranceEntries(), m_model.insuranceSelection());
    // ChangeValue, unlike SetValue, sends no text event.
    m_practName->ChangeValue(toWx(m_model.getPractice()));
    m_insName->ChangeValue(toWx(m_model.getInsurance()));
}

void CSelectPracticeDlg::choosePractice(int index) {
    // A new practice can change the insurance side of the model as well, so both lists and both
    // key boxes are repainted, not just the one clicked.
    m_model.practSelectedIndexChanged(index);
    showModel();
}

void CSelectPracticeDlg::chooseInsurance(int index) {
    m_model.insSelectedIndexChanged(index);
    showModel();
}

void CSelectPracticeDlg::ok() {
    // A refusal by the model leaves the dialog open after the message, so the user can still pick
    // an insurance.
    if (!m_model.OKButton_Click()) {
        tell(SelectPractice::kNoInsurance, SelectPractice::kTitle);
        return;
    }
    showModel();
    finish(*this, wxID_OK);
}

void CSelectPracticeDlg::cancel() {
    // Answering Yes accepts the selection through ok() instead of cancelling. If ok() then finds
    // no insurance, the dialog stays open, which is why this branch returns without reaching
    // finish. Any other answer, or no need to ask, ends with wxID_CANCEL.
    if (m_model.cancelNeedsQuestion() &&
        wxGetApp().ShowMessageBox(SelectPractice::kCancelQuestion, SelectPractice::kCancelCaption,
                                  vq::MB_TYPE_YES_NO) == vq::ANSWER_YES) {
        ok();
        return;
    }
    finish(*this, wxID_CANCEL);
}

bool SelectPracticeAndInsurance(CVarnoquisteApp& app, wxWindow* parent, CString& practice, CString& insurance) {
    SelectPractice model;
    try {
        model.SelectPractice_Load();
    } catch (const vq::db::DbError& e) {
        tell(e.what(), SelectPractice::kTitle);
    }
    // An unreachable database leaves the lists empty: the keys in force stay.
    showConnectionFailure();
    CSelectPracticeDlg dlg(parent, model);
    // On cancel the caller's two keys are untouched. After OK both are overwritten before the
    // blank test, so a caller must check the result before using them: a key of blanks alone trims
    // to empty and gives false.
    if (app.RunModal(dlg) != wxID_OK) return false;
    practice = CString(model.getPractice());
    insurance = CString(model.getInsurance());
    practice.Trim();
    insurance.Trim();
    return !practice.IsEmpty() && !insurance.IsEmpty();
}

// ---- practice grid ----

CEditPracticeDlg::CEditPracticeDlg(wxWindow* parent, EditPractice& model)
    : wxDialog(parent, wxID_ANY, EditPractice::kTitle, wxDefaultPosition, wxSize(820, 420),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_model(model) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_message = new wxStaticText(this, wxID_ANY, "");
    top->Add(m_message, 0, wxALL | wxEXPAND, 6);
    m_grid = new wxGrid(this, wxID_ANY);
    // Created with no rows; showModel adds them and may be called any number of times, whereas
    // CreateGrid may be called just once.
    m_grid->CreateGrid(0, static_cast<int>(EditPractice::headers().size()));
    // Dragging a column changes its position on screen, not its index, so the fixed column numbers
    // used here stay valid.
    m_grid->EnableDragColMove(true);
    for (std::size_t c = 0; c < EditPractice::headers().size(); ++c)
        m_grid->SetColLabelValue(static_cast<int>(c), toWx(EditPractice::headers()[c]));
    top->Add(m_grid, 1, wxALL | wxEXPAND, 6);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* reloadButton = new wxButton(this, wxID_ANY, "Reload");
    reloadButton->SetName("reload");
    auto* applyButton = new wxButton(this, wxID_APPLY, "Apply");
    auto* cancelButton = new wxButton(this, wxID_CANCEL, "CANCEL");
    auto* okButton = new wxButton(this, wxID_OK, "OK");
    for (wxButton* b : {reloadButton, applyButton, cancelButton, okButton}) buttons->Add(b, 0, wxLEFT, 8);
    top->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 8);
    SetSizer(top);

    m_grid->Bind(wxEVT_GRID_CELL_CHANGED, &CEditPracticeDlg::onCellChanged, this);
    reloadButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { reload(); });
    applyButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { apply(); });
    okButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ok(); });
    cancelButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cancel(); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { cancel(); });
    showModel();
}

// The grid shows the model's rows and, last, the line where a new row is
// typed.
void CEditPracticeDlg::showModel() {
    showMessageLine(m_message, toWx(m_model.connectionError()));
    int want = static_cast<int>(m_model.grid().rowCount()) + 1;
    if (m_grid->GetNumberRows() > want) m_grid->DeleteRows(want, m_grid->GetNumberRows() - want);
    if (m_grid->GetNumberRows() < want) m_grid->AppendRows(want - m_grid->GetNumberRows());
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
            m_grid->SetCellValue(r, c, newLine ? wxString() : toWx(m_model.displayText(row, col)));
            m_grid->SetReadOnly(r, c, !newLine && m_model.grid().isReadOnly(row, col));
            if (isComboColumn(c)) m_grid->SetCellEditor(r, c, new ChoiceCellEditor(c == 4 ? catalogs : yesNo));
        }
    }
    m_grid->AutoSizeColumns(false);
    for (int c : kComboColumns) m_grid->SetColSize(c, std::max(90, m_grid->GetColSize(c)));
}

void CEditPracticeDlg::cellTyped(int row, int col, const wxString& text) {
    auto& table = m_model.grid();
    if (row < 0 || col < 0 || col >= static_cast<int>(table.columns().size())) return;
    auto r = static_cast<std::size_t>(row), c = static_cast<std::size_t>(col);
    // A row equal to rowCount is allowed, being the typing line; anything beyond is ignored.
    if (r > table.rowCount()) return;
    std::string value = fromWx(text);
    // On success value now holds the stored value, not the display text. The typing line is
    // compared with an empty text, so picking "N" there is a choice, while "N" in a row already
    // showing "N" is not. A refused text is removed from the screen by the repaint.
    if (isComboColumn(col) && !comboChoice(r < table.rowCount() ? m_model.displayText(r, c) : std::string(),
                                           col == 4 ? m_model.sqlCatalogChoices() : m_model.yesNoChoices(), value)) {
        showModel();
        return;
    }
    if (r == table.rowCount()) {
        // Blanks alone start no row.
        if (vq::trimmed(value).empty()) {
            showModel();
            return;
        }
        // The row must exist before setCell: with 3 rows, r is 3 and becomes a valid index once
        // the row is added.
        table.addRow();
    }
    table.setCell(r, c, value);
    showModel();
}

void CEditPracticeDlg::onCellChanged(wxGridEvent& e) {
    // The cell-changed event comes after the grid has taken the new text, so the cell itself is
    // read; the event's own string holds the old value.
    cellTyped(e.GetRow(), e.GetCol(), m_grid->GetCellValue(e.GetRow(), e.GetCol()));
}

void CEditPracticeDlg::addRow() {
    m_model.grid().addRow();
    showModel();
}

void CEditPracticeDlg::reload() {
    try {
        m_model.reload();
    } catch (const vq::db::DbError& e) {
        tell(e.what(), EditPractice::kTitle);
    }
    // Checked after the catch, so a connection problem the model recorded is told whether or not
    // reload threw. The repaint follows in either case and shows what the model now holds.
    if (!m_model.connectionBox().empty()) tell(m_model.connectionBox(), kConnectionErrorCaption);
    showModel();
}

bool CEditPracticeDlg::apply() {
    // On failure this returns before the repaint and the false result keeps ok() from closing the
    // dialog.
    if (!saveGridEdits(m_grid, EditPractice::kTitle, [this] { m_model.savePractice(); })) return false;
    showModel();
    return true;
}

void CEditPracticeDlg::ok() {
    if (apply()) finish(*this, wxID_OK);
}

// Closes without asking and without saving. Rows already saved by an earlier Apply are not undone.
void CEditPracticeDlg::cancel() { finish(*this, wxID_CANCEL); }

void EditPractices(CVarnoquisteApp& app, wxWindow* parent) {
    EditPractice model;
    try {
        if (!model.EditPractice_Load()) tell(model.connectionBox(), kConnectionErrorCaption);
    } catch (const vq::db::DbError& e) {
        tell(e.what(), EditPractice::kTitle);
    }
    // The dialog keeps a reference to the model, so the model has to be declared first and outlive
    // it.
    CEditPracticeDlg dlg(parent, model);
    app.RunModal(dlg);
    // Run whatever the dialog returned, because Apply followed by CANCEL has saved rows too.
    CCurPracticeTbl.loadFromFile();
}

// ---- NoNPI grid ----

CEditNoNPIDlg::CEditNoNPIDlg(wxWindow* parent, EditNoNPI& model)
    : wxDialog(parent, wxID_ANY, EditNoNPI::kTitle, wxDefaultPosition, wxSize(588, 308),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_model(model) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_grid = new wxGrid(this, wxID_ANY);
    m_grid->CreateGrid(0, static_cast<int>(EditNoNPI::headers().size()));
    m_grid->EnableDragColMove(true);
    for (std::size_t c = 0; c < EditNoNPI::headers().size(); ++c)
        m_grid->SetColLabelValue(static_cast<int>(c), toWx(EditNoNPI::headers()[c]));
    top->Add(m_grid, 1, wxALL | wxEXPAND, 6);
    m_message = new wxStaticText(this, wxID_ANY, "");
    m_message->SetName("bottomMessage");
    top->Add(m_message, 0, wxLEFT | wxRIGHT | wxEXPAND, 6);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* reloadButton = new wxButton(this, wxID_ANY, "Reload");
    reloadButton->SetName("reload");
    auto* applyButton = new wxButton(this, wxID_APPLY, "Apply");
    auto* cancelButton = new wxButton(this, wxID_CANCEL, "CANCEL");
    auto* okButton = new wxButton(this, wxID_OK, "OK");
    for (wxButton* b : {reloadButton, applyButton, cancelButton, okButton}) buttons->Add(b, 0, wxLEFT, 8);
    top->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 8);
    SetSizer(top);

    // Unlike the practice grid, this forwards the event straight from the lambda; the cell already
    // holds the new text here.
    m_grid->Bind(wxEVT_GRID_CELL_CHANGED, [this](wxGridEvent& e) {
        cellTyped(e.GetRow(), e.GetCol(), m_grid->GetCellValue(e.GetRow(), e.GetCol()));
    });
    reloadButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { reload(); });
    applyButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { apply(); });
    okButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ok(); });
    cancelButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cancel(); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { cancel(); });
    showModel();
}

// The rows, then the line where a new row is typed; every cell editable.
void CEditNoNPIDlg::showModel() {
    int want = static_cast<int>(m_model.grid().rowCount()) + 1;
    if (m_grid->GetNumberRows() > want) m_grid->DeleteRows(want, m_grid->GetNumberRows() - want);
    if (m_grid->GetNumberRows() < want) m_grid->AppendRows(want - m_grid->GetNumberRows());
    wxArrayString schedules;
    for (const auto& c : m_model.scheduleChoices()) schedules.Add(toWx(c.display));
    for (int r = 0; r < want; ++r) {
        bool newLine = r == want - 1;
        for (int c = 0; c < m_grid->GetNumberCols(); ++c) {
            auto row = static_cast<std::size_t>(r), col = static_cast<std::size_t>(c);
            m_grid->SetCellValue(r, c, newLine ? wxString() : toWx(m_model.displayText(row, col)));
            // Column 0 is the schedule, the one combo of this grid. Other columns keep the grid's
            // default text editor.
            if (c == 0) m_grid->SetCellEditor(r, c, new ChoiceCellEditor(schedules));
        }
    }
    m_grid->AutoSizeColumns(false);
    m_grid->SetColSize(0, std::max(90, m_grid->GetColSize(0)));
}

void CEditNoNPIDlg::cellTyped(int row, int col, const wxString& text) {
    auto& table = m_model.grid();
    if (row < 0 || col < 0 || col >= static_cast<int>(table.columns().size())) return;
    auto r = static_cast<std::size_t>(row), c = static_cast<std::size_t>(col);
    if (r > table.rowCount()) return;
    std::string value = fromWx(text);
    // The schedule stores a choice made; an empty cell shows "DEFAULT".
    if (col == 0 && !comboChoice(r < table.rowCount() ? m_model.displayText(r, c) : std::string("DEFAULT"),
                                 m_model.scheduleChoices(), value)) {
        showModel();
        return;
    }
    if (r == table.rowCount()) {
        // Tested on the stored value, so a choice that stores only blanks starts no row either.
        if (vq::trimmed(value).empty()) {
            showModel();
            return;
        }
        table.addRow();
    }
    table.setCell(r, c, value);
    showModel();
}

void CEditNoNPIDlg::reload() {
    try {
        // The two kinds of failure are told differently: a false result through showLoadFailure, a
        // thrown database error by its own text. The grid is repainted after both.
        if (!m_model.reload()) showLoadFailure();
    } catch (const vq::db::DbError& e) {
        tell(e.what(), EditNoNPI::kTitle);
    }
    showModel();
}

void CEditNoNPIDlg::showLoadFailure() {
    // Can show two boxes in turn: the connection details when the model has any, then the general
    // message in every case.
    if (!m_model.connectionBox().empty()) tell(m_model.connectionBox(), kConnectionErrorCaption);
    tell(m_model.connectionMessage(), EditNoNPI::kConnectionCaption);
}

bool CEditNoNPIDlg::apply() {
    if (!saveGridEdits(m_grid, EditNoNPI::kTitle, [this] { m_model.saveFile(); })) return false;
    showModel();
    return true;
}

void CEditNoNPIDlg::ok() {
    if (apply()) finish(*this, wxID_OK);
}

void CEditNoNPIDlg::cancel() { finish(*this, wxID_CANCEL); }

void EditNoNPITable(CVarnoquisteApp& app, wxWindow* parent) {
    EditNoNPI model;
    bool loaded = false;
    try {
        loaded = model.EditFile_Load();
    } catch (const vq::db::DbError& e) {
        tell(e.what(), EditNoNPI::kTitle);
        // The error has just been told, so the flag is set to keep showLoadFailure from adding
        // further boxes for the same load.
        loaded = true;
    }
    CEditNoNPIDlg dlg(parent, model);
    // Needs the dialog object, so it comes after construction, but before RunModal, so the user
    // reads the failure before the grid opens.
    if (!loaded) dlg.showLoadFailure();
    app.RunModal(dlg);
}
