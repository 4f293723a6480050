/*
 * Lays out small dialogs and handles their focus, message text and end codes. A CShellDialog
 * subclass calls build from its constructor; a pressed button then ends the modal loop with its
 * own id, which ShowModal returns. Questions and failures go through the application object's
 * ShowMessageBox, so they pass through RunModal like its other dialogs.
 */
#include "gui/window_helpers.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/clntdata.h>

#include <algorithm>

#include "gui/varnoquiste_app.h"
#include "platform/app_services.h"

void addSaveResetRow(wxWindow* parent, wxSizer* top, wxButton* save, wxButton* reset) {
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(save, 0, wxRIGHT, 8);
    buttons->Add(reset, 0, wxRIGHT, 8);
    buttons->Add(new wxButton(parent, wxID_CANCEL, "Cancel"), 0, wxRIGHT, 8);
    buttons->Add(new wxButton(parent, wxID_OK, "OK"));
    top->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 8);
}

void startTypingIn(wxDialog* dialog, wxTextCtrl* box) {
    auto take = [box] {
        box->SetFocus();
        box->SelectAll();
    };
    // Again once the dialog is on screen: the toolkit hands the focus to the
    // default button when it maps the window.
    dialog->Bind(wxEVT_SHOW, [dialog, take](wxShowEvent& e) {
        e.Skip();
        // Hiding sends this event too, hence the test. CallAfter runs take later from the event
        // loop, once the handlers now in progress are done.
        if (e.IsShown()) dialog->CallAfter(take);
    });
    take();
}

void showMessageLine(wxStaticText* line, const wxString& text) {
    // The text as given is kept beside the wrapped label, so an unchanged
    // text lays nothing out again.
    auto* shown = static_cast<wxStringClientData*>(line->GetClientObject());
    if (shown && shown->GetData() == text) return;
    // The line owns this object and frees the earlier one, so shown must not be used past here.
    line->SetClientObject(new wxStringClientData(text));
    wxWindow* top = wxGetTopLevelParent(line);
    // The width the layout gave the line, before a new text resizes it.
    const int width = line->GetSize().x;
    line->SetLabel(text);
    // A line not laid out yet can be very narrow, and wrapping to that would break the text into
    // slivers.
    if (width > 40) line->Wrap(width);
    line->InvalidateBestSize();
    if (!top) return;
    top->Layout();
    const wxSize best = top->GetBestSize(), now = top->GetSize();
    // The window only grows: at 300 by 120 with a best size of 280 by 150 it becomes 300 by 150.
    if (best.x > now.x || best.y > now.y) {
        top->SetSize(std::max(best.x, now.x), std::max(best.y, now.y));
        top->Layout();
    }
}

void endOk(wxDialog& d) {
    if (d.IsModal()) d.EndModal(wxID_OK);
    else d.SetReturnCode(wxID_OK);
}

CShellDialog::CShellDialog(wxWindow* parent, int resourceId, const wxString& caption)
    : wxDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE) {
    SetName(wxString::Format("dialog%d", resourceId));
}

void CShellDialog::build(const wxString& text, std::initializer_list<std::pair<int, wxString>> buttons) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    // A plain static text: the message's line ends show as line breaks.
    top->Add(new wxStaticText(this, 1001, text), 1, wxALL | wxEXPAND, 12);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    bool first = true;
    for (const auto& [id, label] : buttons) {
        auto* b = new wxButton(this, id, label);
        if (first) b->SetDefault();
        first = false;
        // The id is copied into the handler, which runs after the loop variable is gone.
        b->Bind(wxEVT_BUTTON, [this, id = id](wxCommandEvent&) { EndModal(id); });
        row->Add(b, 0, wxALL, 4);
    }
    top->Add(row, 0, wxALIGN_CENTER | wxBOTTOM, 8);
    SetSizerAndFit(top);
    m_body = top;
    SetEscapeId(wxID_CANCEL);
    CentreOnParent();
}

bool endsWith(const std::string& s, const char* tail) {
    std::string t(tail);
    // The size test comes first because the unsigned subtraction would wrap for a shorter s; an
    // empty tail matches.
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

bool askToSave(const std::string& question) {
    if (question.empty()) return false;
    return wxGetApp().ShowMessageBox(question, "", vq::MB_TYPE_YES_NO) == vq::ANSWER_YES;
}

void tellFailure(const std::string& text, const char* title) {
    wxGetApp().ShowMessageBox(text, title, vq::MB_TYPE_OK);
}

void finish(wxDialog& d, int code) {
    // EndModal is valid only while the dialog is modal.
    if (d.IsModal()) d.EndModal(code);
    else d.SetReturnCode(code);
}
