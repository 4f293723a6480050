/*
 * Builds the parameter form from the control table of CEditCfg and keeps the form and that model
 * in step. Text reaches the model when a box loses the focus, when a list entry is picked, and
 * once more for every box before a save or an accepted close; check boxes and browse buttons
 * report at once. After each change the control is shown again from the model, so what the user
 * sees is what the model holds. EditParameterFile owns the model, runs the dialog on it and then
 * sets the configuration again.
 */
#include "gui/parameter_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "app/folders.h"
#include "app/resource_ids.h"
#include "app/selection.h"
#include "gui/varnoquiste_app.h"
#include "gui/window_helpers.h"
#include "gui/main_frame.h"
#include "gui/select_folder_dialog.h"
#include "tables/globals.h"

CEditCfgDlg::CEditCfgDlg(wxWindow* parent, CEditCfg& model)
    : wxDialog(parent, 141, "Change Insurance Practice Parameters"), m_model(model) {
    // The model is initialised before its title and values are read for the controls below.
    m_model.OnInitDialog();
    SetTitle(toWx(m_model.title()));
    SetToolTip(CEditCfg::tooltip(0));
    wxArrayString choices;
    for (const std::string& m : CEditCfg::matchChoices()) choices.Add(toWx(m));
    choices.Sort();
    // The controls in dialog order, two to a row, under their group
    // captions.
    auto* sections = new wxBoxSizer(wxVERTICAL);
    // Points at the section being filled; newSection replaces it, so the loop below always adds to
    // the latest grid.
    wxFlexGridSizer* grid = nullptr;
    auto newSection = [&](const char* caption) {
        if (caption) {
            auto* t = new wxStaticText(this, wxID_ANY, caption);
            t->SetFont(t->GetFont().Bold());
            sections->Add(t, 0, wxTOP | wxBOTTOM, 6);
        }
        // Six columns hold two controls, each taking three cells: label, control, and a button or
        // hint. Columns 1 and 4 are the controls themselves and share the spare width.
        grid = new wxFlexGridSizer(6, 4, 8);
        grid->AddGrowableCol(1, 1);
        grid->AddGrowableCol(4, 1);
        sections->Add(grid, 0, wxEXPAND);
    };
    newSection(nullptr);
    for (const CEditCfg::Control& c : CEditCfg::controls()) {
        // A caption starts a new section before this control. If the last row holds one control,
        // its three cells are filled up with three spacers to make six.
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
        // The id leads back to the window in control(), which every later update uses.
        m_controls[c.id] = w;
        grid->Add(new wxStaticText(this, wxID_ANY, c.label), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(w, 1, wxEXPAND);
        if (c.browseId) {
            auto* b = new wxButton(this, c.browseId, "Browse");
            if (const char* tip = CEditCfg::tooltip(c.browseId); tip && *tip) b->SetToolTip(tip);
            b->Bind(wxEVT_BUTTON, [this, id = c.browseId](wxCommandEvent&) { browse(id); });
            grid->Add(b);
        } else if (const char* hint = CEditCfg::hint(c.id)) {
            grid->Add(new wxStaticText(this, wxID_ANY, hint), 0, wxALIGN_CENTER_VERTICAL);
        } else {
            // The third cell must be filled even when empty, or the next label would slide into it
            // and shift all that follow.
            grid->AddSpacer(0);
        }
        if (c.kind == CEditCfg::Kind::Edit || c.kind == CEditCfg::Kind::Combo) {
            // The id is captured by value because the loop variable is gone when the event comes.
            // Skip lets the toolkit do its own focus handling, which it needs.
            w->Bind(wxEVT_KILL_FOCUS, [this, id = c.id](wxFocusEvent& e) {
                handOver(id);
                e.Skip();
            });
            // An entry picked from a combo's list is stored at once: a list
            // opened from its arrow never gives the box the focus it would
            // lose.
            if (auto* cb = dynamic_cast<wxComboBox*>(w))
                cb->Bind(wxEVT_COMBOBOX, [this, cb, id = c.id](wxCommandEvent& e) {
                    typed(id, e.GetSelection() >= 0 ? cb->GetString(static_cast<unsigned>(e.GetSelection()))
                                                    : cb->GetValue());
                });
            // The limit applies to typing only: a stored longer value shows
            // whole and may be shortened, never lengthened.
            w->Bind(wxEVT_TEXT, [w, max = c.maxChars](wxCommandEvent& e) {
                limitTyping(w, max);
                e.Skip();
            });
        } else {
            w->Bind(wxEVT_CHECKBOX, [this, id = c.id](wxCommandEvent&) { clicked(id); });
        }
    }
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(sections, 1, wxALL | wxEXPAND, 10);
    auto* saveBtn = new wxButton(this, wxID_SAVE, "Save");
    saveBtn->SetToolTip(CEditCfg::tooltip(3));
    auto* resetBtn = new wxButton(this, wxID_RESET, "Reset");
    resetBtn->SetToolTip(CEditCfg::tooltip(4));
    addSaveResetRow(this, top, saveBtn, resetBtn);
    SetSizerAndFit(top);
    showModel();

    saveBtn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { save(); });
    resetBtn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { reset(); });
    // Neither handler skips its event, so the dialog's default ending does not run, and tryClose
    // can keep the window open when saving fails.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cancel(); }, wxID_CANCEL);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { tryClose(); }, wxID_OK);
}

