/*
 * Drives the running wxWidgets application from a test thread, sending mouse and keyboard input
 * through xdotool as a user would. The main thread keeps the event loop while the tests run on a
 * second thread. An action reads window state and screen positions by handing a small function to
 * the main thread, sends its input from the test thread, then pauses or polls until the window has
 * reacted. Native menus, drop-down lists and dialogs are located through GTK functions looked up
 * at run time. Functions that wait must be called off the main thread, which has to stay free to
 * do the work they wait for.
 */
#include "gui/ui_driver.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

#include "gui/varnoquiste_app.h"

// Passed on to xdotool, which needs DISPLAY from it to reach the same X server as the application.
extern char** environ;

namespace vqui {

namespace {

// The few GTK calls that locate native widgets on the screen, looked up in
// the toolkit the program already runs on (no GTK headers needed).
struct GtkAlloc {
    // Same layout as GTK's own allocation rectangle, because gtk_widget_get_allocation writes
    // straight into it.
    int x, y, width, height;
};
// Mirrors GLib's doubly linked list node; the field order must match, as the nodes walked here are
// allocated by the toolkit.
struct GList {
    void* data;
    GList* next;
    GList* prev;
};
// Mirrors GtkFileFilterInfo. The contains field is a bit mask telling the filter which of the
// strings below are filled in.
struct GtkFilterInfo {
    int contains;
    const char* filename;
    const char* uri;
    const char* display_name;
    const char* mime_type;
};

// Finds a function among the libraries already loaded into the process. F must repeat the C
// signature exactly: the cast from void* is not checked by compiler or linker.
template <class F>
F sym(const char* name) {
    void* p = ::dlsym(RTLD_DEFAULT, name);
    if (!p) std::fprintf(stderr, "ui_driver: %s not found\n", name);
    return reinterpret_cast<F>(p);
}

// Widgets are passed as plain void*, so nothing stops a wrong widget type at compile time; is_a
// with menu_type or label_type makes that check at run time where it matters.
struct Gtk {
    void* (*get_window)(void*) = sym<void* (*)(void*)>("gtk_widget_get_window");
    void (*get_allocation)(void*, GtkAlloc*) = sym<void (*)(void*, GtkAlloc*)>("gtk_widget_get_allocation");
    int (*get_origin)(void*, int*, int*) = sym<int (*)(void*, int*, int*)>("gdk_window_get_origin");
    int (*get_mapped)(void*) = sym<int (*)(void*)>("gtk_widget_get_mapped");
    int (*is_sensitive)(void*) = sym<int (*)(void*)>("gtk_widget_is_sensitive");
    void* (*get_toplevel)(void*) = sym<void* (*)(void*)>("gtk_widget_get_toplevel");
    int (*translate)(void*, void*, int, int, int*, int*) =
        sym<int (*)(void*, void*, int, int, int*, int*)>("gtk_widget_translate_coordinates");
    void* (*for_response)(void*, int) = sym<void* (*)(void*, int)>("gtk_dialog_get_widget_for_response");
    void* (*get_filter)(void*) = sym<void* (*)(void*)>("gtk_file_chooser_get_filter");
    int (*filter_filter)(void*, const GtkFilterInfo*) = sym<int (*)(void*, const GtkFilterInfo*)>("gtk_file_filter_filter");
    void* (*bin_child)(void*) = sym<void* (*)(void*)>("gtk_bin_get_child");
    const char* (*label_text)(void*) = sym<const char* (*)(void*)>("gtk_label_get_text");
    GList* (*toplevels)() = sym<GList* (*)()>("gtk_window_list_toplevels");
    GList* (*children)(void*) = sym<GList* (*)(void*)>("gtk_container_get_children");
    void (*list_free)(GList*) = sym<void (*)(GList*)>("g_list_free");
    void* (*attach_widget)(void*) = sym<void* (*)(void*)>("gtk_menu_get_attach_widget");
    unsigned long (*menu_type)() = sym<unsigned long (*)()>("gtk_menu_get_type");
    unsigned long (*label_type)() = sym<unsigned long (*)()>("gtk_label_get_type");
    int (*is_a)(void*, unsigned long) = sym<int (*)(void*, unsigned long)>("g_type_check_instance_is_a");
};

// The lookups run once, at the first call, and the table is shared from then on.
const Gtk& gtk() {
    static Gtk g;
    return g;
}

// The centre of a native widget on the screen; (-1, -1) when not mapped.
wxPoint widgetCentre(void* w) {
    // Adds the window's origin, the widget's offset inside that window and half its size. With the
    // window at (100, 50), the offset (10, 20) and a size of 80 by 30, the centre is (150, 85).
    // Callers run this on the main thread, since it asks GTK for live state.
    const Gtk& g = gtk();
    if (!w || !g.get_mapped(w)) return {-1, -1};
    void* top = g.get_toplevel(w);
    int x = 0, y = 0, ox = 0, oy = 0;
    g.translate(w, top, 0, 0, &x, &y);
    g.get_origin(g.get_window(top), &ox, &oy);
    GtkAlloc a{};
    g.get_allocation(w, &a);
    return {ox + x + a.width / 2, oy + y + a.height / 2};
}

bool mapped(void* w) { return w && gtk().get_mapped(w); }

// VQUI_TRACE=1 prints each action with the time since the start.
void trace(const std::string& what) {
    static const bool on = std::getenv("VQUI_TRACE") != nullptr;
    // Zero is the first call of trace, whether or not tracing is on, so the times printed count
    // from there.
    static const auto start = std::chrono::steady_clock::now();
    if (!on) return;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "[ui %6lld ms] %s\n", static_cast<long long>(ms), what.c_str());
}

// Runs xdotool with these arguments and waits for it.
void xdotool(const std::vector<std::string>& args) {
    std::string line = "xdotool";
    for (const auto& a : args) line += " " + a;
    trace(line);
    // posix_spawnp wants a null-ended array of writable char pointers, hence the copies. They must
    // stay alive and unchanged in size until the spawn, since argv points into their buffers.
    std::vector<char*> argv;
    std::string prog = "xdotool";
    argv.push_back(prog.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Returns an error number instead of setting errno; zero means the child was started.
    if (::posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) {
        ADD_FAILURE() << "xdotool cannot be started";
        return;
    }
    // Waiting for the exit keeps inputs in order: one xdotool has finished sending before the next
    // begins. A non-zero exit is recorded as a test failure, but the test goes on.
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ADD_FAILURE() << "xdotool " << args[0] << " failed";
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The cast is unchecked, so the application given to runWithApp has to be a CVarnoquisteApp.
CVarnoquisteApp& app() { return *static_cast<CVarnoquisteApp*>(wxTheApp); }

// A dialog's caption; a file dialog keeps its caption as its message.
wxString titleOf(wxDialog* d) {
    if (auto* f = dynamic_cast<wxFileDialog*>(d)) return f->GetMessage();
    return d->GetTitle();
}

// The dialog on top of the application's modal stack, when shown.
wxDialog* topDialog() {
    // Only the last entry of the stack counts. A dialog that is already on it but not yet mapped
    // gives null, so a polling caller keeps waiting until it can really be clicked.
    const auto& stack = app().modalDialogs();
    if (stack.empty()) return nullptr;
    wxDialog* d = stack.back();
    void* h = d->GetHandle();
    return mapped(h) ? d : nullptr;
}

// Searches depth first and returns the first match in child order. Mnemonics are stripped before
// comparing, so a button labelled "&Save" is found as "Save"; hidden buttons are passed over.
wxButton* findButton(wxWindow* w, const wxString& label) {
    for (wxWindow* c : w->GetChildren()) {
        if (auto* b = dynamic_cast<wxButton*>(c))
            if (wxStripMenuCodes(b->GetLabel()) == label && b->IsShown()) return b;
        if (wxButton* b = findButton(c, label)) return b;
    }
    return nullptr;
}

// GTK's standard response numbers, by which a native dialog finds its button. Any other label
// gives 0, which is none of these responses.
int responseOf(const wxString& label) {
    if (label == "OK") return -5;
    if (label == "Cancel") return -6;
    if (label == "Yes") return -8;
    if (label == "No") return -9;
    return 0;
}

}  // namespace

int runWithApp(int argc, char** argv, wxApp* theApp, const std::function<void()>& start,
               const std::function<void()>& finish) {
    // The instance must be set before wxEntryStart, which otherwise would create an application
    // object itself.
    wxApp::SetInstance(theApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    // Registers the PNG handler, without which screenshot could not save its image.
    wxInitAllImageHandlers();
    // Stays 1 until the tests have returned, so an event loop that ends early reports failure.
    int rc = 1;
    // The start function, the tests and the finish function all run on this second thread, so each
    // may wait on the main thread.
    std::thread tests([&] {
        start();
        rc = RUN_ALL_TESTS();
        if (finish) finish();
        std::fflush(stdout);
        std::fflush(stderr);
        // Ends the process from here: a dialog a failed test left open
        // must not keep the event loop alive.
        onMainAsync([&] {
            // Runs on the main thread, like the rest of the application's code. The flush after it
            // is needed because _Exit runs no destructors or exit handlers and need not write out
            // buffered output.
            app().ExitInstance();
            std::fflush(nullptr);
            std::_Exit(rc);
        });
    });
    tests.detach();
    wxTheApp->MainLoop();
    return rc;
}

// Queues the function for the event loop and blocks until it has run. Called on the main thread it
// would wait for itself forever. A function that opens a modal dialog returns only when the dialog
// closes, so it belongs in onMainAsync.
void onMainVoid(const std::function<void()>& fn) {
    std::promise<void> done;
    wxTheApp->CallAfter([&] {
        fn();
        done.set_value();
    });
    done.get_future().wait();
}

// Returns at once, before the function has run; whatever it captures by reference must still exist
// when the event loop gets to it.
void onMainAsync(const std::function<void()>& fn) { wxTheApp->CallAfter(fn); }

// Checks the condition on the main thread about every 20 ms. It is tested before the clock, so
// even a time of 0 gives it one try. The limit is not strict: a busy main thread delays the check
// itself.
bool waitFor(const std::function<bool()>& cond, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (onMain([&] { return cond(); })) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        sleepMs(20);
    }
}

void settle(int ms) {
    // Each round makes the event loop answer once and then sleeps 30 ms, so the time is rounded
    // up: 100 takes four rounds, at least 120 ms, and 0 does nothing.
    for (int waited = 0; waited < ms; waited += 30) {
        onMain([] {});
        sleepMs(30);
    }
}

void mouseMove(wxPoint p) {
    // Without --sync: it would wait for a motion that never comes when the
    // pointer is already there.
    xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y)});
    sleepMs(20);
}

