/*
 * Puts windows over editor models for the pay table, the practice parameters and the insurance
 * defaults, and makes new parameter files by copying. The command functions at the end set up a
 * model with InitializeParam and then run its dialog, whose constructor calls OnInitDialog and
 * fills the controls. What the user does goes to the model first and the controls are then
 * refreshed from it, so the screen shows what the model kept. Closing asks the model's question
 * and passes the answer to DestroyWindow; false from it keeps the window open. Dialogs hold their
 * model by reference, so the model must outlive them.
 */
#include "gui/gui_editors.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/grid.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>

#include "app/folders.h"
#include "gui/gui_app.h"
#include "gui/select_folder_dialog.h"
#include "gui/gui_frame.h"
#include "gui/window_helpers.h"
#include "app/resource_ids.h"
#include "app/selection.h"
#include "config/cfgparam.h"
#include "editors/nonpi_form.h"
#include "platform/paths.h"
#include "tables/ctlfile.h"
#include "tables/globals.h"

namespace {


// The comparison is case-sensitive: "a.cfg" ends with ".cfg", "A.CFG" does not. The length is
// tested first because the subtraction would wrap round for a text shorter than the tail.
bool endsWith(const std::string& s, const char* tail) {
    std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// OLE colours are 0x00BBGGRR.
wxColour oleColour(unsigned long c) {
    // The lowest byte is red: 0x00FF8000 gives red 0, green 128 and blue 255.
    return wxColour(static_cast<unsigned char>(c & 0xff), static_cast<unsigned char>((c >> 8) & 0xff),
                    static_cast<unsigned char>((c >> 16) & 0xff));
}

// The closing question of a model, asked Yes/No with an empty caption;
// false when there is none or the answer is No.
bool askToSave(const std::string& question) {
    // No question means no message box, and the model's DestroyWindow is then told not to save.
    if (question.empty()) return false;
    return wxGetApp().ShowMessageBox(question, "", vq::MB_TYPE_YES_NO) == vq::ANSWER_YES;
}

void tellFailure(const std::string& text, const char* title) {
    wxGetApp().ShowMessageBox(text, title, vq::MB_TYPE_OK);
}

}  // namespace

// ---- pay table ----

CEditPayDlg::CEditPayDlg(wxWindow* parent, CEditPay& model)
    : wxDialog(parent, 167, "Change Pay Table", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_model(model) {
    // Comes first because the title, the row count and the cells below are read from the model it
    // prepares.
    m_model.OnInitDialog();
    SetTitle(toWx(m_model.title()));
    m_grid = new wxGrid(this, 1125, wxDefaultPosition, wxSize(760, 420));
    // The model's row 0 and column 0 hold the headings, which the grid shows as labels. The grid
    // is therefore one smaller each way, and its cell (0, 0) is the model's (1, 1).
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

    // Sent for the user's edits and not for SetCellValue, so showModel and cellTyped can write
    // cells without setting off another round.
    m_grid->Bind(wxEVT_GRID_CELL_CHANGED, &CEditPayDlg::onCellChanged, this);
    m_grid->Bind(wxEVT_GRID_SELECT_CELL, &CEditPayDlg::onSelectCell, this);
    // Bound to the inner window, which has the keyboard focus while the user moves through the
    // cells.
    m_grid->GetGridWindow()->Bind(wxEVT_KEY_DOWN, &CEditPayDlg::onGridKey, this);
    saveBtn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { save(); });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cancel(); }, wxID_CANCEL);
    // OK is not shown here, so the close box is the way to close with the
    // question about unsaved changes; Cancel and Escape drop them.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        // Veto may be called only when CanVeto allows it. The event isn't skipped, so the
        // toolkit's default closing, which acts as Cancel, doesn't drop the changes.
        if (!tryClose() && e.CanVeto()) e.Veto();
    });
}

