/*
 * Builds the main window's menus, toolbar and status bar and carries out their commands. Static
 * tables describe the menus by command number, and wxId and wxIdToCommand translate between those
 * numbers and wx ids. One range of ids is bound to OnCommand and OnUpdate; both rely on
 * isCommandEnabled, so a greyed entry and a refused command follow the same rule. runCommand then
 * dispatches to dialogs and application procedures. The frame also polls the keyboard locks on a
 * timer, rebuilds the recent-file entries in place and opens files in child windows.
 */
#include "gui/main_frame.h"

#include "app/package.h"
#include "app/remit_cmds.h"
#include "app/transmit.h"
#include "app/legacy_cmd.h"

#include <wx/artprov.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/folders.h"
#include "gui/child_frame.h"
#include "gui/varnoquiste_app.h"
#include "gui/about_dialog.h"
#include "gui/change_password_dialog.h"
#include "gui/insurance_defaults_dialog.h"
#include "gui/new_name_dialog.h"
#include "gui/pay_table_dialog.h"
#include "gui/nonpi_dialog.h"
#include "gui/practice_grid_dialog.h"
#include "gui/select_practice_dialog.h"
#include "gui/settings_dialog.h"
#include "app/resource_ids.h"
#include "app/selection.h"
#include "app/workflow.h"
#include "app/shell_cmds.h"
#include "app/workflow.h"
#include "config/cfgparam.h"
#include "config/practice.h"
#include "platform/paths.h"
#include "tables/globals.h"

namespace {

// Given as the help text of menu entries whose command is missing from kBuilt.
const char* kNotBuilt = "Not available in this version of Varnoquiste";


// Menu items must be created with this id. The event handlers undo the mapping with wxIdToCommand
// before they compare commands.
int wxId(int command) { return commandToWxId(command); }

// One menu row. A command of -1 marks the place where the constructor puts a submenu; separators
// have a null text, which is never read.
struct Entry {
    int command;  // 0: separator
    const char* text;
};

// Menu 128, in its order. The recent-file entries are placed by
// updateRecentMenu where ID_FILE_MRU_FILE1 stands.
const Entry kFileMenu[] = {{32774, "Select Lytec Billing File"}, {32772, "Create New Table from Template"},
                           {32773, "Copy  Table file"}, {-1, "Change Insurance or Table"}, {32793, "Delete Varnoquiste Claim File"},
                           {0, nullptr}, {32807, "Change Password"}, {0, nullptr}, {ID_FILE_MRU_FILE1, "Recent Files"},
                           {0, nullptr}, {ID_APP_EXIT, "E&xit"}};
const Entry kChangeMenu[] = {{32771, "Change Insurance Settings "}, {32804, "Convert file configurations"},
                             {32803, "unused"}, {32799, "unused"}, {32806, "Change Table File"},
                             {32814, "Change Pay Table"}};
const Entry kSettingsMenu[] = {{32776, "Select Practice & Insurance"}, {32775, "Edit Practice"},
                               {ID_SETTINGS_EDITNONPI, "Edit NoNPI Table"}, {32810, "Reset Tran ID"},
                               {32813, "Reset System Defaults"}, {32812, "Change System Defaults"},
                               {32815, "Change Practice List"}, {32816, "Launch Setup Again"}};
const Entry kRunMenu[] = {{32777, "Process"}};
const Entry kViewMenu[] = {{32778, "Invalid Claims"}, {32779, "Valid Claims"}, {32780, "Download Files"},
                           {32794, "Sent Claims"}, {ID_VIEW_TOOLBAR, "&Toolbar"}, {ID_VIEW_STATUS_BAR, "&Status Bar"}};
const Entry kSendMenu[] = {{32781, "Connect Now"}, {32792, "Package For Send"}, {32797, "ConnectWeb"},
                           {32791, "Mark As Sent"}};
const Entry kRemitMenu[] = {{32808, "Prepare Remittance for Lytec"},
                            {32809, "Prepare Remittance that was sent with wrong values"},
                            {32811, "Preview Remittance Report"}, {32818, "Convert Remittance to Adjustment for 90849"}};
const Entry kHelpMenu[] = {{32782, "Varnoquiste Help"}, {32783, "View Current Parameters"},
                           {ID_APP_ABOUT, "&About Varnoquiste..."}};

// The commands this version carries out; the others stay disabled.
const int kBuilt[] = {32810, 32807, 32774, 32776, 32777, 32778, 32779, 32782, 32783, 32793, 32794, 32797, 32799, 32803, 32806,
                      32804,
                      32813, 32815, 32816, 32780, 32781, 32791, 32792, 32808, 32809, 32811, 32818,
                      32814, 32812, 32772, 32773, 32775, 32771, ID_SETTINGS_EDITNONPI,
                      ID_APP_ABOUT, ID_APP_EXIT, ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR};

// A menu text as wx takes it: an "&" before a letter marks the mnemonic,
// any other "&" ("Select Practice & Insurance") shows as itself.
wxString menuLabel(const char* text) {
    // "E&xit" stays as it is, while "Practice & Insurance" becomes "Practice && Insurance" because
    // a space follows the "&". The cast to unsigned char is needed, since isalnum is undefined for
    // negative values.
    std::string out;
    for (const char* p = text; *p; ++p) {
        out += *p;
        if (*p == '&' && !std::isalnum(static_cast<unsigned char>(p[1]))) out += '&';
    }
    return toWx(out);
}

// The array length is deduced from the table, so rows can be added without keeping a count. The
// two view switches must be check items, or OnUpdate could not tick them. The caller owns the menu
// until it is attached to a menu bar or to another menu.
template <std::size_t N>
wxMenu* makeMenu(const Entry (&entries)[N]) {
    auto* m = new wxMenu;
    for (const Entry& e : entries) {
        if (e.command == 0) m->AppendSeparator();
        else if (e.command == ID_VIEW_TOOLBAR || e.command == ID_VIEW_STATUS_BAR)
            m->AppendCheckItem(wxId(e.command), menuLabel(e.text));
        else m->Append(wxId(e.command), menuLabel(e.text), CMainFrame::isCommandBuilt(e.command) ? "" : kNotBuilt);
    }
    return m;
}

}  // namespace