void mouseClick(wxPoint p) {
    mouseMove(p);
    sleepMs(30);
    xdotool({"click", "1"});
    sleepMs(30);
}

// The "--" ends xdotool's options, so text starting with a dash is typed and not read as an
// option. The keys go to whatever has the focus.
void typeText(const std::string& text) { xdotool({"type", "--delay", "8", "--", text}); }

void pressKey(const std::string& key) {
    // Chords are sent with the modifiers held now released; a lock key on
    // its own must not be (clearing would undo its toggle).
    if (key.find('+') != std::string::npos) xdotool({"key", "--clearmodifiers", key});
    else xdotool({"key", key});
}

// An empty title accepts any dialog on top. On timeout the result is null and only a message goes
// to stderr, so the caller has to check it.
wxDialog* waitForDialog(const wxString& title, int ms) {
    trace("wait for dialog \"" + title.ToStdString() + "\"");
    wxDialog* found = nullptr;
    waitFor([&] {
        wxDialog* d = topDialog();
        if (d && (title.IsEmpty() || titleOf(d) == title)) found = d;
        return found != nullptr;
    }, ms);
    if (found) {
        trace("dialog shown");
        settle(100);  // let it finish drawing before it is clicked
        return found;
    }
    // What is on screen instead, for the failure message.
    std::string seen = onMain([] {
        std::string out;
        for (wxDialog* d : app().modalDialogs())
            out += " \"" + titleOf(d).ToStdString() + "\"" + (mapped(d->GetHandle()) ? "" : " (not shown)");
        return out.empty() ? std::string(" none") : out;
    });
    std::fprintf(stderr, "ui_driver: no dialog \"%s\"; the application shows:%s\n", title.ToStdString().c_str(), seen.c_str());
    return nullptr;
}

