// The settings form of the desktop program: a thin wx view over the
// settings form's logic and the property-grid model of editors/. Kept apart
// from the practice forms, whose list types share the same namespace.
#pragma once

#include <wx/dialog.h>

#include <memory>
#include <string>

class wxChoice;
class wxNotebook;
class wxPropertyGrid;
class wxPropertyGridEvent;
class CVarnoquisteApp;

namespace Maintenance {
class Category;
class Form1;
}  // namespace Maintenance

// "Maintenance": the level, insurance and practice selectors, the copy-from
// selectors, the tab strip and one property grid showing the chosen tab's
// category over the form's working set.
class CMaintenanceDlg : public wxDialog {
public:
    CMaintenanceDlg(wxWindow* parent, Maintenance::Form1& form);
    ~CMaintenanceDlg() override;
    wxChoice* level() const { return m_level; }
    wxChoice* insurance() const { return m_ins; }
    wxChoice* practice() const { return m_prac; }
    wxChoice* copyInsurance() const { return m_copyIns; }
    wxChoice* copyPractice() const { return m_copyPrac; }
    wxNotebook* tabs() const { return m_tabs; }
    wxPropertyGrid* grid() const { return m_grid; }
    void chooseLevel(int index);
    void chooseInsurance(int index);
    void choosePractice(int index);
    void chooseCopyInsurance(int index);
    void chooseCopyPractice(int index);
    void chooseTab(int tab);
    // A value chosen or typed in the grid for tag (a table-file picker's
    // chosen path included: only its file name is kept).
    void propertyChanged(const std::string& tag, const std::string& value);
    void load();
    void save();
    // Exit or the close box: ends unless the unsaved-changes question keeps
    // the form open.
    bool exit();
    // Shows the selectors and the chosen tab's properties anew.
    void showModel();

private:
    void showGrid();
    void onGridChanged(wxPropertyGridEvent& e);

    Maintenance::Form1& m_form;
    std::unique_ptr<Maintenance::Category> m_categories[4];
    int m_tab = 0;
    wxChoice *m_level = nullptr, *m_ins = nullptr, *m_prac = nullptr, *m_copyIns = nullptr, *m_copyPrac = nullptr;
    wxNotebook* m_tabs = nullptr;
    wxPropertyGrid* m_grid = nullptr;
};

// "Change Insurance Settings ": the settings form, one at a time; the
// parameters in force are reloaded when it has closed.
void ChangeInsuranceSettings(CVarnoquisteApp& app, wxWindow* parent);