// Copies the whole model into the grid, after fitting the row count, so it can be called whenever
// the model may have changed.
void CEditPayDlg::showModel() {
    const int rows = m_model.Rows() - 1;
    if (m_grid->GetNumberRows() < rows) m_grid->AppendRows(rows - m_grid->GetNumberRows());
    if (m_grid->GetNumberRows() > rows) m_grid->DeleteRows(rows, m_grid->GetNumberRows() - rows);
    // Repainting is held back until EndBatch, so filling the cells draws the grid once.
    m_grid->BeginBatch();
    m_grid->SetCornerLabelValue(toWx(m_model.TextMatrix(0, 0)));
    for (int c = 1; c < CEditPay::kCols; ++c) m_grid->SetColLabelValue(c - 1, toWx(m_model.TextMatrix(0, c)));
    const wxColour fore = m_grid->GetDefaultCellTextColour(), back = m_grid->GetDefaultCellBackgroundColour();
    for (int r = 1; r <= rows; ++r) {
        m_grid->SetRowLabelValue(r - 1, toWx(m_model.TextMatrix(r, 0)));
        for (int c = 1; c < CEditPay::kCols; ++c) {
            m_grid->SetCellValue(r - 1, c - 1, toWx(m_model.TextMatrix(r, c)));
            CEditPay::CellColour cc = m_model.cellColour(r, c);
            // A colour of 0 stands for the grid's default. It is set explicitly so that a cell
            // that had a colour before goes back to plain.
            m_grid->SetCellTextColour(r - 1, c - 1, cc.fore ? oleColour(cc.fore) : fore);
            m_grid->SetCellBackgroundColour(r - 1, c - 1, cc.back ? oleColour(cc.back) : back);
        }
    }
    m_grid->EndBatch();
}

// Replays the edit on the model as its own edit box would take it: mark the cell, open the box,
// close it with the text. The mark must come first, as HideEditBox is given no position. Typing in
// grid cell (2, 3) edits the model's (3, 4).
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

// Keeps the model's marked cell the same as the grid's cursor when the user clicks or tabs to
// another cell.
void CEditPayDlg::onSelectCell(wxGridEvent& e) {
    m_model.SetRowCol(e.GetRow() + 1, e.GetCol() + 1);
    e.Skip();
}

void CEditPayDlg::onGridKey(wxKeyEvent& e) {
    // Up and down move the model's row marker along with the grid cursor.
    if (!m_grid->IsCellEditControlShown() && (e.GetKeyCode() == WXK_DOWN || e.GetKeyCode() == WXK_UP)) {
        // The marker is put on the cursor's present cell before the move, so the model steps from
        // where the user really is. While a cell is being edited the arrows belong to its editor
        // and the model isn't told.
        m_model.SetRowCol(m_grid->GetGridCursorRow() + 1, m_grid->GetGridCursorCol() + 1);
        if (e.GetKeyCode() == WXK_DOWN) m_model.OnKeyDownGrid();
        else m_model.OnKeyUpGrid();
        showModel();
    }
    // Skipped for all keys, so the grid still moves its own cursor and handles the rest.
    e.Skip();
}

bool CEditPayDlg::save() {
    // Text still in an open cell editor hasn't reached the model yet; storing it sends the
    // cell-changed event, which takes it there through cellTyped.
    if (m_grid->IsCellEditControlShown()) m_grid->SaveEditControlValue();
    // The target is the global name that EditPayTable sets before it opens this dialog. The dialog
    // stays open whether or not the write works.
    if (m_model.saveToFile(sEditPayTableFilename)) {
        showModel();
        return true;
    }
    tellFailure(m_model.lastError().empty() ? "The pay table could not be written to " + sEditPayTableFilename.str() + "."
                                            : m_model.lastError(),
                "Change Pay Table");
    return false;
}

bool CEditPayDlg::tryClose() {
    // Done before the question is asked, so that an edit still in progress counts as a change.
    if (m_grid->IsCellEditControlShown()) m_grid->SaveEditControlValue();
    if (!m_model.DestroyWindow(askToSave(m_model.closingQuestion()))) {
        tellFailure(m_model.lastError().empty() ? "The pay table could not be written; the changes are kept."
                                                : m_model.lastError(),
                    "Change Pay Table");
        return false;
    }
    // EndModal is valid only for a dialog running modally; a caller that shows it otherwise goes
    // by the return value.
    if (IsModal()) EndModal(wxID_OK);
    return true;
}

void CEditPayDlg::cancel() {
    // Closing the editor can still send its text to the model, so it has to happen before
    // OnCancel.
    if (m_grid->IsCellEditControlShown()) m_grid->DisableCellEditControl();
    m_model.OnCancel();
    if (IsModal()) EndModal(wxID_CANCEL);
}

// ---- parameter editor ----