void clickAndWait(wxDialog* d, const wxString& button, int ms) {
    // Read before the click, so that a change made while the click is being handled still counts.
    const std::size_t shown = onMain([] { return app().modalCount(); });
    clickButton(d, button);
    waitFor([&] {
        const auto& stack = app().modalDialogs();
        // After the click the dialog may be gone, so its pointer is only compared here, never
        // followed.
        return stack.empty() || stack.back() != d || app().modalCount() != shown;
    }, ms);
}

bool waitForNoDialog(int ms) {
    return waitFor([] { return app().modalDialogs().empty(); }, ms);
}

std::string dialogText(wxDialog* d) {
    // A message box gives its message; another dialog gives its static text with id 1001, or an
    // empty string if it has none.
    return onMain([d] {
        if (auto* box = dynamic_cast<wxMessageDialog*>(d)) return box->GetMessage().ToStdString();
        if (auto* st = dynamic_cast<wxStaticText*>(d->FindWindow(1001))) return st->GetLabel().ToStdString();
        return std::string();
    });
}

std::string dialogTitle(wxDialog* d) { return onMain([d] { return titleOf(d).ToStdString(); }); }

void click(wxWindow* w) {
    // Only the position is read on the main thread. The click is sent from the calling thread,
    // leaving the event loop free to receive it.
    wxPoint p = onMain([w] {
        wxRect r = w->GetScreenRect();
        return wxPoint(r.x + r.width / 2, r.y + r.height / 2);
    });
    mouseClick(p);
}

