/*
 * Edits the insurance and practice settings in a property grid with four tabs. The Form1 model
 * holds the chosen level, insurance and practice and does the loading and saving, while four
 * category objects read and write the one parameter set inside that form. Each tab rebuilds the
 * same grid from its category. A changed property is handed over after the grid's event has ended,
 * set through the category, and the grid is built again from what is stored.
 * ChangeInsuranceSettings brackets all this with the begin and end of maintenance and reloads the
 * configuration.
 */
#include "gui/settings_dialog.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/propgrid/advprops.h>
#include <wx/propgrid/propgrid.h>
#include <wx/propgrid/props.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "gui/varnoquiste_app.h"
#include "gui/window_helpers.h"
#include "gui/main_frame.h"
#include "app/selection.h"
#include "editors/settings_form.h"
#include "editors/settings_model.h"
#include "tables/globals.h"

namespace {

// The settings form's message boxes, through the application's RunModal.
class CFormPrompter : public Maintenance::FormPrompter {
public:
    // The form asks its questions through this interface, so it needs no wx code of its own.
    int ask(const std::string& text, const std::string& caption, Buttons buttons, int defaultAnswer) override;
};

}  // namespace

// Translates the form's button set and default answer to wx styles and the result back. With no
// style added for the default answer, the first button stays the default.
int CFormPrompter::ask(const std::string& text, const std::string& caption, Buttons buttons, int defaultAnswer) {
    long style = buttons == OkOnly ? wxOK : buttons == YesNo ? wxYES_NO : (wxYES_NO | wxCANCEL);
    if (buttons != OkOnly) {
        style |= wxICON_QUESTION;
        if (defaultAnswer == vq::ANSWER_NO) style |= wxNO_DEFAULT;
        else if (defaultAnswer == vq::ANSWER_CANCEL) style |= wxCANCEL_DEFAULT;
    }
    wxMessageDialog box(wxGetApp().frame(), toWx(text), toWx(caption), style);
    switch (wxGetApp().RunModal(box)) {
        case wxID_OK: return vq::ANSWER_OK;
        case wxID_YES: return vq::ANSWER_YES;
        case wxID_NO: return vq::ANSWER_NO;
        // A box left without pressing a button counts as Cancel, the answer that confirms nothing.
        default: return vq::ANSWER_CANCEL;
    }
}

namespace {

// The order must match m_categories in the constructor, because a tab's index selects its
// category.
const char* const kTabs[] = {"Practice", "Optional", "Standard", "Test"};

// Refills a list and sets its selection without raising a choice event. The minimum width only
// grows: a best width of 210 raises a minimum of 170 to 210, and a later 150 leaves it there.
void fillChoice(wxChoice* c, const std::vector<std::string>& entries, int sel, bool enabled) {
    c->Clear();
    for (const auto& e : entries) c->Append(toWx(e));
    c->SetSelection(sel);
    c->Enable(enabled);
    // Wide enough for its longest entry, so the one shown is never cut short.
    c->InvalidateBestSize();
    const int want = c->GetBestSize().x;
    if (want > c->GetMinSize().x) c->SetMinSize(wxSize(want, -1));
}

}  // namespace

