// Small helpers that several windows share: text between the program's
// 8-bit strings and the toolkit's, the layout of the shell's small dialogs and of an
// editor's buttons,
// how a dialog ends with OK, where the keyboard starts in a dialog, and
// message lines that show their whole text.
#pragma once

#include <wx/dialog.h>
#include <wx/string.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "platform/CString.h"

class wxButton;
class wxSizer;
class wxStaticText;
class wxTextCtrl;

// The program's text is 8-bit (the local code page, taken as Latin-1).
inline wxString toWx(const std::string& s) { return wxString(s.c_str(), wxConvISO8859_1); }
inline wxString toWx(const CString& s) { return wxString(s.c_str(), wxConvISO8859_1); }
inline wxString toWx(const char* s) { return wxString(s, wxConvISO8859_1); }
inline std::string fromWx(const wxString& s) { return std::string(s.mb_str(wxConvISO8859_1)); }

// Ends a modal dialog with wxID_OK; a dialog not shown modally gets it as
// its return code.
void endOk(wxDialog& d);

// Shared layout: a text block, then a row of buttons.
class CShellDialog : public wxDialog {
public:
    CShellDialog(wxWindow* parent, int resourceId, const wxString& caption);

protected:
    // Lays out the text above the buttons (ids and labels, the first the
    // default) and binds each button to end the dialog with its id.
    void build(const wxString& text, std::initializer_list<std::pair<int, wxString>> buttons);
    wxSizer* m_body = nullptr;
};

// The dialog opens with the keyboard in box and its text selected, so that
// what is typed at once replaces it and Enter takes it.
void startTypingIn(wxDialog* dialog, wxTextCtrl* box);

// Shows text in a message line whole: wrapped to the width the line has,
// and its window grown when the wrapped text needs more room.
void showMessageLine(wxStaticText* line, const wxString& text);

// An editor window's row of buttons, right-aligned below what top holds:
// its own save and reset buttons, then Cancel and OK.
void addSaveResetRow(wxWindow* parent, wxSizer* top, wxButton* save, wxButton* reset);

// True when s ends with tail.
bool endsWith(const std::string& s, const char* tail);
// The closing question of an editor's model, asked Yes/No with an empty
// caption; false when there is none or the answer is No.
bool askToSave(const std::string& question);
// A failure shown in a message box with OK.
void tellFailure(const std::string& text, const char* title);
// Ends a modal dialog; one driven without being shown keeps the code.
void finish(wxDialog& d, int code);
