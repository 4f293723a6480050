/*
 * Lets the user choose a practice and an insurance, and returns their keys to the caller. Each
 * choice goes to the SelectPractice model by its list index, after which both lists and both key
 * boxes are refilled from the model. OK ends the dialog only if the model accepts the choice.
 * CANCEL and the close box share one path, which can turn into OK when the user wants a changed
 * choice saved.
 */
#include "gui/select_practice_dialog.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "config/practice.h"
#include "config/vqsql.h"
#include "gui/varnoquiste_app.h"
#include "gui/window_helpers.h"

using Varnoquiste::SelectPractice;

namespace {

// A connection failure kept by a model's load is shown once, in its box.
void showConnectionFailure() {
    std::string box;
    if (takeConnectionFailure(box)) tellFailure(box, kConnectionErrorCaption);
}

// A read-only text box without border looks like a label, but its text can still be selected and
// copied.
wxTextCtrl* keyBox(wxWindow* parent, const char* name) {
    auto* t = new wxTextCtrl(parent, wxID_ANY, "", wxDefaultPosition, wxSize(160, -1), wxTE_READONLY | wxBORDER_NONE);
    t->SetName(name);
    t->SetFont(t->GetFont().Bold());
    t->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    return t;
}

}  // namespace

CSelectPracticeDlg::CSelectPracticeDlg(wxWindow* parent, SelectPractice& model)
    : wxDialog(parent, wxID_ANY, SelectPractice::kTitle), m_model(model) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    // Three columns: label, list and the key of the chosen entry.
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

    m_pract->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { choosePractice(e.GetSelection()); });
    m_ins->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { chooseInsurance(e.GetSelection()); });
    okButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ok(); });
    cancelButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { cancel(); });
    // The event is not skipped, so the dialog stays open if the user answers Yes and the model
    // then refuses the choice.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { cancel(); });
    showModel();
}

// SetSelection and ChangeValue raise no events, so refilling from inside a choice handler does not
// start another round.
void CSelectPracticeDlg::showModel() {
    auto fill = [](wxChoice* c, const std::vector<std::string>& entries, int sel) {
        c->Clear();
        for (const auto& e : entries) c->Append(toWx(e));
        c->SetSelection(sel);
    };
    fill(m_pract, m_model.practiceEntries(), m_model.practiceSelection());
    fill(m_ins, m_model.insuranceEntries(), m_model.insuranceSelection());
    m_practName->ChangeValue(toWx(m_model.getPractice()));
    m_insName->ChangeValue(toWx(m_model.getInsurance()));
}

// Both lists are refilled, since the insurance entries may depend on the practice.
void CSelectPracticeDlg::choosePractice(int index) {
    m_model.practSelectedIndexChanged(index);
    showModel();
}

void CSelectPracticeDlg::chooseInsurance(int index) {
    m_model.insSelectedIndexChanged(index);
    showModel();
}

void CSelectPracticeDlg::ok() {
    // A refusal means no insurance is chosen; the message is shown and the dialog stays.
    if (!m_model.OKButton_Click()) {
        tellFailure(SelectPractice::kNoInsurance, SelectPractice::kTitle);
        return;
    }
    showModel();
    finish(*this, wxID_OK);
}

// The question comes only when the model asks for it. Yes runs ok() with its check and ends with
// wxID_OK; other answers end with wxID_CANCEL and the choice is not stored.
void CSelectPracticeDlg::cancel() {
    if (m_model.cancelNeedsQuestion() &&
        wxGetApp().ShowMessageBox(SelectPractice::kCancelQuestion, SelectPractice::kCancelCaption,
                                  vq::MB_TYPE_YES_NO) == vq::ANSWER_YES) {
        ok();
        return;
    }
    finish(*this, wxID_CANCEL);
}

// A load failure is reported and the dialog still opens. After a cancel both output strings are
// untouched. After OK they are overwritten before the final test, so they can have changed even
// when the result is false.
bool SelectPracticeAndInsurance(CVarnoquisteApp& app, wxWindow* parent, CString& practice, CString& insurance) {
    SelectPractice model;
    try {
        model.SelectPractice_Load();
    } catch (const vq::db::DbError& e) {
        tellFailure(e.what(), SelectPractice::kTitle);
    }
    // An unreachable database leaves the lists empty: the keys in force stay.
    showConnectionFailure();
    CSelectPracticeDlg dlg(parent, model);
    if (app.RunModal(dlg) != wxID_OK) return false;
    practice = CString(model.getPractice());
    insurance = CString(model.getInsurance());
    // Keys are trimmed before the test: " A1 " is returned as "A1", and a key of blanks counts as
    // empty.
    practice.Trim();
    insurance.Trim();
    return !practice.IsEmpty() && !insurance.IsEmpty();
}