CMaintenanceDlg::CMaintenanceDlg(wxWindow* parent, Maintenance::Form1& form)
    : wxDialog(parent, wxID_ANY, "Maintenance", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER),
      m_form(form) {
    // All four categories point to the form's own parameter set, so the form has to outlive this
    // dialog.
    m_categories[0] = std::make_unique<Maintenance::CategoryPractice>(&form.config_param);
    m_categories[1] = std::make_unique<Maintenance::CategoryOptional>(&form.config_param);
    m_categories[2] = std::make_unique<Maintenance::CategoryStandard>(&form.config_param);
    m_categories[3] = std::make_unique<Maintenance::CategoryTest>(&form.config_param);
    // Shared static pointer through which the converter reaches the parameters; it is set before
    // the first showGrid, which asks the converter for list values, and the destructor clears it.
    Maintenance::ValueConverter::config_param = &form.config_param;

    auto choice = [this](const char* name, int width) {
        auto* c = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxSize(width, -1));
        c->SetName(name);
        return c;
    };
    m_level = choice("level", 120);
    m_ins = choice("insurance", 170);
    m_prac = choice("practice", 250);
    m_copyIns = choice("copyInsurance", 170);
    m_copyPrac = choice("copyPractice", 250);
    auto* loadButton = new wxButton(this, wxID_ANY, "Load");
    loadButton->SetName("load");
    auto* saveButton = new wxButton(this, wxID_SAVE, "Save");
    auto* exitButton = new wxButton(this, wxID_EXIT, "Exit");

    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row1 = new wxBoxSizer(wxHORIZONTAL);
    auto label = [this](wxSizer* s, const char* text) {
        s->Add(new wxStaticText(this, wxID_ANY, text), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
    };
    label(row1, "Level:");
    row1->Add(m_level);
    label(row1, "Insurance:");
    row1->Add(m_ins);
    label(row1, "Practice:");
    row1->Add(m_prac);
    row1->Add(loadButton, 0, wxLEFT, 8);
    row1->Add(saveButton, 0, wxLEFT, 4);
    auto* row2 = new wxBoxSizer(wxHORIZONTAL);
    label(row2, "COPY FROM:  Insurance:");
    row2->Add(m_copyIns);
    label(row2, "Practice:");
    row2->Add(m_copyPrac);
    row2->AddStretchSpacer();
    row2->Add(exitButton, 0, wxLEFT, 8);
    top->Add(row1, 0, wxALL, 6);
    top->Add(row2, 0, wxALL | wxEXPAND, 6);

    // Tab headers only: one grid below serves every tab.
    m_tabs = new wxNotebook(this, wxID_ANY);
    // The pages are empty one-pixel panels, so the notebook takes little more height than its
    // tabs.
    for (const char* t : kTabs) m_tabs->AddPage(new wxPanel(m_tabs, wxID_ANY, wxDefaultPosition, wxSize(1, 1)), t);
    top->Add(m_tabs, 0, wxLEFT | wxRIGHT | wxEXPAND, 6);
    m_grid = new wxPropertyGrid(this, wxID_ANY, wxDefaultPosition, wxSize(750, 300),
                                wxPG_SPLITTER_AUTO_CENTER | wxPG_DEFAULT_STYLE);
    m_grid->SetExtraStyle(wxPG_EX_HELP_AS_TOOLTIPS);
    top->Add(m_grid, 1, wxLEFT | wxRIGHT | wxEXPAND, 6);
    auto* help = new wxStaticText(this, wxID_ANY, "");
    help->SetName("help");
    top->Add(help, 0, wxLEFT | wxRIGHT | wxEXPAND, 6);
    top->Add(new wxStaticText(this, wxID_ANY, "* = Denotes required field if Config Level is loaded"), 0,
             wxALL | wxALIGN_RIGHT, 6);
    SetSizerAndFit(top);
    // This also limits how far showModel can widen the window.
    SetMaxSize(wxSize(1100, 700));

    m_level->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { chooseLevel(e.GetSelection()); });
    m_ins->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { chooseInsurance(e.GetSelection()); });
    m_prac->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { choosePractice(e.GetSelection()); });
    m_copyIns->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { chooseCopyInsurance(e.GetSelection()); });
    m_copyPrac->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { chooseCopyPractice(e.GetSelection()); });
    // Page events travel up from child windows, so only those of this notebook are taken.
    m_tabs->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& e) {
        if (e.GetEventObject() == m_tabs) chooseTab(e.GetSelection());
    });
    m_grid->Bind(wxEVT_PG_CHANGED, &CMaintenanceDlg::onGridChanged, this);
    // The event has no property when the selection is cleared, and the help line is then emptied.
    // The text control is a child of the dialog, so the captured pointer stays valid as long as
    // the grid.
    m_grid->Bind(wxEVT_PG_SELECTED, [help](wxPropertyGridEvent& e) {
        showMessageLine(help, e.GetProperty() ? e.GetProperty()->GetHelpString() : wxString());
    });
    loadButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { load(); });
    saveButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { save(); });
    exitButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { exit(); });
    // A refused exit vetoes the close where that is possible, and the dialog stays open.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        if (!exit() && e.CanVeto()) e.Veto();
    });
    showModel();
}

// Removes the static pointer before the form's parameters go away. It is cleared only if it still
// points to this form, so a pointer set by another dialog is kept.
CMaintenanceDlg::~CMaintenanceDlg() {
    if (Maintenance::ValueConverter::config_param == &m_form.config_param)
        Maintenance::ValueConverter::config_param = nullptr;
}