CEditCfgDlg::CEditCfgDlg(wxWindow* parent, CEditCfg& model)
    : wxDialog(parent, 141, "Change Insurance Practice Parameters"), m_model(model) {
    // The title and the values that showModel puts in the boxes come from the model, so it is
    // prepared first.
    m_model.OnInitDialog();
    SetTitle(toWx(m_model.title()));
    SetToolTip(CEditCfg::tooltip(0));
    wxArrayString choices;
    for (const std::string& m : CEditCfg::matchChoices()) choices.Add(toWx(m));
    // The sorted list no longer has the model's order, so a choice is passed on as text and never
    // as a position.
    choices.Sort();
    // The controls in dialog order, two to a row, under their group
    // captions.
    auto* sections = new wxBoxSizer(wxVERTICAL);
    wxFlexGridSizer* grid = nullptr;
    // Starts a new block and makes it the current grid, which the loop below fills through the
    // captured pointer. A row has six columns, label, control and extra twice over; columns 1 and
    // 4 are the controls, and they take the spare width.
    auto newSection = [&](const char* caption) {
        if (caption) {
            auto* t = new wxStaticText(this, wxID_ANY, caption);
            t->SetFont(t->GetFont().Bold());
            sections->Add(t, 0, wxTOP | wxBOTTOM, 6);
        }
        grid = new wxFlexGridSizer(6, 4, 8);
        grid->AddGrowableCol(1, 1);
        grid->AddGrowableCol(4, 1);
        sections->Add(grid, 0, wxEXPAND);
    };
    newSection(nullptr);
    for (const CEditCfg::Control& c : CEditCfg::controls()) {
        // A control adds three items, so a block of three controls stands at nine and takes three
        // spacers to reach twelve.
        if (const char* caption = CEditCfg::groupCaption(c.id)) {
            // The row in progress is closed first.
            while (grid->GetChildren().GetCount() % 6) grid->AddSpacer(0);
            newSection(caption);
        }
        wxWindow* w = nullptr;
        switch (c.kind) {
            case CEditCfg::Kind::Edit: w = new wxTextCtrl(this, c.id, "", wxDefaultPosition, wxSize(200, -1)); break;
            case CEditCfg::Kind::Combo:
                w = new wxComboBox(this, c.id, "", wxDefaultPosition, wxSize(200, -1), choices, wxCB_DROPDOWN);
                break;
            default: w = new wxCheckBox(this, c.id, ""); break;
        }
        if (const char* tip = CEditCfg::tooltip(c.id); tip && *tip) w->SetToolTip(tip);
        // The map only points at the controls; the dialog, as their parent window, destroys them.
        m_controls[c.id] = w;
        grid->Add(new wxStaticText(this, wxID_ANY, c.label), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(w, 1, wxEXPAND);
        // The third column must get an item in all cases, be it button, hint or spacer, or the
        // controls after it would slide one column over.
        if (c.browseId) {
            auto* b = new wxButton(this, c.browseId, "Browse");
            if (const char* tip = CEditCfg::tooltip(c.browseId); tip && *tip) b->SetToolTip(tip);
            b->Bind(wxEVT_BUTTON, [this, id = c.browseId](wxCommandEvent&) { browse(id); });
            grid->Add(b);
        } else if (const char* hint = CEditCfg::hint(c.id)) {
            grid->Add(new wxStaticText(this, wxID_ANY, hint), 0, wxALIGN_CENTER_VERTICAL);
        } else {
            grid->AddSpacer(0);
        }
        if (c.kind == CEditCfg::Kind::Edit || c.kind == CEditCfg::Kind::Combo) {
            // The event is skipped because the toolkit's own control needs to see the loss of
            // focus too. The id is copied, so the handler doesn't depend on the loop variable.
            w->Bind(wxEVT_KILL_FOCUS, [this, id = c.id](wxFocusEvent& e) {
                handOver(id);
                e.Skip();
            });
            // An entry picked from a combo's list is stored at once: a list
            // opened from its arrow never gives the box the focus it would
            // lose.
            if (auto* cb = dynamic_cast<wxComboBox*>(w))
                cb->Bind(wxEVT_COMBOBOX, [this, cb, id = c.id](wxCommandEvent& e) {
                    // The position refers to the sorted list in the box, so the text is fetched
                    // from the box itself; without a position the box's own text is used.
                    typed(id, e.GetSelection() >= 0 ? cb->GetString(static_cast<unsigned>(e.GetSelection()))
                                                    : cb->GetValue());
                });
            // The limit applies to typing only: a stored longer value shows
            // whole and may be shortened, never lengthened.
            w->Bind(wxEVT_TEXT, [this, w, max = c.maxChars](wxCommandEvent& e) {
                limitTyping(w, max);
                e.Skip();
            });
        } else {
            // A check box stores its change at the click, which is why handOverAll can leave check
            // boxes out.
            w->Bind(wxEVT_CHECKBOX, [this, id = c.id](wxCommandEvent&) { clicked(id); });
        }
    }
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(sections, 1, wxALL | wxEXPAND, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* saveBtn = new wxButton(this, wxID_SAVE, "Save");
    saveBtn->SetToolTip(CEditCfg::tooltip(3));
    auto* resetBtn = new wxButton(this, wxID_RESET, "Reset");
    resetBtn->SetToolTip(CEditCfg::tooltip(4));
    buttons->Add(saveBtn, 0, wxRIGHT, 8);
    buttons->Add(resetBtn, 0, wxRIGHT, 8);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxRIGHT, 8);
    buttons->Add(new wxButton(this, wxID_OK, "OK"));
    top->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 8);
    SetSizerAndFit(top);
    showModel();

    saveBtn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { save(); });
    resetBtn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { reset(); });
    // There is no handler for the close box here: the toolkit turns it into Cancel, so closing
    // that way drops the changes without a question.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cancel(); }, wxID_CANCEL);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { tryClose(); }, wxID_OK);
}

