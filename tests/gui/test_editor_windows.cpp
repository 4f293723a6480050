// The editor windows of the desktop program driven through their real
// controls under a virtual display: each editor is opened by its menu
// command, values are typed, picked and edited with simulated mouse and
// keyboard input, and what reached the configuration database or the file
// is read back, together with the messages the user was shown.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combo.h>
#include <wx/vlbox.h>
#include <wx/combobox.h>
#include <wx/image.h>
#include <wx/grid.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/propgrid/propgrid.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/folders.h"
#include "app/resource_ids.h"
#include "app/selection.h"
#include "config/configdb.h"
#include "config/insdefault.h"
#include "gui/varnoquiste_app.h"
#include "gui/logon_dialog.h"
#include "gui/select_folder_dialog.h"
#include "gui/insurance_defaults_dialog.h"
#include "gui/new_name_dialog.h"
#include "gui/parameter_dialog.h"
#include "gui/pay_table_dialog.h"
#include "gui/nonpi_dialog.h"
#include "gui/practice_grid_dialog.h"
#include "gui/select_practice_dialog.h"
#include "gui/main_frame.h"
#include "gui/settings_dialog.h"
#include "platform/db.h"
#include "gui/scratch_install.h"
#include "support/testenv.h"
#include "tables/connection_info.h"
#include "tables/globals.h"
#include "tables/reftables.h"

// Last: the X headers define short macro names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

wxIMPLEMENT_APP_NO_MAIN(CVarnoquisteApp);

