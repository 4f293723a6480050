// Small helpers that several windows share: where the keyboard starts in a
// dialog, and message lines that show their whole text.
#pragma once

#include <wx/string.h>

class wxDialog;
class wxStaticText;
class wxTextCtrl;

// The dialog opens with the keyboard in box and its text selected, so that
// what is typed at once replaces it and Enter takes it.
void startTypingIn(wxDialog* dialog, wxTextCtrl* box);

// Shows text in a message line whole: wrapped to the width the line has,
// and its window grown when the wrapped text needs more room.
void showMessageLine(wxStaticText* line, const wxString& text);
