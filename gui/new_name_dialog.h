// The name of a new parameter or table file, and the commands that copy a
// picked file under it.
#pragma once

#include <wx/dialog.h>

#include <string>

#include "platform/CString.h"
#include "platform/app_services.h"

class wxTextCtrl;
class CVarnoquisteApp;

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