namespace {

namespace fs = std::filesystem;

vqtest::TempDir* gDir;

// ---- what the user saw, and the dialogs the tests drive ----

struct Seen {
    std::string title, text;
};
std::vector<Seen> gSeen;
std::deque<int> gAnswers;  // answers to message boxes, Yes/OK when empty

// A driver runs inside the modal loop of the dialog it was queued for.
struct Driver {
    std::function<bool(wxDialog&)> matches;
    std::function<void(wxDialog&)> body;
};
std::deque<Driver> gDrivers;

template <class D>
void drive(std::function<void(D&)> body) {
    gDrivers.push_back({[](wxDialog& d) { return dynamic_cast<D*>(&d) != nullptr; },
                        [body](wxDialog& d) { body(dynamic_cast<D&>(d)); }});
}

int modalHook(wxDialog& d) {
    if (!gDrivers.empty() && gDrivers.front().matches(d)) {
        Driver drv = gDrivers.front();
        gDrivers.pop_front();
        d.CallAfter([&d, drv] {
            drv.body(d);
            // A body that stopped early never leaves the loop running.
            if (d.IsModal()) d.EndModal(wxID_CANCEL);
        });
        return d.ShowModal();
    }
    // The logon of a new credentials file.
    if (auto* logon = dynamic_cast<CLogon*>(&d)) {
        logon->setPassword("KBW");
        return logon->TryAccept() ? wxID_OK : wxID_CANCEL;
    }
    std::string text;
    if (auto* box = dynamic_cast<wxMessageDialog*>(&d)) text = box->GetMessage().ToStdString();
    gSeen.push_back({d.GetTitle().ToStdString(), text});
    if (!gAnswers.empty()) {
        int a = gAnswers.front();
        gAnswers.pop_front();
        return a;
    }
    return dynamic_cast<wxMessageDialog*>(&d) && (dynamic_cast<wxMessageDialog*>(&d)->GetMessageDialogStyle() & wxYES_NO)
               ? wxID_YES
               : wxID_OK;
}

bool sawText(const std::string& part) {
    for (const auto& s : gSeen)
        if (s.text.find(part) != std::string::npos) return true;
    return false;
}

// ---- simulated input ----

void settle(int ms = 120) {
    wxStopWatch w;
    do {
        wxYield();
        wxMilliSleep(5);
    } while (w.Time() < ms);
}

wxUIActionSimulator& sim() {
    static wxUIActionSimulator s;
    return s;
}

void clickAt(const wxPoint& screen, int button = wxMOUSE_BTN_LEFT) {
    sim().MouseMove(screen);
    settle(60);
    sim().MouseClick(button);
    settle();
}

wxPoint centreOf(wxWindow* w) {
    wxSize sz = w->GetClientSize();
    return w->ClientToScreen(wxPoint(sz.x / 2, sz.y / 2));
}

void click(wxWindow* w) { clickAt(centreOf(w)); }

void key(int k, int mods = wxMOD_NONE) {
    sim().Char(k, mods);
    settle(60);
}

void type(const char* text) {
    sim().Text(text);
    settle();
}

// Clicks into a text box, selects what it holds and types over it.
void typeInto(wxWindow* box, const char* text) {
    click(box);
    key('a', wxMOD_CONTROL);
    type(text);
}

// The screen point at the middle of a grid cell.
wxPoint cellPoint(wxGrid* g, int row, int col) {
    g->MakeCellVisible(row, col);
    settle(30);
    wxRect r = g->CellToRect(row, col);
    wxPoint p = g->CalcScrolledPosition(r.GetTopLeft());
    return g->GetGridWindow()->ClientToScreen(wxPoint(p.x + r.width / 2, p.y + r.height / 2));
}

// Selects a cell with the mouse, types its new text and commits with Enter.
void typeIntoCell(wxGrid* g, int row, int col, const char* text) {
    clickAt(cellPoint(g, row, col));
    type(text);
    key(WXK_RETURN);
}

// Opens a choice cell's editor with F2, moves down to entry index of its
// list (which starts on no entry) and commits with Enter.
void pickInCell(wxGrid* g, int row, int col, int index) {
    clickAt(cellPoint(g, row, col));
    key(WXK_F2);
    ASSERT_TRUE(g->IsCellEditControlShown());
    for (int i = 0; i <= index; ++i) key(WXK_DOWN);
    key(WXK_RETURN);
}

// The value cell of a property-grid property.
wxPoint valuePoint(wxPropertyGrid* pg, const char* name) {
    wxPGProperty* p = pg->GetProperty(name);
    pg->EnsureVisible(p);
    settle(30);
    wxRect r = pg->GetPropertyRect(p, p);
    wxPoint at = pg->CalcScrolledPosition(wxPoint(pg->GetSplitterPosition() + 30, r.y + r.height / 2));
    return pg->ClientToScreen(at);
}

// Chooses entry `text` of a drop-down list by clicking it open and moving
// to it with the arrow keys, as a keyboard user of an open list does.
void pickFromChoice(wxWindow* control, const wxString& text) {
    click(control);
    settle(150);
    key(WXK_ESCAPE);  // the list closes; the control keeps the focus
    control->SetFocus();
    settle(60);
    sim().Select(text);
    settle();
}

// The screen rectangles of the visible windows, as the X server has them.
std::vector<wxRect> visibleWindows() {
    std::vector<wxRect> out;
    FILE* p = ::popen("xdotool search --onlyvisible --class '.*' getwindowgeometry --shell %@ 2>/dev/null", "r");
    if (!p) return out;
    char line[256];
    wxRect r;
    while (std::fgets(line, sizeof line, p)) {
        int v = 0;
        if (std::sscanf(line, "X=%d", &v) == 1) r.x = v;
        else if (std::sscanf(line, "Y=%d", &v) == 1) r.y = v;
        else if (std::sscanf(line, "WIDTH=%d", &v) == 1) r.width = v;
        else if (std::sscanf(line, "HEIGHT=%d", &v) == 1) {
            r.height = v;
            out.push_back(r);
        }
    }
    ::pclose(p);
    return out;
}

// A label's text with the line breaks of its wrapping put back as blanks.
wxString flat(wxString label) {
    label.Replace("\n", " ");
    return label;
}

// True when a static text shows its whole text: each line fits the width
// the text has on screen inside its window, and all its lines its height.
bool showsWhole(wxStaticText* t) {
    const wxSize room = t->GetParent()->GetClientSize();
    const wxPoint at = t->GetPosition();
    const int width = std::min(t->GetSize().x, room.x - at.x), height = std::min(t->GetSize().y, room.y - at.y);
    wxClientDC dc(t);
    dc.SetFont(t->GetFont());
    int needed = 0;
    for (const wxString& line : wxSplit(t->GetLabel(), '\n', '\0')) {
        wxSize e = dc.GetTextExtent(line);
        if (e.x > width) return false;
        needed += e.y;
    }
    return needed <= height + 1;
}

// The windows shown since `before` was taken (an open list, a menu).
std::vector<wxRect> newWindows(const std::vector<wxRect>& before) {
    std::vector<wxRect> out;
    for (const wxRect& r : visibleWindows()) {
        bool old = false;
        for (const wxRect& b : before) old = old || b == r;
        if (!old && r.height > 15) out.push_back(r);
    }
    return out;
}

// Clicks the arrow at the right end of a toolkit combo box, as a mouse user
// opens its list: the box is not given the focus first. Answers the list
// that opened (empty when none did).
wxRect clickComboArrow(wxWindow* combo) {
    std::vector<wxRect> before = visibleWindows();
    wxRect box = combo->GetScreenRect();
    clickAt(wxPoint(box.GetRight() - 10, box.y + box.height / 2));
    settle(300);
    wxRect list;
    for (const wxRect& r : newWindows(before))
        if (r.height > list.height) list = r;
    return list;
}

// Opens a combo's list from its arrow and clicks entry `index` of the
// `count` it lists, never focusing the box first.
void arrowPickFromList(wxWindow* combo, int index, int count) {
    ASSERT_NE(wxWindow::FindFocus(), combo) << "the box has the focus already";
    wxRect list = clickComboArrow(combo);
    ASSERT_GT(list.height, 0) << "the list did not open";
    const int row = list.height / count;
    clickAt(wxPoint(list.x + list.width / 2, list.y + row * index + row / 2));
    settle(200);
}

// Opens a property's drop-down with Alt+Down and moves to the entry with
// the arrow keys of the open list, then Enter.
void pickProperty(wxPropertyGrid* pg, const char* name, const wxString& entry) {
    const int index = pg->GetProperty(name)->GetChoices().Index(entry);
    ASSERT_GE(index, 0) << entry;
    clickAt(valuePoint(pg, name));
    auto* cc = dynamic_cast<wxComboCtrl*>(pg->GetEditorControl());
    ASSERT_NE(cc, nullptr);
    cc->SetFocus();
    settle(60);
    key(WXK_DOWN, wxMOD_ALT);
    settle(250);
    auto* lb = dynamic_cast<wxVListBox*>(cc->GetPopupControl()->GetControl());
    ASSERT_NE(lb, nullptr);
    ASSERT_TRUE(lb->IsShownOnScreen()) << "the list did not open";
    int at = lb->GetSelection();
    for (; at < index; ++at) key(WXK_DOWN);
    for (; at > index; --at) key(WXK_UP);
    key(WXK_RETURN);
}

// Clicks the header of a notebook page.
void clickTab(wxNotebook* nb, int page) {
    wxSize sz = nb->GetSize();
    for (int y = 4; y < std::min(40, sz.y); y += 4)
        for (int x = 4; x < sz.x; x += 6)
            if (nb->HitTest(wxPoint(x, y)) == page) {
                clickAt(nb->ClientToScreen(wxPoint(x + 6, y + 2)));
                return;
            }
    ADD_FAILURE() << "no header for page " << page;
}

// A picture of a window as the X server shows it, read straight from the
// screen (the toolkit's screen device context keeps an old picture here).
void shot(wxWindow& w, const std::string& name) {
    w.Raise();
    w.Update();
    settle(300);
    wxRect r = w.GetScreenRect();
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    XImage* img = XGetImage(d, DefaultRootWindow(d), r.x, r.y, static_cast<unsigned>(r.width),
                            static_cast<unsigned>(r.height), AllPlanes, ZPixmap);
    if (img) {
        wxImage out(r.width, r.height);
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x) {
                unsigned long px = XGetPixel(img, x, y);
                out.SetRGB(x, y, (px >> 16) & 0xff, (px >> 8) & 0xff, px & 0xff);
            }
        out.SaveFile(std::string(VQ_BINARY_DIR) + "/" + name + ".png", wxBITMAP_TYPE_PNG);
        XDestroyImage(img);
    }
    XCloseDisplay(d);
}

// ---- the program and its data ----

CMainFrame& frame() { return *wxGetApp().frame(); }

// A menu command as the menu bar sends it: its item must be there and
// enabled.
void menu(int command) {
    wxMenuItem* item = frame().GetMenuBar()->FindItem(commandToWxId(command));
    ASSERT_NE(item, nullptr) << command;
    ASSERT_TRUE(frame().isCommandEnabled(command)) << command;
    wxCommandEvent e(wxEVT_MENU, commandToWxId(command));
    e.SetEventObject(&frame());
    frame().GetEventHandler()->ProcessEvent(e);
    settle(50);
    // Every queued dialog came.
    EXPECT_TRUE(gDrivers.empty()) << gDrivers.size() << " dialogs did not come";
    gDrivers.clear();
}