// Refills the five lists from the form, with the level list always enabled and the others as the
// form allows, then rebuilds the grid.
void CMaintenanceDlg::showModel() {
    fillChoice(m_level, m_form.levelNames(), m_form.levelIndex(), true);
    fillChoice(m_ins, m_form.insuranceNames(), m_form.insuranceIndex(), m_form.insuranceEnabled());
    fillChoice(m_prac, m_form.practiceNames(), m_form.practiceIndex(), m_form.practiceEnabled());
    fillChoice(m_copyIns, m_form.copyInsuranceNames(), m_form.copyInsuranceIndex(), m_form.copyInsuranceEnabled());
    fillChoice(m_copyPrac, m_form.copyPracticeNames(), m_form.copyPracticeIndex(), m_form.copyPracticeEnabled());
    // The window grows when the lists have grown wider than it.
    Layout();
    // Only the width grows and the height is kept: with a best width of 900, a window 760 wide
    // becomes 900. It is not narrowed when the lists get shorter.
    const wxSize best = GetBestSize(), now = GetSize();
    if (best.x > now.x) {
        SetSize(best.x, now.y);
        Layout();
    }
    showGrid();
}

// Rebuilds the grid for the current tab. Clear deletes the old properties, so a property pointer
// must not be kept across this call. Freeze and Thaw hold back painting while the grid is filled.
void CMaintenanceDlg::showGrid() {
    m_grid->Freeze();
    m_grid->Clear();
    const Maintenance::Category& cat = *m_categories[m_tab];
    std::string group;
    for (const Maintenance::PropertyInfo& p : cat.properties()) {
        // Group names as the tag table holds them: "System Control " is a
        // group of its own beside "System Control".
        std::string g = p.group;
        // A heading starts whenever the group differs from the one before, so properties must come
        // sorted by group: A, A, B gives two headings, A, B, A three. The child count covers a
        // first group with an empty name, which equals the starting value.
        if (g != group || !m_grid->GetRoot()->GetChildCount()) {
            group = g;
            // The "group:" prefix keeps a heading's name apart from property tags. Properties
            // appended after it fall under this heading.
            m_grid->Append(new wxPropertyCategory(toWx(g), toWx(std::string("group:") + p.group)));
        }
        const bool writable = cat.isWritable(p.name);
        const wxString label = toWx(p.displayName), name = toWx(p.name);
        const wxString value = toWx(cat.getValue(p.name));
        wxPGProperty* prop = nullptr;
        // A property that is not writable gets a plain text field whatever its mark, so it offers
        // no list or file browser.
        switch (writable ? Maintenance::effectiveMark(p) : Maintenance::PropertyMark::Text) {
            case Maintenance::PropertyMark::List: {
                wxPGChoices choices;
                for (const auto& v : Maintenance::ValueConverter::GetStandardValues(p.name)) choices.Add(toWx(v));
                // A stored value no entry matches shows as stored.
                if (!value.empty() && choices.Index(value) == wxNOT_FOUND) choices.Add(value);
                auto* e = new wxEnumProperty(label, name, choices);
                int at = choices.Index(value);
                if (at != wxNOT_FOUND) e->SetChoiceSelection(at);
                prop = e;
                break;
            }
            case Maintenance::PropertyMark::TableFile:
            case Maintenance::PropertyMark::File: {
                auto* f = new wxFileProperty(label, name, value);
                // Only the file name is shown, so onGridChanged must fetch the full path
                // separately.
                f->SetAttribute(wxPG_FILE_SHOW_FULL_PATH, false);
                if (p.mark == Maintenance::PropertyMark::TableFile)
                    f->SetAttribute(wxPG_FILE_WILDCARD, FileNameEditorNamespace::kTableFileFilter);
                prop = f;
                break;
            }
            case Maintenance::PropertyMark::Folder: prop = new wxDirProperty(label, name, value); break;
            case Maintenance::PropertyMark::Masked:
                prop = new wxStringProperty(label, name, value);
                break;
            case Maintenance::PropertyMark::Text: prop = new wxStringProperty(label, name, value); break;
        }
        prop->SetHelpString(toWx(p.description));
        m_grid->Append(prop);
        // A password is masked wherever it shows, read-only overrides too.
        // Masking recreates the editor: only for a property in the grid.
        if (p.mark == Maintenance::PropertyMark::Masked)
            m_grid->SetPropertyAttribute(prop, wxPG_STRING_PASSWORD, true);
        // Read-only is set last, once the property is in the grid and its mask is in place.
        if (!writable) m_grid->SetPropertyReadOnly(prop, true);
    }
    m_grid->Thaw();
}