// Null for an unknown id. The casts in showControl, handOver and limitTyping turn that into null
// again, so nothing happens.
wxWindow* CEditCfgDlg::control(int id) const {
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

void CEditCfgDlg::limitTyping(wxWindow* w, int maxChars) {
    // The box never takes more than it holds now or the limit, whichever is
    // more; set after the text, since the toolkit drops a whole text that a
    // smaller limit would not take.
    auto* entry = dynamic_cast<wxTextEntry*>(w);
    if (!entry) return;
    const unsigned long now = static_cast<unsigned long>(entry->GetValue().length());
    // With a limit of 10 and a stored text of 14 the box takes 14; cut to 12 it takes 12, and from
    // 10 down the limit is 10 again. A bare limit of 10 would block the user from correcting the
    // long text.
    entry->SetMaxLength(std::max(static_cast<unsigned long>(maxChars), now));
}

// Refreshes a single control from the model, text for boxes and the tick for check boxes, without
// touching what is typed in the others.
void CEditCfgDlg::showControl(const CEditCfg::Control& c) {
    wxWindow* w = control(c.id);
    const wxString text = toWx(m_model.shownText(c.id));
    if (auto* entry = dynamic_cast<wxTextEntry*>(w); entry && c.maxChars) {
        entry->SetMaxLength(0);  // no limit while the stored value goes in
        entry->ChangeValue(text);
        // ChangeValue sends no text event, so the handler that normally renews the limit doesn't
        // run and it is set again here.
        limitTyping(w, c.maxChars);
    } else if (auto* ch = dynamic_cast<wxCheckBox*>(w)) {
        ch->SetValue(m_model.isChecked(c.id));
    }
}

void CEditCfgDlg::showModel() {
    for (const CEditCfg::Control& c : CEditCfg::controls()) showControl(c);
}

// The model decides what becomes of the text, and the box is then rewritten with the result. An id
// that is not in the control table is ignored.
void CEditCfgDlg::typed(int id, const wxString& text) {
    const CEditCfg::Control* c = CEditCfg::control(id);
    if (!c) return;
    m_model.OnKillFocus(id, fromWx(text));
    showControl(*c);
}

void CEditCfgDlg::clicked(int id) {
    const CEditCfg::Control* c = CEditCfg::control(id);
    if (!c) return;
    m_model.OnClicked(id);
    showControl(*c);
}

// The button's id leads to the control it serves, whose browseFolder flag chooses between the
// folder picker and the file chooser. An empty result means nothing was chosen and leaves the
// model alone.
void CEditCfgDlg::browse(int browseId) {
    const CEditCfg::Control* c = CEditCfg::controlOfBrowse(browseId);
    if (!c) return;
    CVarnoquisteApp& app = wxGetApp();
    if (c->browseFolder) {
        CString chosen = pickFolder(app, this, m_model.folderBrowseStart(browseId, sCurDir));
        if (chosen.IsEmpty()) return;
        m_model.OnFolderChosen(browseId, chosen);
    } else {
        CString configDir = GetDefaultDir(&app, MENU_TABLE_FILES);
        std::string start = m_model.tableBrowseStart(browseId, configDir).str();
        std::size_t cut = start.rfind('/');
        // The folder part keeps its slash: "/data/cfg/pay.tbl" splits into "/data/cfg/" and
        // "pay.tbl". A bare "pay.tbl" is looked for in the configuration folder.
        std::string folder = cut == std::string::npos ? configDir.str() : start.substr(0, cut + 1);
        std::string name = cut == std::string::npos ? start : start.substr(cut + 1);
        std::string chosen = app.ChooseFile("Varnoquiste", folder, name, CEditCfg::kTableFilter);
        if (chosen.empty()) return;
        m_model.OnTableFileChosen(browseId, CString(chosen));
    }
    showControl(*c);
}

CString pickFolder(CVarnoquisteApp& app, wxWindow* parent, const CString& start) {
    // The shell's folder picker: its "Select" refuses a malformed name and
    // offers to create a missing folder.
    CSelectFolderDialog dlg(false, toWx(start), "", parent);
    // Any ending but OK gives an empty string, which browse() takes as no choice.
    if (app.RunModal(dlg) != wxID_OK) return CString();
    return fromWx(dlg.GetSelectedPath());
}

// Reads the box's present text whether or not it has the focus; a check box matches neither cast
// and is passed over.
void CEditCfgDlg::handOver(int id) {
    wxWindow* w = control(id);
    if (auto* t = dynamic_cast<wxTextCtrl*>(w)) typed(id, t->GetValue());
    else if (auto* cb = dynamic_cast<wxComboBox*>(w)) typed(id, cb->GetValue());
}

void CEditCfgDlg::handOverAll() {
    // A box whose text is what the model shows stores nothing.
    for (const CEditCfg::Control& c : CEditCfg::controls())
        if (c.kind == CEditCfg::Kind::Edit || c.kind == CEditCfg::Kind::Combo) handOver(c.id);
}

bool CEditCfgDlg::save() {
    handOverAll();
    if (m_model.OnSaveCfg()) return true;
    // The connection error goes first as the more basic cause, then the save error, and the fixed
    // sentence only when the model gives neither.
    std::string why = !m_model.connectionError().empty() ? m_model.connectionError() : m_model.saveError();
    tellFailure(why.empty() ? "The parameters could not be saved." : why, "Connection Error");
    return false;
}

// The boxes are not handed over first, as showModel overwrites them with the restored values
// anyway.
void CEditCfgDlg::reset() { m_model.OnReturnToOrigParam(); showModel(); }

bool CEditCfgDlg::tryClose() {
    // Every box hands its text over first, not only the one with the focus.
    handOverAll();
    // The answer decides whether the model saves. False means that it could not, and the dialog
    // stays open with the values still in it.
    if (!m_model.DestroyWindow(askToSave(m_model.closingQuestion()))) {
        std::string why = !m_model.connectionError().empty() ? m_model.connectionError() : m_model.saveError();
        tellFailure(why.empty() ? "The parameters could not be saved; the changes are kept." : why, "Connection Error");
        return false;
    }
    if (IsModal()) EndModal(wxID_OK);
    return true;
}

void CEditCfgDlg::cancel() {
    m_model.OnCancel();
    if (IsModal()) EndModal(wxID_CANCEL);
}

// ---- insurance defaults ----

EditInsDefaultsDlg::EditInsDefaultsDlg(wxWindow* parent, EditInsDefaults& model)
    : wxDialog(parent, 103, "Insurance Default Parameter File"), m_model(model) {
    using E = EditInsDefaults;
    m_model.OnInitDialog();
    SetTitle(toWx(m_model.title()));
    SetToolTip(E::tooltip(0));
    // Sorting is harmless for the insurances, which are passed on as text. The versions must keep
    // the model's order, because they are exchanged with it by position.
    auto list = [](const std::vector<std::string>& entries, bool sorted) {
        wxArrayString a;
        for (const std::string& s : entries) a.Add(toWx(s));
        if (sorted) a.Sort();
        return a;
    };
    m_message = new wxStaticText(this, E::IDC_MESSAGE, "");
    m_current = new wxTextCtrl(this, E::IDC_CURVERSION, "", wxDefaultPosition, wxSize(120, -1), wxTE_READONLY);
    m_current->Disable();
    m_ins = new wxComboBox(this, E::IDC_CHOOSEINS, "", wxDefaultPosition, wxSize(320, -1),
                           list(E::insuranceEntries(), true), wxCB_DROPDOWN | wxCB_SORT);
    m_ins->SetMaxLength(E::kMaxChars);
    m_nm109 = new wxCheckBox(this, E::IDC_NM109, "Check if Insurance wants NPI in NM109");
    m_npiRef = new wxComboBox(this, E::IDC_NPIREF, "", wxDefaultPosition, wxSize(320, -1),
                              list(E::npiRefEntries(), false), wxCB_DROPDOWN);
    m_npiRef->SetMaxLength(E::kMaxChars);
    m_version = new wxComboBox(this, E::IDC_VERSION, "", wxDefaultPosition, wxSize(320, -1),
                               list(E::versionEntries(), false), wxCB_DROPDOWN | wxCB_READONLY);
    m_version->SetToolTip(E::tooltip(E::IDC_VERSION));
    m_npi = new wxCheckBox(this, E::IDC_NPI, "Check if you want to send NPI ");
    m_npi->SetToolTip(E::tooltip(E::IDC_NPI));

    auto* grid = new wxFlexGridSizer(2, 6, 8);
    grid->AddGrowableCol(1, 1);
    grid->Add(new wxStaticText(this, wxID_ANY, "Current System Version:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_current);
    grid->Add(new wxStaticText(this, wxID_ANY, "New System Version:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_version, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, "Insurance to Change:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_ins, 1, wxEXPAND);
    grid->AddSpacer(0);
    grid->Add(m_npi);
    grid->AddSpacer(0);
    grid->Add(m_nm109);
    grid->Add(new wxStaticText(this, wxID_ANY, "NPI References to Send"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(m_npiRef, 1, wxEXPAND);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_message, 0, wxALL | wxEXPAND, 8);
    top->Add(grid, 1, wxLEFT | wxRIGHT | wxEXPAND, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* saveBtn = new wxButton(this, E::IDC_SAVE, "SAVE");
    auto* resetBtn = new wxButton(this, wxID_RESET, "Reset");
    buttons->Add(saveBtn, 0, wxRIGHT, 8);
    buttons->Add(resetBtn, 0, wxRIGHT, 8);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxRIGHT, 8);
    buttons->Add(new wxButton(this, wxID_OK, "OK"));
    top->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 8);
    SetSizerAndFit(top);
    showModel();

    // The guard holds for every way of changing the insurance: the focus
    // entering the box, its list dropping down from the arrow (which takes
    // no focus), and a choice made all the same.
    m_ins->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) {
        // When the guard refuses, the pick is dropped here, and the guard has already put the
        // former insurance back in the box.
        if (guardInsurance()) return;
        chooseInsurance(m_ins->GetValue());
    });
    m_ins->Bind(wxEVT_COMBOBOX_DROPDOWN, [this](wxCommandEvent&) {
        if (guardInsurance()) m_ins->Dismiss();
    });
    m_ins->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
        enterInsurance();
        e.Skip();
    });
    m_npiRef->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { chooseNpiRef(m_npiRef->GetValue()); });
    // A version picked from the list is stored at once: a read-only box
    // picked with the mouse may never get the focus it would lose.
    m_version->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { leaveVersion(m_version->GetSelection()); });
    m_version->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        leaveVersion(m_version->GetSelection());
        e.Skip();
    });
    m_npi->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { clickNpi(); });
    m_nm109->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { clickNm109(); });
    saveBtn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { save(); });
    resetBtn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { reset(); });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cancel(); }, wxID_CANCEL);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { tryClose(); }, wxID_OK);
}