std::unique_ptr<vq::db::Connection> db() {
    return ConfigDb::openEmbedded(stSQLConnectionInfoValues.database.str(), sDataDir.str());
}

std::string dbFile() {
    std::string f = stSQLConnectionInfoValues.database.str();
    return fs::path(f).is_absolute() ? f : sDataDir.str() + f;
}

vq::db::Rows demoDetail() {
    return vq::db::query(*db(), "SELECT tag, value FROM configdetail WHERE Practice = 'DEMO' AND Ins = 'DEMOINS' ORDER BY tag");
}

// The rows of `all` other than the tags named, for "nothing else changed".
vq::db::Rows without(vq::db::Rows all, std::initializer_list<const char*> tags) {
    vq::db::Rows out;
    for (auto& r : all) {
        bool skip = false;
        for (const char* t : tags) skip = skip || vq::upper(r.at(0)) == vq::upper(t);
        if (!skip) out.push_back(r);
    }
    return out;
}

std::string valueOf(const vq::db::Rows& rows, const char* tag) {
    for (const auto& r : rows)
        if (vq::upper(r.at(0)) == vq::upper(tag)) return r.at(1);
    return "<none>";
}

}  // namespace

// ---- the parameter dialog (through "Create New Table from Template") ----

namespace {
// The template command on the demo configuration, the name typed into its
// dialog; then the parameter dialog is driven by body.
void openParameterDialog(const char* newName, std::function<void(CEditCfgDlg&)> body) {
    const std::string cfg = sDataDir.str() + "demo.cfg";
    wxGetApp().m_fileHook = [cfg](const std::string&, const std::string&, const std::string&) { return cfg; };
    drive<CNewParameterName>([newName](CNewParameterName& dlg) {
        typeInto(dlg.FindWindow(1000), newName);
        click(dlg.FindWindow(wxID_OK));
    });
    drive<CEditCfgDlg>(body);
    menu(ID_FILE_NEWPARAMETERTEMPLATE);
    wxGetApp().m_fileHook = nullptr;
}
}  // namespace

TEST(EditorWindows, ParameterDialogSavedWithoutChangesLeavesTheDatabaseAsItWas) {
    SetConfiguration(&wxGetApp(), "DEMO", "DEMOINS");
    const std::string before = vqtest::readFile(dbFile());
    ASSERT_FALSE(before.empty());
    gSeen.clear();
    bool came = false;
    openParameterDialog("pairsame", [&](CEditCfgDlg& dlg) {
        came = true;
        // The demo's NAME is longer than its 15-character box: shown whole.
        auto* name = dynamic_cast<wxTextCtrl*>(dlg.control(1045));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->GetValue(), "DEMO FAMILY PRACTICE");
        shot(dlg, "editor-parameters");
        // The four group captions and the payer hint are there.
        for (const char* caption : {"Only for Claims Sent Through Internet:", "Only for Secondary Claims:",
                                    "Only for Medicaid Claims:", "Only for Medicaid Clinic:",
                                    "(Empire MCare: 13202; GHI MCare: 13292)"}) {
            bool found = false;
            for (wxWindow* w : dlg.GetChildren())
                if (auto* t = dynamic_cast<wxStaticText*>(w)) found = found || t->GetLabel() == caption;
            EXPECT_TRUE(found) << caption;
        }
        // Into the box and out again, then Save and OK.
        click(name);
        click(dlg.control(1094));
        EXPECT_EQ(name->GetValue(), "DEMO FAMILY PRACTICE");
        click(dlg.FindWindow(wxID_SAVE));
        click(dlg.FindWindow(wxID_OK));
        EXPECT_FALSE(dlg.IsModal());
    });
    ASSERT_TRUE(came);
    EXPECT_TRUE(gSeen.empty()) << gSeen.front().title << ": " << gSeen.front().text;  // no question, no error
    EXPECT_TRUE(vqtest::readFile(dbFile()) == before) << "the database file changed";
    // The configuration still loads, with its name.
    EXPECT_EQ(CConfigParam.getValNoCaseChange("NAME"), CString("Demo Family Practice"));
}

TEST(EditorWindows, ParameterDialogStoresATypedValueAndNothingElse) {
    SetConfiguration(&wxGetApp(), "DEMO", "DEMOINS");
    const vq::db::Rows before = demoDetail();
    gSeen.clear();
    openParameterDialog("pairtyped", [&](CEditCfgDlg& dlg) {
        auto* report = dynamic_cast<wxTextCtrl*>(dlg.control(1094));
        ASSERT_NE(report, nullptr);
        typeInto(report, "Weekly Claims");
        // Typing past a box's limit stops at the limit: 15 for the name.
        auto* name = dynamic_cast<wxTextCtrl*>(dlg.control(1045));
        typeInto(name, "Clinic Name Far Too Long");
        EXPECT_EQ(name->GetValue().length(), 15u);
        EXPECT_EQ(name->GetValue(), "Clinic Name Far");
        click(report);  // the name box is left: stored
        // "Browse" beside the billing folder opens the shell's folder
        // picker, whose check refuses a malformed name and stays open.
        drive<CSelectFolderDialog>([](CSelectFolderDialog& pick) {
            typeInto(pick.folderName(), "/tmp//twice");
            click(pick.FindWindow(wxID_OK));
            EXPECT_TRUE(sawText("Invalid Folder"));
            EXPECT_TRUE(pick.IsModal());
            click(pick.FindWindow(wxID_CANCEL));
        });
        click(dlg.FindWindow(1079));
        EXPECT_TRUE(gDrivers.empty());
        click(dlg.FindWindow(wxID_SAVE));
        click(dlg.FindWindow(wxID_OK));
    });
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].text, "Invalid Folder");
    const vq::db::Rows after = demoDetail();
    EXPECT_EQ(valueOf(after, "RPTNAME"), "Weekly Claims");
    EXPECT_EQ(valueOf(after, "NAME"), "Clinic Name Far");
    EXPECT_EQ(without(after, {"RPTNAME", "NAME"}), without(before, {"RPTNAME", "NAME"}));
    // Reopened, the boxes show what was stored; put the demo back.
    openParameterDialog("pairback", [&](CEditCfgDlg& dlg) {
        EXPECT_EQ(dynamic_cast<wxTextCtrl*>(dlg.control(1094))->GetValue(), "WEEKLY CLAIMS");
        EXPECT_EQ(dynamic_cast<wxTextCtrl*>(dlg.control(1045))->GetValue(), "CLINIC NAME FAR");
        dlg.cancel();
    });
    auto c = db();
    for (const char* tag : {"RPTNAME", "NAME"})
        vq::db::execute(*c, "UPDATE configdetail SET value = ? WHERE Practice = 'DEMO' AND Ins = 'DEMOINS' AND tag = ?",
                        {valueOf(before, tag), tag});
    EXPECT_EQ(demoDetail(), before);
}

