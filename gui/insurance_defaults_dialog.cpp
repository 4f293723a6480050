/*
 * Forwards every control event to an EditInsDefaults model and then repaints all the controls from
 * it, so the model alone decides what is shown. EditInsuranceDefaults gives the model its file
 * path and runs the dialog modally on it. The constructor initialises the model, builds the
 * controls, fills them through showModel and only then binds the events. Most handlers are a model
 * call followed by showModel. Changes of insurance first pass a guard that can refuse them and
 * send the focus to the version box.
 */
#include "gui/insurance_defaults_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <sys/stat.h>

#include "app/folders.h"
#include "app/resource_ids.h"
#include "gui/varnoquiste_app.h"
#include "gui/window_helpers.h"
#include "gui/main_frame.h"

// The model is kept by reference, so it must outlive the dialog. It must also have had
// InitializeParam called, since OnInitDialog runs in this constructor.
EditInsDefaultsDlg::EditInsDefaultsDlg(wxWindow* parent, EditInsDefaults& model)
    : wxDialog(parent, 103, "Insurance Default Parameter File"), m_model(model) {
    using E = EditInsDefaults;
    // Runs before the title and the control values are read from the model.
    m_model.OnInitDialog();
    SetTitle(toWx(m_model.title()));
    SetToolTip(E::tooltip(0));
    // Only the insurance list is sorted. The version list must keep the model's order, because its
    // selection index goes to and from the model as an entry index.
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
    auto* saveBtn = new wxButton(this, E::IDC_SAVE, "SAVE");
    auto* resetBtn = new wxButton(this, wxID_RESET, "Reset");
    addSaveResetRow(this, top, saveBtn, resetBtn);
    SetSizerAndFit(top);
    // The first fill comes before the handlers are bound, so the model sees no event from it.
    showModel();

    // The guard holds for every way of changing the insurance: the focus
    // entering the box, its list dropping down from the arrow (which takes
    // no focus), and a choice made all the same.
    m_ins->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) {
        // When the guard refuses, it has already put the old insurance back in the box, so the new
        // choice is simply dropped.
        if (guardInsurance()) return;
        // The text is passed and not the index, since a position in the sorted list need not match
        // the model's order.
        chooseInsurance(m_ins->GetValue());
    });
    m_ins->Bind(wxEVT_COMBOBOX_DROPDOWN, [this](wxCommandEvent&) {
        if (guardInsurance()) m_ins->Dismiss();
    });
    // Skip lets the native control finish its own focus handling, which wxWidgets needs for focus
    // events.
    m_ins->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
        enterInsurance();
        e.Skip();
    });
    m_npiRef->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { chooseNpiRef(m_npiRef->GetValue()); });
    // A version picked from the list is stored at once: a read-only box
    // picked with the mouse may never get the focus it would lose.
    m_version->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { leaveVersion(m_version->GetSelection()); });
    // After a pick from the list this hands over the same index a second time. With nothing
    // selected GetSelection gives wxNOT_FOUND (-1), so the model can receive -1 here.
    m_version->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        leaveVersion(m_version->GetSelection());
        e.Skip();
    });
    m_npi->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { clickNpi(); });
    m_nm109->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { clickNm109(); });
    saveBtn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { save(); });
    resetBtn->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { reset(); });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cancel(); }, wxID_CANCEL);
    // Handled without Skip, so the stock wxDialog closing does not run and tryClose can keep the
    // dialog open.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { tryClose(); }, wxID_OK);
}

// Repaints every control, whatever changed. ChangeValue, SetSelection and the checkbox SetValue
// send no events, so a repaint from inside a handler does not call the handlers again.
void EditInsDefaultsDlg::showModel() {
    showMessageLine(m_message, toWx(m_model.messageLine()));
    m_current->ChangeValue(toWx(m_model.currentVersion()));
    // A negative index from the model means no version is chosen, and the box is then cleared.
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

// Unlike guardInsurance this repaints even when the insurance may change. The focus moves last,
// after the message line has been updated.
void EditInsDefaultsDlg::enterInsurance() {
    bool away = m_model.OnSetfocusChooseIns();
    showModel();
    if (away) m_version->SetFocus();
}

bool EditInsDefaultsDlg::guardInsurance() {
    // Returns without a repaint when the change is allowed. The combobox handler still has to read
    // the new choice from the box, and showModel would overwrite it with the old insurance.
    if (!m_model.OnSetfocusChooseIns()) return false;
    showModel();  // the insurance box shows the chosen insurance again
    m_version->SetFocus();
    return true;
}

// The checkbox state is not passed on. The toolkit has already flipped the tick, and showModel
// then sets it to whatever the model holds.
void EditInsDefaultsDlg::clickNpi() { m_model.OnNpi(); showModel(); }
void EditInsDefaultsDlg::clickNm109() { m_model.OnNm109(); showModel(); }

void EditInsDefaultsDlg::chooseNpiRef(const wxString& entry) {
    m_model.OnSelchangeNpiref(fromWx(entry));
    showModel();
}

// The index is a position in versionEntries(), or -1 for no selection.
void EditInsDefaultsDlg::leaveVersion(int entryIndex) {
    m_model.OnKillfocusVersion(entryIndex);
    showModel();
}

void EditInsDefaultsDlg::save() { m_model.OnSave(); showModel(); }
void EditInsDefaultsDlg::reset() { m_model.OnReturnToOrigParam(); showModel(); }

// The answer to the closing question goes to the model, which decides whether the dialog may
// close. The repaint comes before the early return so that a refusal can be read. When the dialog
// is not modal, true only reports that it may close.
bool EditInsDefaultsDlg::tryClose() {
    bool ok = m_model.DestroyWindow(askToSave(m_model.closingQuestion()));
    showModel();
    if (!ok) return false;  // the message line says why
    if (IsModal()) EndModal(wxID_OK);
    return true;
}

// Ends the dialog without the closing question that tryClose asks.
void EditInsDefaultsDlg::cancel() {
    m_model.OnCancel();
    if (IsModal()) EndModal(wxID_CANCEL);
}

void EditInsuranceDefaults(CVarnoquisteApp& app) {
    // The data folder's own file, never one of the current folder.
    CString folder = GetDefaultDir(&app, MENU_INS_DEFAULTS);
    if (!folder.IsEmpty()) {
        ::mkdir(folder.c_str(), 0755);
        // The file name is appended directly, so "/srv/data" must become "/srv/data/" to give
        // "/srv/data/insDefault.ctl".
        if (folder.Right(1) != "/") folder += "/";
    }
    // Declared before the dialog, so it is destroyed after it and the dialog's reference stays
    // valid.
    EditInsDefaults model;
    model.InitializeParam(folder + "insDefault.ctl");
    EditInsDefaultsDlg dlg(app.frame(), model);
    app.RunModal(dlg);
}
