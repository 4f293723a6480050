// The parameter dialog: a thin wx view over its display-free model of editors/. The view
// builds its controls from the model, forwards every control event to it
// and shows what the model holds; the model keeps the editing, checking and
// saving.
#pragma once

#include <wx/dialog.h>

#include <map>
#include <string>

#include "editors/param_editor.h"

class CVarnoquisteApp;

// "Configuration Parameter File": the common parameters of the selected
// practice and insurance, one control per model control.
class CEditCfgDlg : public wxDialog {
public:
    CEditCfgDlg(wxWindow* parent, CEditCfg& model);
    wxWindow* control(int id) const;
    // Text typed into an edit or combo box and the focus leaving it.
    void typed(int id, const wxString& text);
    void clicked(int id);
    void browse(int browseId);
    bool save();
    void reset();
    bool tryClose();
    void cancel();
    void showModel();

private:
    void showControl(const CEditCfg::Control& c);
    // The text of edit or combo box id to the model, as leaving it does.
    void handOver(int id);
    // Every edit and combo box handed over: what Save and closing take.
    void handOverAll();
    static void limitTyping(wxWindow* w, int maxChars);

    CEditCfg& m_model;
    std::map<int, wxWindow*> m_controls;
};

// The folder picker of the parameter dialog: the shell's "Select folder"
// dialog with its checks; the folder chosen, "" when cancelled.
CString pickFolder(CVarnoquisteApp& app, wxWindow* parent, const CString& start);

// A ".cfg" file opens the parameter dialog of the selected practice and
// insurance, whose saved values are applied afterwards; any other file
// opens in the text editor.
void EditParameterFile(CVarnoquisteApp& app, const std::string& file);