TEST(EditorWindows, ParameterDialogStoresAMatchPickedWithTheMouse) {
    SetConfiguration(&wxGetApp(), "DEMO", "DEMOINS");
    const vq::db::Rows delivered = demoDetail();
    const char* tags[] = {"RATEMATCH1", "RATEMATCH2"};
    // A configuration that matches rates has the match parameters, empty
    // until chosen (the delivered demo has none, so nothing could be stored).
    for (const char* tag : tags)
        vq::db::execute(*db(), "INSERT INTO configdetail (Practice, Ins, tag, value) VALUES ('DEMO', 'DEMOINS', ?, '')", {tag});
    const vq::db::Rows before = demoDetail();
    // Picked from the list of MATCH1, then Save and OK: stored, nothing
    // asked. Picked in MATCH2, then OK alone: the closing question, and Yes
    // stores it.
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(tags[k]);
        gSeen.clear();
        wxString shown;
        openParameterDialog(k ? "pairmatch2" : "pairmatch1", [&](CEditCfgDlg& dlg) {
            auto* match = dynamic_cast<wxComboBox*>(dlg.control(1101 + k));
            ASSERT_NE(match, nullptr);
            const int entry = match->FindString("<MOD1>");
            ASSERT_GE(entry, 0);
            arrowPickFromList(match, entry, static_cast<int>(match->GetCount()));
            shown = match->GetValue();
            if (k == 0) click(dlg.FindWindow(wxID_SAVE));
            click(dlg.FindWindow(wxID_OK));
            EXPECT_FALSE(dlg.IsModal());
        });
        EXPECT_EQ(shown, "<MOD1>");
        if (k == 0) {
            EXPECT_TRUE(gSeen.empty()) << gSeen.front().text;
        } else {
            ASSERT_EQ(gSeen.size(), 1u);
            EXPECT_NE(gSeen[0].text.find("Some of the values have changed since last save to file."), std::string::npos)
                << gSeen[0].text;
        }
        const vq::db::Rows after = demoDetail();
        EXPECT_EQ(valueOf(after, tags[k]), "<MOD1>");
        EXPECT_EQ(without(after, {tags[k]}), without(before, {tags[k]}));
        auto c = db();
        vq::db::execute(*c, "UPDATE configdetail SET value = ? WHERE Practice = 'DEMO' AND Ins = 'DEMOINS' AND tag = ?",
                        {valueOf(before, tags[k]), tags[k]});
    }
    EXPECT_EQ(demoDetail(), before);
    for (const char* tag : tags)
        vq::db::execute(*db(), "DELETE FROM configdetail WHERE Practice = 'DEMO' AND Ins = 'DEMOINS' AND tag = ?", {tag});
    EXPECT_EQ(demoDetail(), delivered);
}

// A relative folder typed beside "Browse" is the folder the picker shows
// and checks, taken from the picker's base; nothing is made before the
// picker's own question, and Yes makes it with the folder above it.
TEST(EditorWindows, ParameterBrowseOnARelativeFolderMakesItOnlyOnYes) {
    SetConfiguration(&wxGetApp(), "DEMO", "DEMOINS");
    const vq::db::Rows before = demoDetail();
    // A configuration with a billing folder of its own (the demo has none).
    vq::db::execute(*db(), "INSERT INTO configdetail (Practice, Ins, tag, value) VALUES ('DEMO', 'DEMOINS', 'BILLFILEDIR', '')");
    std::string base, shown;
    gSeen.clear();
    openParameterDialog("pairbrowse", [&](CEditCfgDlg& dlg) {
        base = sCurDir.str();
        typeInto(dlg.control(1036), "relbills/In");
        click(dlg.control(1094));  // the box is left: stored as typed
        drive<CSelectFolderDialog>([&](CSelectFolderDialog& pick) {
            shown = pick.folderName()->GetValue().ToStdString();
            EXPECT_FALSE(vqtest::exists(base + "relbills")) << "made before the question";
            click(pick.FindWindow(wxID_OK));  // Yes to the question
        });
        click(dlg.FindWindow(1079));
        EXPECT_EQ(dynamic_cast<wxTextCtrl*>(dlg.control(1036))->GetValue(), wxString(vq::upper(base + "relbills/In/")));
        dlg.cancel();
    });
    ASSERT_FALSE(base.empty());
    EXPECT_EQ(shown, base + "relbills/In");
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].text, base + "relbills/In\n\nThis path does not exist. Do you want to create it?");
    EXPECT_TRUE(fs::is_directory(base + "relbills/In"));
    EXPECT_FALSE(fs::exists("relbills"));  // nothing beside the process
    vq::db::execute(*db(), "DELETE FROM configdetail WHERE Practice = 'DEMO' AND Ins = 'DEMOINS' AND tag = 'BILLFILEDIR'");
    EXPECT_EQ(demoDetail(), before);
    fs::remove_all(base + "relbills");
}

// ---- the settings form ----

