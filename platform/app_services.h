// What the workflow and the engine may ask of the application: the members
// the desktop program implements with wxWidgets and tests implement with a
// scripted fake. Lower layers hold only this interface, never the GUI.
#pragma once

#include <string>

class CString;

namespace vq {

class AppServices {
public:
    virtual ~AppServices() = default;
    virtual void SetTitle(const std::string& title) = 0;
    virtual void SetStatusMessage(const std::string& text) = 0;
    virtual void SetMenuItem(int item, int choice) = 0;
    // Returns the ANSWER of the button pressed (1 OK, 2 Cancel, 6 Yes, 7 No).
    // type 0 shows OK only, 4 Yes and No.
    virtual int ShowMessageBox(const std::string& text, const std::string& title, int type) = 0;
    // The process confirmation (Yes and Cancel): 6 for Yes, else 2.
    virtual int ShowConfirmationDialog(const std::string& text) = 0;
    // The process result (OK and Cancel): 1 for OK, 2 for Cancel.
    virtual int ShowProcessDialog(const std::string& text) = 0;
    // Shows a billing file as a document and enters it into the recent-file
    // lists; the headless default does nothing.
    virtual void ShowNewWindow(const std::string& file, bool readOnly) {
        (void)file;
        (void)readOnly;
    }
    // The text viewer (help and parameter texts).
    virtual void ShowHelpFile(const std::string& text) { (void)text; }
    // The browser on a file, without (ShowHelpWindow) or with (ShowNewHTML)
    // a recent-file entry; the text editor on a file (ShowNewNodepad).
    virtual void ShowHelpWindow(const std::string& file) { (void)file; }
    virtual void ShowNewHTML(const std::string& file) { (void)file; }
    virtual void ShowNewNodepad(const std::string& file) { (void)file; }
    // The text editor on a downloaded file that could not be converted; no
    // recent-file entry (the flag is not used).
    virtual void ShowNewDownload(const std::string& file, bool flag) {
        (void)file;
        (void)flag;
    }
    // An open-file dialog for an existing file, starting in folder with name
    // offered; filter as "Text(*.x) |*.x||". The chosen full path, or "" when
    // cancelled.
    virtual std::string ChooseFile(const std::string& title, const std::string& folder, const std::string& name,
                                   const std::string& filter) {
        (void)title, (void)folder, (void)name, (void)filter;
        return "";
    }
    // The own recent-file list: entry index (0 first), "" when there is none;
    // removal of an entry.
    virtual std::string RecentFile(int index) {
        (void)index;
        return "";
    }
    virtual void RemoveRecentFile(int index) { (void)index; }
    // The reset dialog: shows id as the current value; 6 with the typed
    // value in id on OK, else 2 with id emptied.
    // The modal transmission dialog of "Connect Now"; answers 8.
    virtual int ShowTransmitDialog(const std::string& name, const std::string& phone, const std::string& retries,
                                   const std::string& delay) {
        (void)name, (void)phone, (void)retries, (void)delay;
        return 8;
    }
    virtual int ShowResetTranID(std::string& id) {
        id.clear();
        return 2;
    }
};

// The values of ANSWER, MESSAGEBOX_TYPE and MENU_ITEM_CHOICE.
enum : int { ANSWER_OK = 1, ANSWER_CANCEL = 2, ANSWER_YES = 6, ANSWER_NO = 7 };
enum : int { MB_TYPE_OK = 0, MB_TYPE_YES_NO = 4 };

// Ignores everything; for headless runs that need no interaction.
class NullAppServices : public AppServices {
public:
    void SetTitle(const std::string&) override {}
    void SetStatusMessage(const std::string&) override {}
    void SetMenuItem(int, int) override {}
    int ShowMessageBox(const std::string&, const std::string&, int type) override {
        return type == MB_TYPE_YES_NO ? ANSWER_YES : ANSWER_OK;
    }
    int ShowConfirmationDialog(const std::string&) override { return ANSWER_YES; }
    int ShowProcessDialog(const std::string&) override { return ANSWER_OK; }
};

}  // namespace vq