// Called after each action on the model, so that one change can show in several controls. The
// setters used here send no change events, so the handlers aren't started again.
void EditInsDefaultsDlg::showModel() {
    showMessageLine(m_message, toWx(m_model.messageLine()));
    m_current->ChangeValue(toWx(m_model.currentVersion()));
    // A negative position means that no version is chosen, and the box is then left without a
    // selection.
    if (m_model.versionSelection() >= 0) m_version->SetSelection(m_model.versionSelection());
    else m_version->SetSelection(wxNOT_FOUND);
    m_ins->ChangeValue(toWx(m_model.insuranceText()));
    m_npi->SetValue(m_model.npiChecked());
    m_nm109->SetValue(m_model.nm109Checked());
    m_npiRef->ChangeValue(toWx(m_model.npiRefText()));
}

void EditInsDefaultsDlg::chooseInsurance(const wxString& entry) {
    m_model.OnSelchangeChooseIns(fromWx(entry));
    showModel();
}

void EditInsDefaultsDlg::enterInsurance() {
    bool away = m_model.OnSetfocusChooseIns();
    // Redrawn whether or not entry is allowed, and before the focus moves, so the message line is
    // current when the cursor lands in the version box.
    showModel();
    if (away) m_version->SetFocus();
}

bool EditInsDefaultsDlg::guardInsurance() {
    // Returns without redrawing when the change is allowed: showModel would put the old insurance
    // back in the box, and the handler still has to read the picked one from it.
    if (!m_model.OnSetfocusChooseIns()) return false;
    showModel();  // the insurance box shows the chosen insurance again
    m_version->SetFocus();
    return true;
}

