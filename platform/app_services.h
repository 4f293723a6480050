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
    virtual int ShowMessageBox(const std::string& text, const std::string& title, int type) = 0;
};

// Ignores everything; for headless runs that need no interaction.
class NullAppServices : public AppServices {
public:
    void SetTitle(const std::string&) override {}
    void SetStatusMessage(const std::string&) override {}
    void SetMenuItem(int, int) override {}
    int ShowMessageBox(const std::string&, const std::string&, int) override { return 1; }
};

}  // namespace vq
