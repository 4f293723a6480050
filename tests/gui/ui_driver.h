// Drives the desktop program through its real controls under a virtual
// display. The program's event loop runs on the main thread; the tests run
// on a thread of their own and act as a user would: real mouse clicks and
// key presses (xdotool, through the X server's XTest extension) on the
// places where the controls are shown, then waiting for what the window
// does. Everything that reads or touches wx objects goes through onMain.
//
// A test executable uses it as:
//   int main(int argc, char** argv) {
//       ::testing::InitGoogleTest(&argc, argv);
//       ... prepare the data folder ...
//       return vqui::runWithApp(argc, argv, new CVarnoquisteApp, [] { /* on the test thread, before the tests */ });
//   }
#pragma once

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <functional>
#include <future>
#include <string>
#include <type_traits>

class wxApp;
class wxChoice;
class wxDialog;
class wxFrame;
class wxTopLevelWindow;
class wxWindow;

namespace vqui {

// Starts the toolkit with app, runs start (then every test, then finish) on a
// test thread while the main thread runs the event loop; the process ends
// with the tests' exit code.
int runWithApp(int argc, char** argv, wxApp* app, const std::function<void()>& start,
               const std::function<void()>& finish = {});

// Runs fn on the main thread and waits for its result. fn must not open a
// modal dialog (use onMainAsync for that).
void onMainVoid(const std::function<void()>& fn);
template <class F>
auto onMain(F&& fn) -> decltype(fn()) {
    using R = decltype(fn());
    if constexpr (std::is_void_v<R>) {
        onMainVoid(fn);
    } else {
        R result{};
        onMainVoid([&] { result = fn(); });
        return result;
    }
}
// Runs fn on the main thread later, without waiting (a command that opens a
// modal dialog returns only when the dialog closes).
void onMainAsync(const std::function<void()>& fn);

// Polls cond on the main thread until it holds; false after ms.
bool waitFor(const std::function<bool()>& cond, int ms = 8000);
// Lets the window process what is pending (a few event-loop turns).
void settle(int ms = 150);

// Real input at screen coordinates and to the window under the pointer.
void mouseMove(wxPoint screen);
void mouseClick(wxPoint screen);
void typeText(const std::string& text);
// A key or chord in xdotool's names: "Return", "Escape", "ctrl+a", "Caps_Lock".
void pressKey(const std::string& key);

// The dialog most recently shown modally by the application (RunModal) and
// still on screen, with this title ("" for any); null after ms.
wxDialog* waitForDialog(const wxString& title = "", int ms = 8000);
// Clicks button in the dialog and waits until the dialog has closed or
// another has come on top of it.
void clickAndWait(wxDialog* d, const wxString& button, int ms = 8000);
// True when no modal dialog of the application is on screen within ms.
bool waitForNoDialog(int ms = 8000);
// What the dialog shows: the message of a message box, else the text of its
// static text 1001, else "".
std::string dialogText(wxDialog* d);
std::string dialogTitle(wxDialog* d);

// Clicks the centre of a control.
void click(wxWindow* w);
// Clicks the button labelled label in the dialog: a wxButton child, or a
// button of a native message box ("OK", "Cancel", "Yes", "No").
void clickButton(wxDialog* d, const wxString& label);
// Clicks into a text field, selects what it holds and types text.
void typeInto(wxWindow* field, const std::string& text);
// Opens the menu titled menu in the frame's menu bar with the mouse and
// clicks item (a path: "Change Insurance or Table/Change Pay Table"). An
// entry "text#n" is the n-th entry of that text (two entries may share one).
// Answers false when an entry was not found or is disabled.
bool chooseMenu(wxFrame* frame, const wxString& menu, const wxString& item);
// Opens the choice's list with the mouse and clicks the entry shown as text.
bool pickChoice(wxChoice* choice, const wxString& text);
// In an open-file dialog: opens its location field (Ctrl+L), pastes the full
// path into it and presses Return.
void chooseFile(wxDialog* fileDialog, const std::string& path);
// Whether the file dialog's current filter lists a file of this name.
bool fileDialogLists(wxDialog* fileDialog, const std::string& name);
// The text of a menu entry as the toolkit shows it (mnemonic marks removed).
std::string shownMenuText(wxFrame* frame, int wxId);

// The whole screen into a PNG; false when it could not be written or the
// picture is blank.
bool screenshot(const std::string& png);

}  // namespace vqui