TEST(EditorWindows, SettingsFormShowsListValuesAndSavesTheDeliveredDemo) {
    sSelectedPractice = "DEMO";
    sSelectedInsurance = "DEMOINS";
    const vq::db::Rows before = demoDetail();
    {
        auto c = db();
        vq::db::execute(*c, "DELETE FROM insoverrides WHERE Ins = 'DEMOINS' AND tag = 'SQLPASS'");
        vq::db::execute(*c, "INSERT INTO insoverrides (Ins, tag, value) VALUES ('DEMOINS', 'SQLPASS', 'topsecret')");
    }
    gSeen.clear();
    bool came = false;
    drive<CMaintenanceDlg>([&](CMaintenanceDlg& dlg) {
        came = true;
        wxPropertyGrid* g = dlg.grid();
        // The lists above the tabs show their entries whole.
        for (wxChoice* list : {dlg.level(), dlg.insurance(), dlg.practice(), dlg.copyInsurance(), dlg.copyPractice()}) {
            EXPECT_GE(list->GetSize().x, list->GetBestSize().x) << list->GetName() << ": " << list->GetStringSelection();
            EXPECT_LE(list->GetScreenRect().GetRight(), dlg.GetScreenRect().GetRight()) << list->GetName();
        }
        // Practice tab: a typed free-form value.
        ASSERT_NE(g->GetProperty("rptname"), nullptr);
        clickAt(valuePoint(g, "rptname"));
        key('a', wxMOD_CONTROL);
        type("Settings Report");
        key(WXK_RETURN);
        settle(200);
        EXPECT_EQ(g->GetPropertyValueAsString("rptname"), "Settings Report");

        // Standard tab, by a click on its header: list values with their
        // descriptions, and both "System Control" groups.
        wxNotebook* tabs = dlg.tabs();
        clickTab(tabs, 2);
        ASSERT_EQ(tabs->GetSelection(), 2);
        ASSERT_NE(g->GetProperty("onebatch"), nullptr);
        EXPECT_EQ(g->GetPropertyValueAsString("onebatch"), "Yes (YES)");
        EXPECT_EQ(g->GetPropertyValueAsString("specid"), "5010 professional (005010X222A1)");
        EXPECT_EQ(g->GetPropertyValueAsString("npiref"), "NPI and tax id (T)");
        EXPECT_NE(g->GetProperty("group:System Control"), nullptr);
        EXPECT_NE(g->GetProperty("group:System Control "), nullptr);
        shot(dlg, "editor-settings-standard");
        // A pick from the list: the entry after "Yes (YES)".
        pickProperty(g, "onebatch", "No (NO)");
        settle(200);
        EXPECT_EQ(g->GetPropertyValueAsString("onebatch"), "No (NO)");

        // Optional tab: the insurance's password override is read-only and masked.
        clickTab(tabs, 1);
        ASSERT_EQ(tabs->GetSelection(), 1);
        wxPGProperty* pass = g->GetProperty("sqlpass");
        ASSERT_NE(pass, nullptr);
        EXPECT_TRUE(pass->HasFlag(wxPG_PROP_READONLY));
        EXPECT_EQ(pass->GetDisplayedString().Find("topsecret"), wxNOT_FOUND);
        g->EnsureVisible(pass);
        shot(dlg, "editor-settings-optional");

        // An over-long value: the length message, the first 80 kept.
        clickTab(tabs, 0);
        ASSERT_EQ(tabs->GetSelection(), 0);
        clickAt(valuePoint(g, "rptname"));
        key('a', wxMOD_CONTROL);
        type(std::string(81, 'x').c_str());
        key(WXK_RETURN);
        settle(200);
        EXPECT_TRUE(sawText("The maximum value length for this tag is 80"));
        EXPECT_EQ(g->GetPropertyValueAsString("rptname"), wxString(std::string(80, 'x')));
        clickAt(valuePoint(g, "rptname"));
        key('a', wxMOD_CONTROL);
        type("Settings Report");
        key(WXK_RETURN);
        settle(200);

        // Save: the delivered demo has every required value.
        gSeen.clear();
        click(dlg.FindWindow(wxID_SAVE));
        ASSERT_FALSE(gSeen.empty());
        EXPECT_EQ(gSeen.back().title, "Configuration Save");
        EXPECT_EQ(gSeen.back().text, "Configuration successfully saved.");
        click(dlg.FindWindow(wxID_EXIT));
    });
    menu(ID_FILE_OPENPARAMETERFILE);
    ASSERT_TRUE(came);
    const vq::db::Rows after = demoDetail();
    EXPECT_EQ(valueOf(after, "RPTNAME"), "Settings Report");
    EXPECT_EQ(valueOf(after, "ONEBATCH"), "NO");
    EXPECT_EQ(without(after, {"RPTNAME", "ONEBATCH"}), without(before, {"RPTNAME", "ONEBATCH"}));
    // Reopened, the form shows the stored values, one that no entry of its
    // list matches as stored.
    vq::db::execute(*db(), "UPDATE configdetail SET value = 'Q' WHERE Practice = 'DEMO' AND Ins = 'DEMOINS' AND tag = 'NPIREF'");
    drive<CMaintenanceDlg>([&](CMaintenanceDlg& dlg) {
        EXPECT_EQ(dlg.grid()->GetPropertyValueAsString("rptname"), "Settings Report");
        clickTab(dlg.tabs(), 2);
        EXPECT_EQ(dlg.grid()->GetPropertyValueAsString("onebatch"), "No (NO)");
        EXPECT_EQ(dlg.grid()->GetPropertyValueAsString("npiref"), "Q");
        click(dlg.FindWindow(wxID_EXIT));
    });
    menu(ID_FILE_OPENPARAMETERFILE);
    auto c = db();
    vq::db::execute(*c, "DELETE FROM insoverrides WHERE Ins = 'DEMOINS' AND tag = 'SQLPASS'");
    for (const char* tag : {"RPTNAME", "ONEBATCH", "NPIREF"})
        vq::db::execute(*c, "UPDATE configdetail SET value = ? WHERE Practice = 'DEMO' AND Ins = 'DEMOINS' AND tag = ?",
                        {valueOf(before, tag), tag});
    EXPECT_EQ(demoDetail(), before);
}

// ---- practice selection and practice grid ----

namespace {
void seedSecondPractice() {
    auto c = db();
    if (!vq::db::query(*c, "SELECT Practice FROM Practice WHERE Practice = 'P2'").empty()) return;
    vq::db::execute(*c, "INSERT INTO VqINS (Ins, Description) VALUES ('OTHERINS', 'Other Insurance')");
    vq::db::execute(*c, "INSERT INTO Practice (Practice, Description, practiceFolder) VALUES ('P2', 'Second Practice', 'p2')");
    vq::db::execute(*c, "INSERT INTO configvalues (Practice, Ins) VALUES ('P2', 'OTHERINS')");
}
int gridRowOf(wxGrid* g, const char* key, int col = 0) {
    for (int r = 0; r < g->GetNumberRows(); ++r)
        if (g->GetCellValue(r, col) == key) return r;
    return -1;
}
}  // namespace