void clickButton(wxDialog* d, const wxString& label) {
    wxPoint p = onMain([&] {
        // wxWidgets buttons are tried first; a native dialog has none among its wx children and
        // falls through to GTK's lookup.
        if (wxButton* b = findButton(d, label)) {
            wxRect r = b->GetScreenRect();
            return wxPoint(r.x + r.width / 2, r.y + r.height / 2);
        }
        // A native dialog (message box, file dialog): its button for the
        // response the label stands for.
        return widgetCentre(gtk().for_response(d->GetHandle(), responseOf(label)));
    });
    // A negative x is widgetCentre's sign for no usable button. The assertion leaves only this
    // function; the calling test continues unless it checks for fatal failures.
    ASSERT_GE(p.x, 0) << "no button \"" << label << "\" in " << dialogTitle(d);
    mouseClick(p);
}

void typeInto(wxWindow* field, const std::string& text) {
    click(field);
    // Selecting everything first makes the typed text replace the old. For empty text nothing
    // would be typed, so the selection is deleted with BackSpace instead.
    pressKey("ctrl+a");
    if (text.empty()) pressKey("BackSpace");
    else typeText(text);
    settle(60);
}

bool chooseMenu(wxFrame* frame, const wxString& menuTitle, const wxString& path) {
    trace("menu " + menuTitle.ToStdString() + " > " + path.ToStdString());
    wxMenu* menu = onMain([&]() -> wxMenu* {
        wxMenuBar* bar = frame->GetMenuBar();
        int i = bar ? bar->FindMenu(menuTitle) : wxNOT_FOUND;
        return i == wxNOT_FOUND ? nullptr : bar->GetMenu(i);
    });
    if (!menu) return false;
    mouseClick(onMain([&] { return widgetCentre(menu->m_owner); }));
    // The path names one entry per level, separated by slashes; '\0' turns off the escape
    // character, so a backslash is an ordinary part of a label.
    wxArrayString parts = wxSplit(path, '/', '\0');
    for (const wxString& part : parts) {
        if (!waitFor([&] { return mapped(menu->m_menu); }, 8000)) {
            std::fprintf(stderr, "ui_driver: the menu holding \"%s\" did not open\n", part.ToStdString().c_str());
            return false;
        }
        settle(60);
        wxString label = part;
        // A "#n" suffix picks the n-th entry of that label: "Copy#2" gives label "Copy" and nth 2.
        // Where no number follows the last '#', as in "Item #A", the whole part stays the label.
        long nth = 1;
        if (int hash = part.Find('#', true); hash != wxNOT_FOUND && part.Mid(hash + 1).ToLong(&nth))
            label = part.Left(hash);
        wxMenuItem* item = onMain([&]() -> wxMenuItem* {
            // Counts only entries whose label matches, because the increment is the last operand
            // of the && chain.
            long seen = 0;
            for (wxMenuItem* it : menu->GetMenuItems())
                if (!it->IsSeparator() && it->GetItemLabelText() == label && ++seen == nth) return it;
            return nullptr;
        });
        if (!item || !onMain([&] { return item->IsEnabled(); })) {
            std::fprintf(stderr, "ui_driver: menu entry \"%s\" %s\n", part.ToStdString().c_str(),
                         item ? "is disabled" : "not found");
            // Two presses, since a submenu and its parent may both be open; a menu left open would
            // catch the input of later steps.
            pressKey("Escape");
            pressKey("Escape");
            settle();
            return false;
        }
        if (!waitFor([&] { return mapped(item->GetMenuItem()); }, 8000)) return false;
        const wxPoint at = onMain([&] { return widgetCentre(item->GetMenuItem()); });
        if (item->IsSubMenu()) {
            // A submenu opens while the pointer rests on its entry.
            wxMenu* sub = item->GetSubMenu();
            mouseMove(at);
            // If resting the pointer has not opened the submenu within 1.5 seconds, it is clicked.
            // The next round then searches this submenu.
            if (!waitFor([&] { return mapped(sub->m_menu); }, 1500)) mouseClick(at);
            menu = sub;
        } else {
            mouseClick(at);
        }
    }
    // The last entry has been clicked, but its command may still be running; callers wait for its
    // effect.
    return true;
}

