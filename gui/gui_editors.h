// The editor dialogs of the desktop program: thin wx views over the editor
// models of editors/. Each view builds its controls from its model, forwards
// every control event to the model and shows what the model holds; the
// models keep all the editing, checking and saving.
#pragma once

#include <wx/dialog.h>

#include <map>
#include <string>

#include "editors/insdefault_dialog.h"
#include "editors/param_editor.h"
#include "editors/paytable_editor.h"
#include "platform/app_services.h"

class wxGrid;
class wxGridEvent;
class wxCheckBox;
class wxComboBox;
class wxControl;
class wxStaticText;
class wxTextCtrl;
class CVarnoquisteApp;

// "Change Pay Table": the pay table in a grid. Grid row r and column c show
// the model's cell (r + 1, c + 1); the model's header row gives the column
// labels and its number column the row labels.
class CEditPayDlg : public wxDialog {
public:
    CEditPayDlg(wxWindow* parent, CEditPay& model);
    wxGrid* grid() const { return m_grid; }
    // A cell typed in the grid: goes through the model's cell editor.
    void cellTyped(int gridRow, int gridCol, const wxString& text);
    // "Save": saves to the edited pay table; a failure is shown and the
    // dialog stays open.
    bool save();
    // Closing other than by Cancel: the model's closing question, then the
    // dialog ends unless the asked-for save failed.
    bool tryClose();
    void cancel();
    // Shows the model's cells and marker colours again.
    void showModel();

private:
    void onCellChanged(wxGridEvent& e);
    void onSelectCell(wxGridEvent& e);
    void onGridKey(wxKeyEvent& e);

    CEditPay& m_model;
    wxGrid* m_grid = nullptr;
};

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

// "Insurance Default Parameter File": the system version and the NPI
// settings per insurance of "insDefault.ctl".
class EditInsDefaultsDlg : public wxDialog {
public:
    EditInsDefaultsDlg(wxWindow* parent, EditInsDefaults& model);
    wxComboBox* insurance() const { return m_ins; }
    wxComboBox* npiRef() const { return m_npiRef; }
    wxComboBox* version() const { return m_version; }
    wxCheckBox* npi() const { return m_npi; }
    wxCheckBox* nm109() const { return m_nm109; }
    wxStaticText* message() const { return m_message; }
    wxTextCtrl* currentVersion() const { return m_current; }
    // The control events, as the toolkit delivers them.
    void chooseInsurance(const wxString& entry);
    void enterInsurance();
    void clickNpi();
    void clickNm109();
    void chooseNpiRef(const wxString& entry);
    void leaveVersion(int entryIndex);
    void save();
    void reset();
    bool tryClose();
    void cancel();
    void showModel();

private:
    // The unsaved-changes guard of the insurance box: true (message shown,
    // focus on the version) when the insurance may not change now.
    bool guardInsurance();

    EditInsDefaults& m_model;
    wxStaticText* m_message = nullptr;
    wxTextCtrl* m_current = nullptr;
    wxComboBox *m_ins = nullptr, *m_npiRef = nullptr, *m_version = nullptr;
    wxCheckBox *m_npi = nullptr, *m_nm109 = nullptr;
};

// "New Parameter File Name": the name of a new parameter or table file, at
// most 56 characters.
class CNewParameterName : public wxDialog {
public:
    static constexpr int kMaxName = 56;
    CNewParameterName(wxWindow* parent, const wxString& name);
    wxString name() const;
    void setName(const wxString& name);
    // What OK does: true (and the dialog ends with wxID_OK) for a name of at
    // most 56 characters; else a message and the dialog stays.
    bool TryAccept();

private:
    wxTextCtrl* m_name = nullptr;
};

// The name NewParameterFile gives a typed name: "." and the source's
// extension appended when the name is shorter than that extension or holds
// no ".".
std::string newParameterFileName(const std::string& typed, const std::string& sourceExtension);
// Copies from under newName in the configuration folder (the source's last
// four characters appended when the last three differ). The new full name,
// or "" when nothing was copied: the copy failed (logged), or the name is no
// plain file name or is taken (never written over), which app shows.
CString CreateNewParameterFile(vq::AppServices* app, const CString& from, const CString& newName);
// "Create New Table from Template" (the data folder, the picked file's name
// offered) and "Copy  Table file" (the base data folder, no name offered):
// a copy of a picked file under a new name, opened in its editor.
void NewParameterFile(CVarnoquisteApp& app, const CString& startingDir, bool setDefaultNewName);

// "Change Pay Table": a ".tbl" file goes to the pay-table editor, keyed by
// PAYMATCH1..PAYMATCH5; any other file opens in the text editor.
void EditPayTable(CVarnoquisteApp& app, const std::string& file);
// A ".cfg" file opens the parameter dialog of the selected practice and
// insurance, whose saved values are applied afterwards; any other file
// opens in the text editor.
void EditParameterFile(CVarnoquisteApp& app, const std::string& file);
// "Change System Defaults": the insurance-defaults dialog on the data
// folder's "insDefault.ctl" (the folder is created when missing).
void EditInsuranceDefaults(CVarnoquisteApp& app);