TEST(EditorWindows, SelectPracticeRefusesAPracticeWithoutTheInsurance) {
    seedSecondPractice();
    SetConfiguration(&wxGetApp(), "DEMO", "DEMOINS");
    sSelectedPractice = "DEMO";
    sSelectedInsurance = "DEMOINS";
    const std::string work = sCurWorkingDirName.str();
    const vq::db::Rows practices = vq::db::query(*db(), "SELECT * FROM Practice ORDER BY Practice");
    gSeen.clear();
    drive<CSelectPracticeDlg>([&](CSelectPracticeDlg& dlg) {
        shot(dlg, "editor-select-practice");
        pickFromChoice(dlg.practices(), "Second Practice");
        EXPECT_EQ(dlg.practiceKey()->GetValue(), "P2");
        EXPECT_EQ(dlg.insurances()->GetSelection(), wxNOT_FOUND);
        // OK with no insurance of P2 chosen: refused, the form stays.
        click(dlg.FindWindow(wxID_OK));
        EXPECT_TRUE(sawText("Please choose an insurance"));
        EXPECT_TRUE(dlg.IsModal());
        // Back to the demo practice and its insurance, then OK.
        pickFromChoice(dlg.practices(), "Demo Family Practice");
        EXPECT_EQ(dlg.insuranceKey()->GetValue(), "DEMOINS");
        click(dlg.FindWindow(wxID_OK));
        EXPECT_FALSE(dlg.IsModal());
    });
    menu(ID_FILE_SETWORKINGDIRECTORY);
    EXPECT_EQ(sSelectedPractice, "DEMO");
    EXPECT_EQ(sSelectedInsurance, "DEMOINS");
    EXPECT_EQ(sCurWorkingDirName.str(), work);
    EXPECT_FALSE(vqtest::exists(sDataDir.str() + "p2"));  // no folder for the refused pair
    EXPECT_EQ(vq::db::query(*db(), "SELECT * FROM Practice ORDER BY Practice"), practices);
}

TEST(EditorWindows, PracticeGridEditsCellsAndRefusesUnusableKeys) {
    seedSecondPractice();
    std::string picked;  // the Yes/No entry chosen
    gSeen.clear();
    drive<CEditPracticeDlg>([&](CEditPracticeDlg& dlg) {
        wxGrid* g = dlg.grid();
        int p2 = gridRowOf(g, "P2");
        ASSERT_GE(p2, 0);
        const int newLine = g->GetNumberRows() - 1;
        // A description typed into its cell.
        typeIntoCell(g, p2, 1, "Second Practice Renamed");
        EXPECT_EQ(g->GetCellValue(p2, 1), "Second Practice Renamed");
        // Enter on the empty Yes/No cell (shown "N") chooses nothing.
        clickAt(cellPoint(g, p2, 6));
        key(WXK_F2);
        key(WXK_RETURN);
        EXPECT_EQ(g->GetCellValue(p2, 6), "N");
        // A choice made in the other Yes/No column: its first entry.
        pickInCell(g, p2, 5, 0);
        picked = g->GetCellValue(p2, 5).ToStdString();
        EXPECT_TRUE(picked == "No" || picked == "Yes") << picked;
        // A key of blanks starts no row.
        typeIntoCell(g, newLine, 0, "   ");
        EXPECT_EQ(g->GetNumberRows(), newLine + 1);
        // A key already taken (whatever its case): the program's message.
        typeIntoCell(g, newLine, 0, "demo");
        ASSERT_EQ(g->GetNumberRows(), newLine + 2);
        shot(dlg, "editor-practices");
        click(dlg.FindWindow(wxID_APPLY));
        EXPECT_TRUE(sawText("The Practice \"demo\" is already in the table"));
        for (const auto& s : gSeen) EXPECT_EQ(s.text.find("constraint"), std::string::npos) << s.text;
        // An over-long key.
        typeIntoCell(g, newLine, 0, std::string(51, 'K').c_str());
        gSeen.clear();
        click(dlg.FindWindow(wxID_APPLY));
        EXPECT_TRUE(sawText("is too long: at most 50 characters"));
        typeIntoCell(g, newLine, 0, "  P3  ");
        typeIntoCell(g, newLine, 1, "Third");
        click(dlg.FindWindow(wxID_OK));
        EXPECT_FALSE(dlg.IsModal());
    });
    menu(ID_FILE_SELECTCONFIGURATION);
    auto c = db();
    EXPECT_EQ(vq::db::query(*c, "SELECT Description, noCrossover, defaultPractice FROM Practice WHERE Practice = 'P2'"),
              (vq::db::Rows{{"Second Practice Renamed", picked.substr(0, 1), ""}}));
    EXPECT_EQ(vq::db::query(*c, "SELECT Practice, Description FROM Practice WHERE Practice LIKE '%P3%'"),
              (vq::db::Rows{{"P3", "Third"}}));
    EXPECT_EQ(vq::db::query(*c, "SELECT Description FROM Practice WHERE Practice = 'DEMO'"),
              (vq::db::Rows{{"Demo Family Practice"}}));
    EXPECT_EQ(vq::db::query(*c, "SELECT COUNT(*) FROM Practice WHERE Practice = 'P2' AND defaultPractice IS NULL"), (vq::db::Rows{{"1"}}));
    // Reopened: the stored rows show.
    drive<CEditPracticeDlg>([&](CEditPracticeDlg& dlg) {
        EXPECT_GE(gridRowOf(dlg.grid(), "P3"), 0);
        click(dlg.FindWindow(wxID_CANCEL));
    });
    menu(ID_FILE_SELECTCONFIGURATION);
}

// ---- the NoNPI grid ----

