// The main window: the menus, the tool bar, the status bar, and the enable
// state of every command. The workflow sets the state explicitly through
// SetMenuItem; the update handlers only report the stored flags. Commands
// whose workflow this version lacks stay disabled and say so.
#pragma once

#include <wx/mdi.h>
#include <wx/timer.h>

#include <string>
#include <vector>

#include "app/menu_state.h"

class wxMenu;

class CMainFrame : public wxMDIParentFrame {
public:
    CMainFrame();

    void SetMenuItem(int item, int choice) { m_flags.SetMenuItem(item, choice); }
    void SetStatusMessage(const wxString& text);
    const wxString& statusMessage() const { return m_strStatus; }
    // Enabled as the menu would show it now: the flag and a workflow present.
    bool isCommandEnabled(int command) const;
    static bool isCommandBuilt(int command);
    // Runs the handler of a command number as the menu would.
    void runCommand(int command);
    // Rebuilds the recent-file entries of the File menu from the own list.
    void updateRecentMenu();
    // The text windows open now.
    std::vector<wxMDIChildFrame*> textWindows() const;
    // Opens a read-only text window on a file.
    wxMDIChildFrame* openTextWindow(const std::string& file);

protected:
    void DoGiveHelp(const wxString& text, bool show) override;

private:
    void OnCommand(wxCommandEvent& e);
    void OnUpdate(wxUpdateUIEvent& e);
    void OnClose(wxCloseEvent& e);
    void OnOpenFile(wxCommandEvent& e);
    void selectPracticeAndInsurance();
    // Shows "CAP", "NUM" and "SCRL" while those keys are on.
    void updateLockIndicators();

    CMenuFlags m_flags;
    wxTimer m_lockTimer;
    wxString m_strStatus;
    wxMenu* m_fileMenu = nullptr;
    std::size_t m_recentPos = 0;  // position of the first recent-file entry in the File menu
};