CMainFrame::CMainFrame()
    : wxMDIParentFrame(nullptr, wxID_ANY, "Varnoquiste", wxDefaultPosition, wxSize(900, 600)) {
    auto* bar = new wxMenuBar;
    m_fileMenu = makeMenu(kFileMenu);
    // The popup in place of its marker.
    int popupPos = 3;
    // Position 3 is the row with command -1 in kFileMenu, counted from 0. A row added above it in
    // the table means changing popupPos too. Deleting and inserting at the same position leaves
    // the later rows where they were.
    m_fileMenu->Delete(m_fileMenu->FindItemByPosition(popupPos));
    m_fileMenu->Insert(popupPos, wxID_ANY, "Change Insurance or Table", makeMenu(kChangeMenu));
    // Searched for after the submenu is in place, by id and not by a fixed number. With the
    // present table the marker is found at position 8, and updateRecentMenu inserts there from
    // then on.
    for (std::size_t i = 0; i < m_fileMenu->GetMenuItemCount(); ++i)
        if (m_fileMenu->FindItemByPosition(i)->GetId() == wxId(ID_FILE_MRU_FILE1)) m_recentPos = i;
    bar->Append(m_fileMenu, "&File");
    bar->Append(makeMenu(kSettingsMenu), "Settings");
    bar->Append(makeMenu(kRunMenu), "Run");
    bar->Append(makeMenu(kViewMenu), "&View");
    bar->Append(makeMenu(kSendMenu), "Send/Receive");
    bar->Append(makeMenu(kRemitMenu), "&Remit");
    bar->Append(makeMenu(kHelpMenu), "&Help");
    SetMenuBar(bar);

    wxToolBar* tb = CreateToolBar(wxTB_FLAT | wxTB_HORIZONTAL);
    // Tools with stock ids get their own handlers below, while About carries a command id and so
    // runs through OnCommand like its menu entry.
    tb->AddTool(wxID_NEW, "New", wxArtProvider::GetBitmap(wxART_NEW, wxART_TOOLBAR), "New");
    tb->AddTool(wxID_OPEN, "Open", wxArtProvider::GetBitmap(wxART_FILE_OPEN, wxART_TOOLBAR), "Open a file to read");
    tb->AddTool(wxID_SAVE, "Save", wxArtProvider::GetBitmap(wxART_FILE_SAVE, wxART_TOOLBAR), "Save");
    tb->AddSeparator();
    tb->AddTool(wxID_CUT, "Cut", wxArtProvider::GetBitmap(wxART_CUT, wxART_TOOLBAR), "Cut");
    tb->AddTool(wxID_COPY, "Copy", wxArtProvider::GetBitmap(wxART_COPY, wxART_TOOLBAR), "Copy");
    tb->AddTool(wxID_PASTE, "Paste", wxArtProvider::GetBitmap(wxART_PASTE, wxART_TOOLBAR), "Paste");
    tb->AddTool(wxID_PRINT, "Print", wxArtProvider::GetBitmap(wxART_PRINT, wxART_TOOLBAR), "Print");
    tb->AddSeparator();
    tb->AddTool(wxId(ID_APP_ABOUT), "About", wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_TOOLBAR), "About");
    tb->Realize();
    // The message pane and the caps-lock, num-lock and scroll-lock
    // indicators.
    CreateStatusBar(4);
    // A width of -1 gives the message pane all the space the three fixed panes leave.
    const int widths[] = {-1, 48, 48, 48};
    GetStatusBar()->SetStatusWidths(4, widths);
    m_lockTimer.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { updateLockIndicators(); }, m_lockTimer.GetId());
    // The lock state is polled five times a second.
    m_lockTimer.Start(200);

    // Both ends of a Bind range are included, hence the minus 1.
    Bind(wxEVT_MENU, &CMainFrame::OnCommand, this, kWxCommandBase, kWxCommandBase + static_cast<int>(kCommandCount) - 1);
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdate, this, kWxCommandBase, kWxCommandBase + static_cast<int>(kCommandCount) - 1);
    Bind(wxEVT_MENU, &CMainFrame::OnOpenFile, this, wxID_OPEN);
    // The documents read and write no data of their own: New, Save, Cut,
    // Paste and Print have nothing to act on in a read-only view.
    for (int id : {wxID_NEW, wxID_SAVE, wxID_CUT, wxID_PASTE, wxID_PRINT})
        Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(false); }, id);
    // Relies on the text control being the first child window of the CChildFrame. With no active
    // child, or another kind of control first, nothing is copied.
    Bind(wxEVT_MENU, [this](wxCommandEvent&) {
        if (auto* c = dynamic_cast<CChildFrame*>(GetActiveChild()))
            if (auto* t = dynamic_cast<wxTextCtrl*>(c->GetChildren().GetFirst()->GetData())) t->Copy();
    }, wxID_COPY);
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(GetActiveChild() != nullptr); }, wxID_COPY);
    // Every way of closing the frame, the Exit command included, passes through OnClose.
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
}

