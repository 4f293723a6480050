#include "gui/window_helpers.h"

#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/clntdata.h>

#include <algorithm>

void startTypingIn(wxDialog* dialog, wxTextCtrl* box) {
    auto take = [box] {
        box->SetFocus();
        box->SelectAll();
    };
    // Again once the dialog is on screen: the toolkit hands the focus to the
    // default button when it maps the window.
    dialog->Bind(wxEVT_SHOW, [dialog, take](wxShowEvent& e) {
        e.Skip();
        if (e.IsShown()) dialog->CallAfter(take);
    });
    take();
}

void showMessageLine(wxStaticText* line, const wxString& text) {
    // The text as given is kept beside the wrapped label, so an unchanged
    // text lays nothing out again.
    auto* shown = static_cast<wxStringClientData*>(line->GetClientObject());
    if (shown && shown->GetData() == text) return;
    line->SetClientObject(new wxStringClientData(text));
    wxWindow* top = wxGetTopLevelParent(line);
    // The width the layout gave the line, before a new text resizes it.
    const int width = line->GetSize().x;
    line->SetLabel(text);
    if (width > 40) line->Wrap(width);
    line->InvalidateBestSize();
    if (!top) return;
    top->Layout();
    const wxSize best = top->GetBestSize(), now = top->GetSize();
    if (best.x > now.x || best.y > now.y) {
        top->SetSize(std::max(best.x, now.x), std::max(best.y, now.y));
        top->Layout();
    }
}