bool pickChoice(wxChoice* choice, const wxString& text) {
    // The match is case-sensitive, and the index found here is used both to pick the entry and to
    // confirm the selection.
    int index = onMain([&] { return choice->FindString(text, true); });
    if (index == wxNOT_FOUND) return false;
    void* combo = onMain([&] { return static_cast<void*>(choice->GetHandle()); });
    click(choice);
    // The list opens as a menu attached to the combo box; its n-th entry is
    // the choice's n-th string.
    const Gtk& g = gtk();
    void* entry = nullptr;
    waitFor([&] {
        GList* tops = g.toplevels();
        for (GList* l = tops; l && !entry; l = l->next) {
            void* child = g.bin_child(l->data);
            // The type check comes first because the attach call below accepts only a menu. Popups
            // that exist but are not on the screen are skipped.
            if (!child || !g.is_a(child, g.menu_type()) || !g.get_mapped(child)) continue;
            void* attached = g.attach_widget(child);
            // The menu may be attached to the combo box itself or to another widget of the same
            // window; menus belonging to other windows are ignored.
            if (attached != combo && !(attached && g.get_toplevel(attached) == g.get_toplevel(combo))) continue;
            GList* items = g.children(child);
            int n = 0;
            for (GList* i = items; i; i = i->next, ++n)
                if (n == index) entry = i->data;
            // Frees the list nodes only; the widgets they point to still belong to GTK.
            g.list_free(items);
        }
        g.list_free(tops);
        // An entry found in an earlier poll is kept, and the wait goes on until it is mapped and
        // so has a position to click.
        return entry != nullptr && g.get_mapped(entry);
    }, 8000);
    if (!entry) return false;
    settle(80);
    mouseClick(onMain([&] { return widgetCentre(entry); }));
    // Success means the control has taken the selection, not merely that the entry was clicked.
    return waitFor([&] { return choice->GetSelection() == index; }, 8000);
}