void EditInsDefaultsDlg::clickNpi() { m_model.OnNpi(); showModel(); }
void EditInsDefaultsDlg::clickNm109() { m_model.OnNm109(); showModel(); }

void EditInsDefaultsDlg::chooseNpiRef(const wxString& entry) {
    m_model.OnSelchangeNpiref(fromWx(entry));
    showModel();
}

// The position is -1 when no version is chosen, and it is passed on as it is for the model to
// judge. Picking from the list and then leaving the box hands the same position over twice.
void EditInsDefaultsDlg::leaveVersion(int entryIndex) {
    m_model.OnKillfocusVersion(entryIndex);
    showModel();
}

// No message box here: how it went is shown through the message line that showModel refreshes.
void EditInsDefaultsDlg::save() { m_model.OnSave(); showModel(); }
void EditInsDefaultsDlg::reset() { m_model.OnReturnToOrigParam(); showModel(); }

bool EditInsDefaultsDlg::tryClose() {
    bool ok = m_model.DestroyWindow(askToSave(m_model.closingQuestion()));
    // Comes before the test, so that after a failed save the message line is up to date when the
    // window stays open.
    showModel();
    if (!ok) return false;  // the message line says why
    if (IsModal()) EndModal(wxID_OK);
    return true;
}

void EditInsDefaultsDlg::cancel() {
    m_model.OnCancel();
    if (IsModal()) EndModal(wxID_CANCEL);
}