TEST(EditorWindows, NoNpiGridAddsAndEditsRowsThroughItsMenuCommand) {
    {
        auto c = db();
        vq::db::execute(*c, "DELETE FROM no_npi");
        vq::db::execute(*c, "INSERT INTO no_npi (schedule, medicaid_id, description) VALUES (NULL, '01234567', 'Old')");
    }
    gSeen.clear();
    drive<CEditNoNPIDlg>([&](CEditNoNPIDlg& dlg) {
        wxGrid* g = dlg.grid();
        EXPECT_EQ(dlg.GetTitle(), "EditNoNPI");
        ASSERT_EQ(g->GetNumberRows(), 2);
        EXPECT_EQ(g->GetColLabelValue(0), "schedule");
        EXPECT_EQ(g->GetCellValue(0, 0), "DEFAULT");  // empty schedule
        // Every cell editable: the loaded row's medicaid id too.
        EXPECT_FALSE(g->IsReadOnly(0, 1));
        typeIntoCell(g, 0, 1, "01234568");
        typeIntoCell(g, 0, 2, "Renamed");
        // A new row, its schedule chosen from the list.
        typeIntoCell(g, 1, 1, "99999999");
        typeIntoCell(g, 2, 2, "Bad");
        ASSERT_EQ(g->GetNumberRows(), 4);
        typeIntoCell(g, 1, 2, "New Provider");
        pickInCell(g, 1, 0, 0);
        EXPECT_EQ(g->GetCellValue(1, 0), "Default schedule");
        shot(dlg, "editor-nonpi");
        // The row typed below has no medicaid id: refused with its message.
        click(dlg.FindWindow(wxID_OK));
        EXPECT_TRUE(sawText("has no medicaid_id"));
        ASSERT_TRUE(dlg.IsModal());
        typeIntoCell(g, 2, 1, "01234568");  // taken by the first row
        gSeen.clear();
        click(dlg.FindWindow(wxID_APPLY));
        EXPECT_TRUE(sawText("The medicaid_id \"01234568\" is already in the table"));
        typeIntoCell(g, 2, 1, "55555555");
        click(dlg.FindWindow(wxID_OK));
        EXPECT_FALSE(dlg.IsModal());
    });
    menu(ID_SETTINGS_EDITNONPI);
    EXPECT_EQ(vq::db::query(*db(), "SELECT schedule, medicaid_id, description FROM no_npi ORDER BY medicaid_id"),
              (vq::db::Rows{{"", "01234568", "Renamed"}, {"", "55555555", "Bad"}, {"DEFAULT", "99999999", "New Provider"}}));
    // Reopened: the rows as stored.
    drive<CEditNoNPIDlg>([&](CEditNoNPIDlg& dlg) {
        EXPECT_GE(gridRowOf(dlg.grid(), "99999999", 1), 0);
        click(dlg.FindWindow(wxID_CANCEL));
    });
    menu(ID_SETTINGS_EDITNONPI);
}

// Two medicaid ids exchanged by typing in their cells are saved by OK; a
// key another row of the database took meanwhile is refused in the
// program's words, never the database's.
TEST(EditorWindows, NoNpiGridSwapsTwoIds) {
    {
        auto c = db();
        vq::db::execute(*c, "DELETE FROM no_npi");
        vq::db::execute(*c, "INSERT INTO no_npi (schedule, medicaid_id, description) VALUES "
                            "(NULL, '11111111', 'First'), (NULL, '22222222', 'Second')");
    }
    gSeen.clear();
    drive<CEditNoNPIDlg>([&](CEditNoNPIDlg& dlg) {
        wxGrid* g = dlg.grid();
        const int first = gridRowOf(g, "11111111", 1), second = gridRowOf(g, "22222222", 1);
        ASSERT_GE(first, 0);
        ASSERT_GE(second, 0);
        typeIntoCell(g, first, 1, "22222222");
        typeIntoCell(g, second, 1, "11111111");
        // Meanwhile another user stores a row under the id typed next.
        vq::db::execute(*db(), "INSERT INTO no_npi (schedule, medicaid_id, description) VALUES (NULL, '33333333', 'Theirs')");
        typeIntoCell(g, first, 2, "First, now 3");
        typeIntoCell(g, first, 1, "33333333");
        click(dlg.FindWindow(wxID_APPLY));
        EXPECT_TRUE(sawText("The medicaid_id \"33333333\" is already in the table")) << (gSeen.empty() ? "" : gSeen.back().text);
        for (const auto& s : gSeen) EXPECT_EQ(s.text.find("constraint"), std::string::npos) << s.text;
        ASSERT_TRUE(dlg.IsModal());
        typeIntoCell(g, first, 1, "22222222");
        gSeen.clear();
        click(dlg.FindWindow(wxID_OK));
        EXPECT_TRUE(gSeen.empty()) << gSeen.front().text;
        EXPECT_FALSE(dlg.IsModal());
    });
    menu(ID_SETTINGS_EDITNONPI);
    EXPECT_EQ(vq::db::query(*db(), "SELECT medicaid_id, description FROM no_npi ORDER BY medicaid_id"),
              (vq::db::Rows{{"11111111", "Second"}, {"22222222", "First, now 3"}, {"33333333", "Theirs"}}));
}

// ---- the insurance defaults ----

TEST(EditorWindows, InsuranceDefaultsStoreAVersionPickedWithTheMouse) {
    const std::string file = sDataDir.str() + "insDefault.ctl";
    { std::ofstream(file, std::ios::binary) << "// defaults\r\n\r\nSYSTEM, VERSIONSETTING: SET11\r\nBS803, NPI: Y\r\n"; }
    gSeen.clear();
    drive<EditInsDefaultsDlg>([&](EditInsDefaultsDlg& dlg) {
        shot(dlg, "editor-insdefaults");
        // The version list opened from its arrow and an entry clicked: the
        // entry below the current one. The box never had the focus.
        wxComboBox* version = dlg.version();
        wxComboBox* ins = dlg.insurance();
        // The dialog opens with the focus in the version box: a click into
        // the insurance text takes it there first.
        clickAt(ins->ClientToScreen(wxPoint(20, ins->GetClientSize().y / 2)));
        arrowPickFromList(version, 1, static_cast<int>(version->GetCount()));
        EXPECT_EQ(version->GetSelection(), 1);
        // Then an insurance, the same way, and its NPI box.
        arrowPickFromList(ins, ins->FindString("BS803: NY Blue Cross"), static_cast<int>(ins->GetCount()));
        EXPECT_EQ(ins->GetValue(), "BS803: NY Blue Cross");
        EXPECT_TRUE(dlg.npi()->GetValue());
        click(dlg.npi());
        EXPECT_FALSE(dlg.npi()->GetValue());
        // The insurance list opened from its arrow again, with a change not
        // saved: the guard closes it at once, the message says why, the
        // focus goes to the version and the insurance stays.
        ASSERT_NE(wxWindow::FindFocus(), ins);
        wxRect list = clickComboArrow(ins);
        EXPECT_EQ(list.height, 0) << "the insurance list stayed open";
        if (list.height) key(WXK_ESCAPE);
        EXPECT_EQ(flat(dlg.message()->GetLabel()), "You must save, reset or cancel first before changing the insurance.");
        EXPECT_TRUE(showsWhole(dlg.message())) << dlg.message()->GetLabel() << " in " << dlg.message()->GetSize().x;
        EXPECT_EQ(ins->GetValue(), "BS803: NY Blue Cross");
        click(dlg.FindWindow(EditInsDefaults::IDC_SAVE));
        click(dlg.FindWindow(wxID_OK));
    });
    menu(ID_FILE_CHANGEINSDEFAULTS);
    CCfgInsDefault back;
    back.loadFromFile(CString(file));
    EXPECT_EQ(back.getVal("SYSTEM", "VERSIONSETTING"), CString("SET10"));
    EXPECT_EQ(back.getVal("BS803", "NPI"), CString("N"));
    // Reopened: the stored version is the current one.
    drive<EditInsDefaultsDlg>([&](EditInsDefaultsDlg& dlg) {
        EXPECT_EQ(dlg.currentVersion()->GetValue(), "SET10");
        click(dlg.FindWindow(wxID_CANCEL));
    });
    menu(ID_FILE_CHANGEINSDEFAULTS);
}