namespace {

// The keyboard's lock indicators (bit 0 caps, 1 num, 2 scroll lock) from the
// X server; 0 without one.
unsigned lockIndicators() {
    // The connection is opened on the first call and kept while the program runs. A failed attempt
    // is kept as well, so later calls return 0 without trying again.
    static Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return 0;
    unsigned state = 0;
    // A failed query counts as no lock being on.
    if (XkbGetIndicatorState(dpy, XkbUseCoreKbd, &state) != Success) return 0;
    return state;
}

}  // namespace

void CMainFrame::updateLockIndicators() {
    wxStatusBar* bar = GetStatusBar();
    // The indicators use fields 1 to 3, so a bar with fewer than four fields is left alone.
    if (!bar || bar->GetFieldsCount() < 4) return;
    const unsigned on = lockIndicators();
    // Pairs each status field with its bit. A state of 3 has bits 0 and 1 set, so CAP and NUM show
    // and the SCRL field is blank.
    const struct {
        int field;
        unsigned bit;
        const char* text;
    } locks[] = {{1, 1u, "CAP"}, {2, 2u, "NUM"}, {3, 4u, "SCRL"}};
    for (const auto& l : locks) {
        wxString want = (on & l.bit) ? l.text : "";
        // Writes only on a change; otherwise the bar would be redrawn on every timer tick.
        if (bar->GetStatusText(l.field) != want) bar->SetStatusText(want, l.field);
    }
}

// The text is remembered even without a status bar, because DoGiveHelp puts it back after a menu
// prompt.
void CMainFrame::SetStatusMessage(const wxString& text) {
    m_strStatus = text;
    if (GetStatusBar()) SetStatusText(text, 0);
}

void CMainFrame::DoGiveHelp(const wxString& text, bool show) {
    // A menu prompt shows only while its item is highlighted; then the
    // program's own status text is back.
    if (!GetStatusBar()) return;
    // An entry with an empty help text leaves the program's status text showing, even while it is
    // highlighted.
    SetStatusText(show && !text.IsEmpty() ? text : m_strStatus, 0);
}

