/*
 * Lets the user pick a folder from a tree or type its name. Opening a folder in the tree copies
 * its path to the name box, and Select or Enter sends the box's text to the shell's check. Only an
 * accepted folder is stored and ends the dialog, so after Cancel the selected path is unchanged.
 */
#include "gui/select_folder_dialog.h"

#include <wx/button.h>
#include <wx/dirctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/shell_cmds.h"
#include "gui/varnoquiste_app.h"
#include "gui/window_helpers.h"

CSelectFolderDialog::CSelectFolderDialog(bool showFiles, const wxString& initialFolder, const wxString& filter,
                                         wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Select folder", wxDefaultPosition, wxSize(460, 480),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    // Joins the filters into wx's wildcard form: "Tables" with "*.tbl" and "All" with "*.*" become
    // "Tables|*.tbl|All|*.*".
    std::string wild;
    for (const FileFilter& f : splitFileFilter(fromWx(filter)))
        wild += (wild.empty() ? "" : "|") + f.description + "|" + f.patterns;
    long style = wxDIRCTRL_3D_INTERNAL;
    // The filter list appears only when files are shown and a filter was given; files without a
    // filter use "*".
    if (!showFiles) style |= wxDIRCTRL_DIR_ONLY;
    else if (!wild.empty()) style |= wxDIRCTRL_SHOW_FILTERS;
    m_dirs = new wxGenericDirCtrl(this, wxID_ANY, initialFolder, wxDefaultPosition, wxSize(420, 320), style,
                                  showFiles ? wxString(wild.empty() ? "*" : wild.c_str()) : wxString());
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_dirs, 1, wxALL | wxEXPAND, 8);
    top->Add(new wxStaticText(this, wxID_ANY, "Folder name"), 0, wxLEFT | wxRIGHT, 8);
    m_name = new wxTextCtrl(this, 102, initialFolder, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    top->Add(m_name, 0, wxALL | wxEXPAND, 8);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* select = new wxButton(this, wxID_OK, "Select");
    select->SetDefault();
    row->Add(select, 0, wxALL, 4);
    row->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL, 4);
    top->Add(row, 0, wxALIGN_RIGHT | wxBOTTOM | wxRIGHT, 4);
    SetSizer(top);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSelect(); }, wxID_OK);
    m_name->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { OnSelect(); });
    m_dirs->Bind(wxEVT_DIRCTRL_SELECTIONCHANGED, [this](wxTreeEvent&) { OnFolderChange(); });
    CentreOnParent();
}

void CSelectFolderDialog::OnFolderChange() {
    // The folder now open in the list shows in the folder-name box.
    if (m_dirs && m_name) m_name->ChangeValue(m_dirs->GetPath());
}

void CSelectFolderDialog::OnSelect() {
    // The check gets both the typed name and the folder open in the tree; an empty answer means
    // refused.
    CString chosen = selectFolderOnOK(&wxGetApp(), CString(fromWx(m_name->GetValue())), CString(fromWx(m_dirs->GetPath())));
    if (chosen.IsEmpty()) {
        m_name->SetFocus();
        return;  // refused: the dialog stays open
    }
    // ISO 8859-1 maps each byte to one character, so this conversion cannot fail on any byte.
    m_selected = wxString(chosen.c_str(), wxConvISO8859_1);
    endOk(*this);
}
