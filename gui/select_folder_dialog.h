// The shell's folder picker.
#pragma once

#include <wx/dialog.h>
#include <wx/string.h>

class wxTextCtrl;
class wxGenericDirCtrl;

// "Select folder": the folder list (files shown only when asked for), the
// "Folder name" box (id 102) that follows the folder open in the list, and
// "Select" and "Cancel". Select accepts a folder through the shell's check
// (a malformed name refused with "Invalid Folder", a missing folder created
// on request) and ends the dialog with the folder, one "/" at its end.
class CSelectFolderDialog : public wxDialog {
public:
    CSelectFolderDialog(bool showFiles, const wxString& initialFolder, const wxString& filter = "",
                        wxWindow* parent = nullptr);
    wxString GetSelectedPath() const { return m_selected; }
    void SetSelectedPath(const wxString& path) { m_selected = path; }
    wxTextCtrl* folderName() const { return m_name; }
    wxGenericDirCtrl* folders() const { return m_dirs; }

private:
    void OnFolderChange();
    void OnSelect();

    wxGenericDirCtrl* m_dirs = nullptr;
    wxTextCtrl* m_name = nullptr;
    wxString m_selected;
};