// The recent-file commands are accepted as a range, since their menu entries are made at run time
// and are not listed in kBuilt.
bool CMainFrame::isCommandBuilt(int command) {
    if (command >= ID_FILE_MRU_FILE1 && command <= ID_FILE_MRU_LAST) return true;
    for (int c : kBuilt)
        if (c == command) return true;
    return false;
}

// A command needs to pass every test: it is built, the recent list is not empty if it is a
// recent-file command, and m_flags allows it. The recent-file range is tested as a whole, not
// entry by entry.
bool CMainFrame::isCommandEnabled(int command) const {
    if (!isCommandBuilt(command)) return false;
    if (command >= ID_FILE_MRU_FILE1 && command <= ID_FILE_MRU_LAST) {
        auto* recent = wxGetApp().recentFiles();
        if (!recent || recent->GetCount() == 0) return false;
    }
    return m_flags.isEnabled(command);
}

// The ticks are read from the bars themselves, so there is no separate flag to keep in step when a
// bar is shown or hidden.
void CMainFrame::OnUpdate(wxUpdateUIEvent& e) {
    int command = wxIdToCommand(e.GetId());
    e.Enable(isCommandEnabled(command));
    if (command == ID_VIEW_TOOLBAR) e.Check(GetToolBar() && GetToolBar()->IsShown());
    if (command == ID_VIEW_STATUS_BAR) e.Check(GetStatusBar() && GetStatusBar()->IsShown());
}

void CMainFrame::OnCommand(wxCommandEvent& e) { runCommand(wxIdToCommand(e.GetId())); }