// ---- new parameter file ----

CNewParameterName::CNewParameterName(wxWindow* parent, const wxString& name)
    : wxDialog(parent, 130, "New Parameter File Name") {
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, "Please enter a new parameter  file name."), 0, wxALL, 10);
    m_name = new wxTextCtrl(this, 1000, "", wxDefaultPosition, wxSize(320, -1));
    // Set through setName and not in the constructor call above, so that the length limit is
    // fitted to the name.
    setName(name);
    top->Add(m_name, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
    top->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxALIGN_RIGHT, 8);
    SetSizerAndFit(top);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { TryAccept(); }, wxID_OK);
    startTypingIn(this, m_name);
}

wxString CNewParameterName::name() const { return m_name->GetValue(); }
void CNewParameterName::setName(const wxString& name) {
    // Typing stops at 56 characters; a longer given name shows whole (the
    // toolkit would drop it) and is refused on OK.
    m_name->SetMaxLength(name.length() > static_cast<std::size_t>(kMaxName) ? 0 : kMaxName);
    m_name->ChangeValue(name);
}

// The length is tested again because setName lifts the limit for a longer given name. An empty
// name is accepted here; NewParameterFile stops on it afterwards.
bool CNewParameterName::TryAccept() {
    if (m_name->GetValue().length() > static_cast<std::size_t>(kMaxName)) {
        wxGetApp().ShowMessageBox("Please enter no more than 56 characters.", "Varnoquiste", vq::MB_TYPE_OK);
        m_name->SetFocus();
        return false;
    }
    if (IsModal()) EndModal(wxID_OK);
    else SetReturnCode(wxID_OK);
    return true;
}

// Adds the source's extension unless the name has a dot and is at least as long as the extension.
// With "cfg", "north" becomes "north.cfg", "a.b" stays as it is, and ".c" is too short and becomes
// ".c.cfg".
std::string newParameterFileName(const std::string& typed, const std::string& ext) {
    if (typed.size() < ext.size() || typed.find('.') == std::string::npos) return typed + "." + ext;
    return typed;
}

CString CreateNewParameterFile(vq::AppServices* app, const CString& from, const CString& newName) {
    std::string name = newName.str();
    const std::string src = from.str();
    auto tail = [](const std::string& s, std::size_t n) { return s.size() >= n ? s.substr(s.size() - n) : s; };
    // The last three characters have to match the source's, or its last four are appended: with a
    // source "old.cfg", the name "a.b" becomes "a.b.cfg" and "new.cfg" stays. A text shorter than
    // asked for is compared whole.
    if (tail(name, 3) != tail(src, 3)) name += tail(src, 4);
    // A plain name in the configuration folder, never one that exists: the
    // check sees the name with everything appended to it.
    Varnoquiste::NewParameterFileTarget target = Varnoquiste::newParameterFileTarget(sCurConfigDirName.str(), CString(name));
    if (!target.ok) {
        // Without an application object there is no window to show the refusal in, so it goes to
        // the system error output.
        if (app) app->ShowMessageBox(target.message, Varnoquiste::CNewParameterName::kExistsCaption, vq::MB_TYPE_OK);
        else outputSystemError(CString(target.message));
        return CString();
    }
    // The new path is returned only when CopyFile gives -1; with any other result the caller gets
    // an empty string and opens nothing.
    return CopyFile(from, CString(target.path)) == -1 ? CString(target.path) : CString();
}