// A message longer than the dialog is wide shows whole: a save that fails
// names the whole path of the file.
TEST(EditorWindows, InsuranceDefaultsShowALongMessageWhole) {
    const std::string file = sDataDir.str() + "insDefault.ctl";
    const std::string kept = vqtest::readFile(file);
    bool came = false;
    drive<EditInsDefaultsDlg>([&](EditInsDefaultsDlg& dlg) {
        came = true;
        // Once the dialog has read the file, a folder takes its place:
        // nothing can be renamed onto it.
        fs::remove(file);
        fs::create_directories(file + "/in-the-way");
        click(dlg.FindWindow(EditInsDefaults::IDC_SAVE));
        EXPECT_EQ(flat(dlg.message()->GetLabel()), "Cannot save the insurance defaults to " + file + ".");
        EXPECT_TRUE(showsWhole(dlg.message())) << dlg.message()->GetLabel() << " in " << dlg.message()->GetSize().x;
        shot(dlg, "editor-insdefaults-message");
        click(dlg.FindWindow(wxID_CANCEL));
    });
    menu(ID_FILE_CHANGEINSDEFAULTS);
    EXPECT_TRUE(came);
    fs::remove_all(file);
    std::ofstream(file, std::ios::binary) << kept;
}

// ---- the pay table ----

TEST(EditorWindows, PayTableCellEditsAreSavedAndABadAmountIsRefused) {
    const std::string table = sCurConfigDirName.str() + "PAYW.tbl";
    { std::ofstream(table, std::ios::binary) << "<START_PAY_CTL>\r\n99213,45.00,36.00\r\n99214-25,60.00,48.00\r\n<END_PAY_CTL>\r\n"; }
    wxGetApp().m_fileHook = [table](const std::string&, const std::string&, const std::string&) { return table; };
    gSeen.clear();
    drive<CEditPayDlg>([&](CEditPayDlg& dlg) {
        wxGrid* g = dlg.grid();
        shot(dlg, "editor-paytable");
        typeIntoCell(g, 0, 5, "4,5");  // letters where an amount goes
        click(dlg.FindWindow(1126));
        EXPECT_TRUE(sawText("cannot be stored"));
        typeIntoCell(g, 0, 5, "50.00");
        typeIntoCell(g, 2, 0, "90837");
        typeIntoCell(g, 2, 5, "120.00");
        typeIntoCell(g, 2, 6, "96.00");
        click(dlg.FindWindow(1126));
        click(dlg.FindWindow(wxID_CANCEL));
    });
    menu(ID_FILE_CHANGEPAYTABLE);
    wxGetApp().m_fileHook = nullptr;
    loadPayTbl(CString(table));
    ASSERT_EQ(stPayTbl.count, 3);
    const std::string text = vqtest::readFile(table);
    EXPECT_NE(text.find("99213,50.00,36.00"), std::string::npos) << text;
    EXPECT_NE(text.find("99214-25,60.00,48.00"), std::string::npos) << text;
    EXPECT_NE(text.find("90837,120.00,96.00"), std::string::npos) << text;
}

// ---- new table and parameter-file names ----

TEST(EditorWindows, NewFileNamesStayInTheConfigurationFolder) {
    const std::string config = sCurConfigDirName.str();
    const std::string source = config + "RATEW.tbl";
    { std::ofstream(source, std::ios::binary) << "<START_RATE_CTL>\r\n1,2\r\n<END_RATE_CTL>\r\n"; }
    { std::ofstream(config + "TAKEN.tbl", std::ios::binary) << "mine\r\n"; }
    wxGetApp().m_fileHook = [source](const std::string&, const std::string&, const std::string&) { return source; };
    std::vector<std::string> opened;
    wxGetApp().m_launchHook = [&](const std::string&, const std::string& a) { opened.push_back(a); };
    const fs::path above = fs::path(config).parent_path().parent_path();
    struct Case {
        int command;
        const char* typed;
        const char* message;
    };
    for (const Case& c : {Case{ID_FILE_NEWPARAMETERFILE_DEFAULT, "../escaped", "is not a valid file name"},
                          Case{ID_FILE_NEWPARAMETERTEMPLATE, "../../escaped", "is not a valid file name"},
                          Case{ID_FILE_NEWPARAMETERFILE_DEFAULT, "TAKEN", "already exists."}}) {
        SCOPED_TRACE(c.typed);
        gSeen.clear();
        drive<CNewParameterName>([&](CNewParameterName& dlg) {
            typeInto(dlg.FindWindow(1000), c.typed);
            click(dlg.FindWindow(wxID_OK));
        });
        menu(c.command);
        ASSERT_EQ(gSeen.size(), 1u);
        EXPECT_EQ(gSeen[0].title, "Varnoquiste - New/Copy Parameter File");
        EXPECT_NE(gSeen[0].text.find(c.message), std::string::npos) << gSeen[0].text;
    }
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(vqtest::exists((above / "escaped.tbl").string()));
    EXPECT_FALSE(vqtest::exists((fs::path(config).parent_path() / "escaped.tbl").string()));
    EXPECT_EQ(vqtest::readFile(config + "TAKEN.tbl"), "mine\r\n");
    wxGetApp().m_fileHook = nullptr;
    wxGetApp().m_launchHook = nullptr;
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    vqtest::TempDir dir;
    gDir = &dir;
    vqtest::makeScratchInstall(dir);

    wxApp::SetInstance(new CVarnoquisteApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    wxInitAllImageHandlers();
    CVarnoquisteApp& app = wxGetApp();
    app.m_modalHook = modalHook;
    if (!app.InitInstance()) return 1;
    frame().Show();
    settle(300);
    int rc = RUN_ALL_TESTS();
    app.ExitInstance();
    if (app.frame()) app.frame()->Destroy();
    settle(50);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