void CMainFrame::runCommand(int command) {
    CVarnoquisteApp& app = wxGetApp();
    // Tested again here, so a call that did not come from an enabled menu entry does nothing.
    if (!isCommandEnabled(command)) return;
    if (command >= ID_FILE_MRU_FILE1 && command <= ID_FILE_MRU_LAST) {
        // Passes the position in the recent list, counted from 0: the command ID_FILE_MRU_FILE1 +
        // 2 opens the third entry.
        MyFileOpen(&app, command - ID_FILE_MRU_FILE1);
        return;
    }
    switch (command) {
        case ID_FILE_SELECTBILLINGFILE: OnSelectBillingFile(&app); break;
        // Some command names do not match what they start: this one selects the practice and
        // insurance, and the next edits practices. Go by the call, not by the constant.
        case ID_FILE_SETWORKINGDIRECTORY: selectPracticeAndInsurance(); break;
        case ID_FILE_SELECTCONFIGURATION: EditPractices(app, this); break;
        case ID_SETTINGS_EDITNONPI: EditNoNPITable(app, this); break;
        case ID_FILE_OPENPARAMETERFILE: ChangeInsuranceSettings(app, this); break;
        case ID_RUN_PROCESS: StartProcess(&app); break;
        // Valid and invalid claims share one procedure; true asks for the invalid ones.
        case ID_VIEW_INVALIDCLAIMS: OnViewClaims(&app, true); break;
        case ID_VIEW_VALIDCLAIMS: OnViewClaims(&app, false); break;
        case ID_HELP_VARNOQUISTEHELP: StartHelp(&app, HELP_PAGE); break;
        case ID_HELP_VIEWCURRENT: StartHelp(&app, HELP_CONFIGURATION); break;
        case ID_FILE_DELETECLAIMFILE: {
            CString dir = GetDefaultDir(&app, MENU_DELETE_CLAIM);
            ensureRunFolder(dir, "Output");
            // Each chosen file is deleted at once; the dialog comes back
            // until the user cancels it.
            for (;;) {
                std::string f = app.ChooseFile("Varnoquiste - Select Claim File To Delete", dir.str(), "*.clm",
                                               "Claim Files(*.clm) |*.clm|Sent Claim File(*.sent) |*.sent||");
                // An empty name means the chooser was cancelled, which is the only way out of the
                // loop.
                if (f.empty()) break;
                ::unlink(f.c_str());
            }
            break;
        }
        case ID_VIEW_SENTCLAIMS:
            // The chosen name is not used, so picking a file here only closes the list.
            app.ChooseFile("Varnoquiste - Claim Files Sent", dialogFolder(&app, MENU_SENT_CLAIMS).str(), "",
                           "Claim Files Sent(*.sent) |*.sent||");
            break;
        case ID_SENDRECEIVE_CONNECTWEB: app.ShowHelpWindow(CConfigParam.getVal("WEBCONNECT").str()); break;
        case ID_FILE_EDITTESTSTATUS: {
            std::string f = app.ChooseFile("Varnoquiste", dialogFolder(&app, MENU_TABLE_FILES).str(),
                                           sLastConfig.IsEmpty() ? "*.cfg" : sLastConfig.str(),
                                           "Configuration Files(*.cfg) |*.cfg|Table Files(*.tbl) |*.tbl||");
            // Keeps the bare file name, which is offered as the pattern next time: "/data/a.cfg"
            // gives "a.cfg". Without a slash rfind returns npos, and npos + 1 wraps to 0, so the
            // whole name is kept.
            if (!f.empty()) sLastConfig = CString(f.substr(f.rfind('/') + 1));
            break;
        }
        case ID_FILE_CHANGETABLEFILE: {
            std::string f = app.ChooseFile("Change Table File", dialogFolder(&app, MENU_TABLE_FILES).str(), "",
                                           "Table Files(*.tbl) |*.tbl||");
            if (!f.empty()) app.ShowNewNodepad(f);
            break;
        }
        case ID_FILE_CHANGEPAYTABLE: {
            std::string f = app.ChooseFile("Change Pay Table", dialogFolder(&app, MENU_TABLE_FILES).str(), "",
                                           "Table Files(*.tbl) |*.tbl||");
            if (!f.empty()) EditPayTable(app, f);
            break;
        }
        case ID_FILE_CHANGEINSDEFAULTS: EditInsuranceDefaults(app); break;
        // The last argument tells the two uses apart: true starts from a template, false copies a
        // table.
        case ID_FILE_NEWPARAMETERTEMPLATE: NewParameterFile(app, GetDefaultDir(&app, MENU_NEW_FROM_TEMPLATE), true); break;
        case ID_FILE_NEWPARAMETERFILE_DEFAULT: NewParameterFile(app, GetDefaultDir(&app, MENU_COPY_TABLE), false); break;
        case ID_SETTINGS_RESETTRANID: procResetTranID(&app); break;
        case ID_VIEW_DOWNLOADFILES: StartViewDownload(&app, false); break;
        case ID_REMIT_PREVIEWREMITTANCEREPORT: StartViewDownload(&app, true); break;
        case ID_REMIT_PROCESSREMITTANCE: StartRemitToEra(&app, false); break;
        case ID_REMIT_PROCESSOLDREMITTANCE: StartRemitToEra(&app, true); break;
        case ID_REMIT_CONVERTREMITTANCETOADJUSTMENT: StartRemitToAdjust(&app); break;
        case ID_TRANSMIT_PACKAGEFORSEND: StartPackageForSend(&app); break;
        case ID_TRANSMIT_TRANSMITNOW: StartTransmit(&app); break;
        case ID_FILE_CHANGEINSURANCEOPTIONS: StartConvertFileConfiguration(&app); break;
        case ID_TRANSMIT_MARKASSENT: StartMarkAsSent(&app); break;
        case ID_FILE_CHGPASSWORD: {
            GetDefaultDir(&app, MENU_TABLE_FILES);
            CChgPassword dlg(this);
            app.RunModal(dlg);
            break;
        }
        case ID_SETTINGS_CHANGEPRACTICELIST: app.ShowNewNodepad(sDfltPracticeTbl.str()); break;
        case ID_FILE_CHANGEINSURANCESTANDARDVALUES:
        case ID_SETTINGS_RESETINSDEFAULTS:
        case ID_SETTINGS_LAUNCHSETUPAGAIN: break;  // these commands do nothing
        case ID_APP_ABOUT: {
            CAboutDlg dlg(this, toWx(getVersionNumber().str()));
            app.RunModal(dlg);
            break;
        }
        // Close raises wxEVT_CLOSE_WINDOW, so leaving by the menu also runs ExitInstance in
        // OnClose.
        case ID_APP_EXIT: Close(); break;
        case ID_VIEW_TOOLBAR:
            if (GetToolBar()) GetToolBar()->Show(!GetToolBar()->IsShown());
            // Makes the frame lay itself out again, so the client area takes up or gives back the
            // space of the bar.
            SendSizeEvent();
            break;
        case ID_VIEW_STATUS_BAR:
            if (GetStatusBar()) GetStatusBar()->Show(!GetStatusBar()->IsShown());
            SendSizeEvent();
            break;
        default: break;
    }
}