void chooseFile(wxDialog* fileDialog, const std::string& path) {
    wxPoint centre = onMain([&] { return widgetCentre(fileDialog->GetHandle()); });
    mouseMove(centre);
    // Opens the location field of GTK's file chooser, where a full path can be entered.
    pressKey("ctrl+l");
    settle(100);
    // Pasted, as a user would paste a path: typed keys race the location
    // field's inline completion.
    onMain([&] {
        if (wxTheClipboard->Open()) {
            // The clipboard takes ownership of the data object, so it is not deleted here.
            wxTheClipboard->SetData(new wxTextDataObject(wxString(path.c_str(), wxConvUTF8)));
            wxTheClipboard->Close();
        }
    });
    // Selects what the location field already holds, so the pasted path replaces it.
    pressKey("ctrl+a");
    pressKey("ctrl+v");
    // Pasting is asynchronous: the field has to ask the clipboard's owner for the text, and Return
    // must not overtake it.
    settle(250);
    if (std::getenv("VQUI_DEBUG")) screenshot("/tmp/vqui-file.png");
    pressKey("Return");
}

// Asks the dialog's current filter whether it would let the name through. The file need not exist,
// and with no filter set every name passes.
bool fileDialogLists(wxDialog* fileDialog, const std::string& name) {
    return onMain([&] {
        const Gtk& g = gtk();
        void* filter = g.get_filter(fileDialog->GetHandle());
        if (!filter) return true;
        // Bits 1 and 4 say that the file name and the display name are given; the URI and MIME
        // type stay null.
        GtkFilterInfo info{1 | 4, name.c_str(), nullptr, name.c_str(), nullptr};
        return g.filter_filter(filter, &info) != 0;
    });
}

std::string shownMenuText(wxFrame* frame, int wxId) {
    return onMain([&] {
        wxMenuItem* it = frame->GetMenuBar()->FindItem(wxId);
        if (!it) return std::string();
        // Reads the label GTK holds rather than the text stored by wxWidgets, so the result is
        // what the menu displays. A missing entry or a child that is not a label gives an empty
        // string.
        void* label = gtk().bin_child(it->GetMenuItem());
        if (!label || !gtk().is_a(label, gtk().label_type())) return std::string();
        return std::string(gtk().label_text(label));
    });
}

bool screenshot(const std::string& png) {
    settle(200);
    // What the X server shows, read from the root window on a connection of
    // the test thread's own.
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return false;
    Window root = DefaultRootWindow(dpy);
    XWindowAttributes attr;
    XGetWindowAttributes(dpy, root, &attr);
    XImage* xi = XGetImage(dpy, root, 0, 0, static_cast<unsigned>(attr.width), static_cast<unsigned>(attr.height),
                           AllPlanes, ZPixmap);
    if (!xi) {
        XCloseDisplay(dpy);
        return false;
    }
    const int w = attr.width, h = attr.height;
    // Three bytes per pixel, row by row: in an image 10 wide, pixel (2, 1) starts at (1 * 10 + 2)
    // * 3 = 36. The shifts below expect red, green and blue in the low 24 bits, so 0x112233 gives
    // 0x11, 0x22, 0x33.
    std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
    std::set<unsigned long> colours;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned long p = XGetPixel(xi, x, y);
            unsigned char* o = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
            o[0] = static_cast<unsigned char>((p >> 16) & 0xff);
            o[1] = static_cast<unsigned char>((p >> 8) & 0xff);
            o[2] = static_cast<unsigned char>(p & 0xff);
            // Samples every ninth pixel in both directions, enough to tell a drawn screen from a
            // blank one without storing every colour.
            if (x % 9 == 0 && y % 9 == 0) colours.insert(p & 0xffffff);
        }
    XDestroyImage(xi);
    XCloseDisplay(dpy);
    bool saved = onMain([&] {
        // The final true tells wxImage that the buffer is not its own to free; the vector keeps
        // it.
        wxImage img(w, h, rgb.data(), true);
        return img.SaveFile(png, wxBITMAP_TYPE_PNG);
    });
    // A picture with three sampled colours or fewer counts as a failure, even though the PNG has
    // been written.
    return saved && colours.size() > 3;
}

}  // namespace vqui
