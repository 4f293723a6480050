/*
 * Asks for a file name and copies a picked configuration or table file under it. NewParameterFile
 * drives the whole path: pick a source, ask for the name, complete its extension, copy, then open
 * the copy for editing. The extension is settled in two steps, first by newParameterFileName and
 * then by CreateNewParameterFile, which also has the target checked before anything is copied. An
 * empty string stands for "cancelled" or "nothing made" along the way and ends the command.
 */
#include "gui/new_name_dialog.h"

#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <sys/stat.h>

#include "app/folders.h"
#include "gui/varnoquiste_app.h"
#include "gui/window_helpers.h"
#include "gui/main_frame.h"
#include "gui/parameter_dialog.h"
#include "editors/nonpi_form.h"
#include "tables/ctlfile.h"
#include "tables/globals.h"

CNewParameterName::CNewParameterName(wxWindow* parent, const wxString& name)
    : wxDialog(parent, 130, "New Parameter File Name") {
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, "Please enter a new parameter  file name."), 0, wxALL, 10);
    m_name = new wxTextCtrl(this, 1000, "", wxDefaultPosition, wxSize(320, -1));
    setName(name);
    top->Add(m_name, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
    top->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxALIGN_RIGHT, 8);
    SetSizerAndFit(top);
    // This handler does not skip the event, so the toolkit's own OK handling does not run and a
    // refused name keeps the dialog open.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { TryAccept(); }, wxID_OK);
    startTypingIn(this, m_name);
}

wxString CNewParameterName::name() const { return m_name->GetValue(); }
void CNewParameterName::setName(const wxString& name) {
    // Typing stops at 56 characters; a longer given name shows whole (the
    // toolkit would drop it) and is refused on OK.
    m_name->SetMaxLength(name.length() > static_cast<std::size_t>(kMaxName) ? 0 : kMaxName);
    // ChangeValue, unlike SetValue, sends no text event.
    m_name->ChangeValue(name);
}

bool CNewParameterName::TryAccept() {
    if (m_name->GetValue().length() > static_cast<std::size_t>(kMaxName)) {
        wxGetApp().ShowMessageBox("Please enter no more than 56 characters.", "Varnoquiste", vq::MB_TYPE_OK);
        m_name->SetFocus();
        return false;
    }
    // EndModal is valid only during a modal run; otherwise just the return code is set.
    if (IsModal()) EndModal(wxID_OK);
    else SetReturnCode(wxID_OK);
    return true;
}

// With "cfg", "fees" becomes "fees.cfg", while "a.b" has three characters and a dot and passes
// unchanged.
std::string newParameterFileName(const std::string& typed, const std::string& ext) {
    if (typed.size() < ext.size() || typed.find('.') == std::string::npos) return typed + "." + ext;
    return typed;
}

CString CreateNewParameterFile(vq::AppServices* app, const CString& from, const CString& newName) {
    std::string name = newName.str();
    const std::string src = from.str();
    auto tail = [](const std::string& s, std::size_t n) { return s.size() >= n ? s.substr(s.size() - n) : s; };
    // The last three characters are compared, but four are appended so that the dot comes along:
    // "a.b" copied from "x.cfg" becomes "a.b.cfg", and "fees.tbl" becomes "fees.tbl.cfg".
    if (tail(name, 3) != tail(src, 3)) name += tail(src, 4);
    // A plain name in the configuration folder, never one that exists: the
    // check sees the name with everything appended to it.
    Varnoquiste::NewParameterFileTarget target = Varnoquiste::newParameterFileTarget(sCurConfigDirName.str(), CString(name));
    if (!target.ok) {
        if (app) app->ShowMessageBox(target.message, Varnoquiste::CNewParameterName::kExistsCaption, vq::MB_TYPE_OK);
        else outputSystemError(CString(target.message));
        return CString();
    }
    // A result of -1 from CopyFile is the one taken as success here; any other gives the empty
    // name.
    return CopyFile(from, CString(target.path)) == -1 ? CString(target.path) : CString();
}

void NewParameterFile(CVarnoquisteApp& app, const CString& startingDir, bool setDefaultNewName) {
    // A starting folder that cannot be entered is created and entered; mkdir makes only the last
    // level, so its parent must exist.
    if (!changeCurrentDir(startingDir) && ::mkdir(startingDir.c_str(), 0755) == 0) changeCurrentDir(startingDir);
    std::string source = app.ChooseFile("Varnoquiste - New/Copy Parameter File", startingDir.str(), "*.cfg",
                                        "Configuration Files(*.cfg) |*.cfg|Table Files(*.tbl) |*.tbl||");
    if (source.empty()) return;
    const std::size_t slash = source.rfind('/');
    const std::string base = slash == std::string::npos ? source : source.substr(slash + 1);
    const std::size_t dot = base.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : base.substr(dot + 1);
    CNewParameterName dlg(app.frame(), setDefaultNewName ? toWx(base) : wxString());
    if (app.RunModal(dlg) != wxID_OK) return;
    std::string typed = fromWx(dlg.name());
    // An empty name would make a hidden ".cfg"; nothing is created.
    if (typed.empty()) return;
    CString made = CreateNewParameterFile(&app, CString(source), CString(newParameterFileName(typed, ext)));
    if (!made.IsEmpty()) EditParameterFile(app, made.str());
}