void CMainFrame::selectPracticeAndInsurance() {
    CVarnoquisteApp& app = wxGetApp();
    // An earlier selection leaves the program in that practice's folder, so the base data folder
    // is made current again before the dialog opens.
    if (!sCurBaseDataDirName.IsEmpty()) changeCurrentDir(sCurBaseDataDirName);
    // Local copies start as the present selection. If the dialog is cancelled, the method returns
    // before any configuration or folder is set.
    CString practice = sSelectedPractice, insurance = sSelectedInsurance;
    if (!SelectPracticeAndInsurance(app, this, practice, insurance)) return;
    // One command: a database that cannot be reached is shown once.
    ConnectionFailureScope command;
    SetConfiguration(&app, practice, insurance);
    // The practice table is read again before the folder is looked up, so the folder comes from
    // the file as it is now.
    CCurPracticeTbl.loadFromFile();
    CString folder = CCurPracticeTbl.getFolder(practice);
    // Practices lie under the base folder, as at start-up (VQBASEPATH, else
    // the data folder); never at the root of the file system.
    getDfltBaseDirName();
    CString work = CString(vq::resolvePath(folder.str(), sDfltBaseDirName.str()));
    // Tries to enter the folder first and creates it only if that fails, then enters the new one.
    // mkdir makes just the last level, so the parent folder has to exist.
    if (!changeCurrentDir(work) && ::mkdir(work.c_str(), 0755) == 0) changeCurrentDir(work);
    SetWorkingDir(&app, work);
    // Records the insurance as the practice's last one, once the working folder is set.
    CCurPracticeTbl.setLastIns(practice, insurance);
}

// Removes the old recent entries and inserts the present ones at m_recentPos. That position stays
// valid because the rows above it do not change.
void CMainFrame::updateRecentMenu() {
    const int first = wxId(ID_FILE_MRU_FILE1);
    // Clears sixteen ids whatever the number of entries shown, which includes the placeholder. The
    // inner loop repeats until no item with that id is left in the menu.
    for (int id = first; id < first + 16; ++id)
        while (wxMenuItem* it = m_fileMenu->FindChildItem(id)) m_fileMenu->Destroy(it);
    wxFileHistory* recent = wxGetApp().recentFiles();
    std::size_t n = recent ? recent->GetCount() : 0;
    if (n == 0) {
        // The placeholder takes the first recent-file id, and isCommandEnabled greys it while the
        // list is empty.
        m_fileMenu->Insert(m_recentPos, first, "Recent Files");
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        CString name(fromWx(recent->GetHistoryFile(i)).c_str());
        // A file of the current folder shows without its folder; long names
        // are shortened to the display length.
        if (!sCurDir.IsEmpty() && name.Left(sCurDir.GetLength()) == sCurDir) name = name.Mid(sCurDir.GetLength());
        // Shortened only after the current folder has been cut off, so the 32 characters go to the
        // part that is shown.
        name = abbreviateRecentName(name, 32);
        // Position and id rise together. With m_recentPos 8, the entries go to positions 8, 9 and
        // 10 with ids first, first + 1 and first + 2, and runCommand turns these back into list
        // positions.
        m_fileMenu->Insert(m_recentPos + i, first + static_cast<int>(i),
                           toWx(formatRecentMenuString(0, static_cast<int>(i), name).str()));
    }
}

void CMainFrame::OnOpenFile(wxCommandEvent&) {
    std::string f = wxGetApp().ChooseFile("Open", sCurDir.str(), "", "All Files(*.*) |*.*||");
    // An empty name means the chooser was cancelled, and no window is opened.
    if (!f.empty()) openTextWindow(f);
}

// The new child belongs to this frame, and wxWidgets destroys it when it closes. Callers must not
// delete the pointer or keep it beyond that.
wxMDIChildFrame* CMainFrame::openTextWindow(const std::string& file) {
    auto* child = new CChildFrame(this, file);
    child->Show();
    return child;
}

// The frame has other child windows too, such as the toolbar and status bar, so the list is
// filtered by type.
std::vector<wxMDIChildFrame*> CMainFrame::textWindows() const {
    std::vector<wxMDIChildFrame*> out;
    for (wxWindow* w : GetChildren())
        if (auto* c = dynamic_cast<CChildFrame*>(w)) out.push_back(c);
    return out;
}

void CMainFrame::OnClose(wxCloseEvent& e) {
    // Runs while the frame and its windows still exist. Skip then lets the default handler destroy
    // the frame; without it the window would stay open.
    wxGetApp().ExitInstance();
    e.Skip();
}