void CMaintenanceDlg::onGridChanged(wxPropertyGridEvent& e) {
    wxPGProperty* p = e.GetProperty();
    if (!p) return;
    std::string tag = fromWx(p->GetName());
    std::string value = fromWx(p->GetValueAsString());
    // The string value of a file property is just its name here; the folder would be lost without
    // the full path.
    if (auto* f = dynamic_cast<wxFileProperty*>(p)) value = fromWx(f->GetFileName().GetFullPath());
    // The grid is rebuilt after the event, never inside it.
    CallAfter([this, tag, value] { propertyChanged(tag, value); });
}

// Looks the tag up in the tab now shown and ignores one that is not there. Messages from setValue
// are shown one by one, and the grid is rebuilt in every case, so an entry the category did not
// take gives way to the stored value.
void CMaintenanceDlg::propertyChanged(const std::string& tag, const std::string& value) {
    Maintenance::Category& cat = *m_categories[m_tab];
    const Maintenance::PropertyInfo* p = cat.property(tag);
    if (!p) return;
    std::string v = value;
    // A chosen table file is first passed through the file name editor with the old value. An
    // empty one skips that step, so the field can be cleared.
    if (p->mark == Maintenance::PropertyMark::TableFile && !v.empty())
        v = FileNameEditorNamespace::FileNameEditorOverride::EditValue(v, cat.getValue(tag));
    Maintenance::SetValueResult r = cat.setValue(tag, v);
    CFormPrompter prompter;
    for (const auto& m : r.messages) prompter.tell(m, Maintenance::kSetValueCaption);
    showGrid();
}

// The level affects which other lists are enabled, so everything is shown again.
void CMaintenanceDlg::chooseLevel(int index) {
    m_form.comboBox1_SelectedIndexChanged(index);
    showModel();
}
// This and the next three only pass the index on; the list already shows the choice, and the grid
// changes on Load.
void CMaintenanceDlg::chooseInsurance(int index) { m_form.selectInsurance(index); }
void CMaintenanceDlg::choosePractice(int index) { m_form.selectPractice(index); }
void CMaintenanceDlg::chooseCopyInsurance(int index) { m_form.selectCopyInsurance(index); }
void CMaintenanceDlg::chooseCopyPractice(int index) { m_form.selectCopyPractice(index); }

void CMaintenanceDlg::chooseTab(int tab) {
    // Indexes outside the four tabs are ignored, as m_tab is used unchecked to index m_categories.
    if (tab < 0 || tab > 3) return;
    m_tab = tab;
    // Needed when called from code rather than by a click. ChangeSelection raises no page event,
    // so this does not call itself again.
    if (m_tabs->GetSelection() != tab) m_tabs->ChangeSelection(static_cast<std::size_t>(tab));
    showGrid();
}

void CMaintenanceDlg::load() {
    m_form.loadButton_Click();
    showModel();
}

void CMaintenanceDlg::save() {
    m_form.saveButton_Click();
    showModel();
}

// The form decides whether it may close. If not, the lists and grid are shown again and the dialog
// stays; if so, it always ends with wxID_CANCEL, so the result does not tell whether anything was
// saved.
bool CMaintenanceDlg::exit() {
    if (!m_form.closingTheForm()) {
        showModel();
        return false;
    }
    finish(*this, wxID_CANCEL);
    return true;
}

// Runs one maintenance session. A successful beginMaintenance is matched by endMaintenance at the
// end, and the configuration is set again however the dialog was left, since a save may have taken
// place at any time.
void ChangeInsuranceSettings(CVarnoquisteApp& app, wxWindow* parent) {
    CFormPrompter prompter;
    // Already open: the message, and the configuration is reloaded all the
    // same.
    if (!Maintenance::beginMaintenance(prompter)) {
        SetConfiguration(&app, sSelectedPractice, sSelectedInsurance);
        return;
    }
    {
        // The block destroys dialog, form and lists, in that order, before maintenance ends. The
        // order of declaration matters, because the dialog's destructor still uses the form.
        Maintenance::DbFormLists lists;
        Maintenance::Form1 form(lists, prompter);
        CMaintenanceDlg dlg(parent, form);
        form.Form1_Load(sSelectedPractice, sSelectedInsurance);
        // The constructor showed the form before it was loaded, so the lists and grid are filled
        // again.
        dlg.showModel();
        app.RunModal(dlg);
    }
    Maintenance::endMaintenance();
    SetConfiguration(&app, sSelectedPractice, sSelectedInsurance);
}