// Gives null for an id that has no control on the form.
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
    entry->SetMaxLength(std::max(static_cast<unsigned long>(maxChars), now));
}

void CEditCfgDlg::showControl(const CEditCfg::Control& c) {
    wxWindow* w = control(c.id);
    const wxString text = toWx(m_model.shownText(c.id));
    if (auto* entry = dynamic_cast<wxTextEntry*>(w); entry && c.maxChars) {
        entry->SetMaxLength(0);  // no limit while the stored value goes in
        // ChangeValue sends no text event, so the handler that restores the limit does not run and
        // limitTyping is called directly.
        entry->ChangeValue(text);
        limitTyping(w, c.maxChars);
    } else if (auto* ch = dynamic_cast<wxCheckBox*>(w)) {
        ch->SetValue(m_model.isChecked(c.id));
    }
}

void CEditCfgDlg::showModel() {
    for (const CEditCfg::Control& c : CEditCfg::controls()) showControl(c);
}

// Stores the text in the model, then shows what the model made of it, which may differ from what
// was typed. An unknown id is ignored.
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
    // The box takes its state from the model, not from the toolkit's own toggle, so the two cannot
    // drift apart.
    showControl(*c);
}

// Finds the control that the button belongs to, lets the user pick a folder or a table file, and
// stores the choice through the model. A cancelled pick comes back empty and leaves the model
// untouched.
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
        // "/data/a.tbl" splits into the folder "/data/", slash kept, and the name "a.tbl". A start
        // without a slash is taken as a name in the configuration folder.
        std::size_t cut = start.rfind('/');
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
    if (app.RunModal(dlg) != wxID_OK) return CString();
    return fromWx(dlg.GetSelectedPath());
}

// Text and combo boxes are separate classes, so each is tried in turn. A check box or an unknown
// id matches neither and nothing is stored.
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
    // The box being typed in may not have lost the focus yet, so its text is fetched before
    // saving.
    handOverAll();
    if (m_model.OnSaveCfg()) return true;
    // A connection error takes precedence over a save error; the fixed sentence serves when both
    // are empty.
    std::string why = !m_model.connectionError().empty() ? m_model.connectionError() : m_model.saveError();
    tellFailure(why.empty() ? "The parameters could not be saved." : why, "Connection Error");
    return false;
}

void CEditCfgDlg::reset() { m_model.OnReturnToOrigParam(); showModel(); }

bool CEditCfgDlg::tryClose() {
    // Every box hands its text over first, not only the one with the focus.
    handOverAll();
    // The closing question is fetched after the hand-over, so it reflects the latest text. The
    // user's answer goes to the model, and false means that the dialog must stay open.
    if (!m_model.DestroyWindow(askToSave(m_model.closingQuestion()))) {
        std::string why = !m_model.connectionError().empty() ? m_model.connectionError() : m_model.saveError();
        tellFailure(why.empty() ? "The parameters could not be saved; the changes are kept." : why, "Connection Error");
        return false;
    }
    // Outside a modal run there is nothing to end, and the result alone tells that closing was
    // accepted.
    if (IsModal()) EndModal(wxID_OK);
    return true;
}

// Unlike tryClose, this hands no text over and asks nothing.
void CEditCfgDlg::cancel() {
    m_model.OnCancel();
    if (IsModal()) EndModal(wxID_CANCEL);
}

void EditParameterFile(CVarnoquisteApp& app, const std::string& file) {
    // Only .cfg files have this form; any other file, such as a .tbl table, opens in a text window
    // and the configuration is not set again.
    if (!endsWith(file, ".cfg")) {
        app.ShowNewNodepad(file);
        return;
    }
    CEditCfg model;
    model.InitializeParam(CString(file));
    {
        // The inner block destroys the dialog before the configuration is set, while the model it
        // refers to is still alive.
        CEditCfgDlg dlg(app.frame(), model);
        app.RunModal(dlg);
    }
    // Runs however the dialog ended, even after a cancel, since a save may have been made before
    // it.
    SetConfiguration(&app, sSelectedPractice, sSelectedInsurance);
}