void NewParameterFile(CVarnoquisteApp& app, const CString& startingDir, bool setDefaultNewName) {
    // Creates the folder if it can't be entered, then tries again. mkdir makes just the last part
    // of the path, and a failure doesn't stop the file chooser from opening.
    if (!changeCurrentDir(startingDir) && ::mkdir(startingDir.c_str(), 0755) == 0) changeCurrentDir(startingDir);
    std::string source = app.ChooseFile("Varnoquiste - New/Copy Parameter File", startingDir.str(), "*.cfg",
                                        "Configuration Files(*.cfg) |*.cfg|Table Files(*.tbl) |*.tbl||");
    if (source.empty()) return;
    const std::size_t slash = source.rfind('/');
    const std::string base = slash == std::string::npos ? source : source.substr(slash + 1);
    const std::size_t dot = base.rfind('.');
    // Taken from the name alone, so a dot in a folder's name doesn't count: "/d.x/old.cfg" gives
    // "cfg".
    const std::string ext = dot == std::string::npos ? std::string() : base.substr(dot + 1);
    CNewParameterName dlg(app.frame(), setDefaultNewName ? toWx(base) : wxString());
    if (app.RunModal(dlg) != wxID_OK) return;
    std::string typed = fromWx(dlg.name());
    // An empty name would make a hidden ".cfg"; nothing is created.
    if (typed.empty()) return;
    CString made = CreateNewParameterFile(&app, CString(source), CString(newParameterFileName(typed, ext)));
    // A copied ".tbl" file goes on to the text window, because EditParameterFile gives its editor
    // ".cfg" names alone.
    if (!made.IsEmpty()) EditParameterFile(app, made.str());
}

// ---- the commands ----

void EditPayTable(CVarnoquisteApp& app, const std::string& file) {
    // Any other kind of file is shown as text, not read as a pay table.
    if (!endsWith(file, ".tbl")) {
        app.ShowNewNodepad(file);
        return;
    }
    std::array<CString, 5> keys;
    // Reads PAYMATCH1 to PAYMATCH5, so key 0 of the array holds PAYMATCH1. They are handed to the
    // model along with the file.
    for (int k = 0; k < 5; ++k) keys[static_cast<std::size_t>(k)] = CConfigParam.getVal(("PAYMATCH" + std::to_string(k + 1)).c_str());
    // Has to be set before the dialog runs, because its Save writes to this name.
    sEditPayTableFilename = CString(file);
    CEditPay model;
    model.InitializeParam(CString(file), keys);
    CEditPayDlg dlg(app.frame(), model);
    app.RunModal(dlg);
}

void EditParameterFile(CVarnoquisteApp& app, const std::string& file) {
    if (!endsWith(file, ".cfg")) {
        app.ShowNewNodepad(file);
        return;
    }
    CEditCfg model;
    model.InitializeParam(CString(file));
    {
        // The inner block destroys the dialog before the configuration is set again below.
        CEditCfgDlg dlg(app.frame(), model);
        app.RunModal(dlg);
    }
    // Runs however the dialog ended, after Cancel too, since the answer of RunModal isn't looked
    // at. An earlier Save in the same session may have changed the file.
    SetConfiguration(&app, sSelectedPractice, sSelectedInsurance);
}

void EditInsuranceDefaults(CVarnoquisteApp& app) {
    // The data folder's own file, never one of the current folder.
    CString folder = GetDefaultDir(&app, MENU_INS_DEFAULTS);
    if (!folder.IsEmpty()) {
        ::mkdir(folder.c_str(), 0755);
        // The slash is needed because the file name is simply appended: "/data" becomes "/data/",
        // and the model gets "/data/insDefault.ctl".
        if (folder.Right(1) != "/") folder += "/";
    }
    EditInsDefaults model;
    model.InitializeParam(folder + "insDefault.ctl");
    EditInsDefaultsDlg dlg(app.frame(), model);
    app.RunModal(dlg);
}
