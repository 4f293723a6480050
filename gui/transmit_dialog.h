// The transmission dialog (dialog 133): modem settings, the VT100 terminal
// with the modem lights and status, and the CONNECT, DISCONNECT, UPLOAD,
// DOWNLOAD and ABORT buttons over the communication control, which a timer
// drives. The device dialog picks the serial device each time it opens.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <string>

#include "app/transmit.h"
#include "gui/modem_device_dialog.h"
#include "gui/terminal_view.h"
#include "platform/commctl.h"

class wxButton;
class wxStaticText;
class wxTextCtrl;

// What the dialog needs from the program: folders, the file chooser, modal
// dialogs and messages. The desktop program fills it from the application.
struct TransmitSetup {
    std::string sendDir, receiveDir, defaultFile;
    std::function<std::string(const std::string& folder, const std::string& offered)> chooseFile;
    std::function<int(wxDialog&)> runModal;
    std::function<void(const std::string&)> message;
};

class CTransmitDialog : public wxDialog {
public:
    CTransmitDialog(wxWindow* parent, const wxString& name, const wxString& phone, const wxString& retries,
                    const wxString& delay, TransmitSetup setup);
    // The same, with the folders and dialogs of the running program.
    CTransmitDialog(wxWindow* parent, const wxString& name, const wxString& phone, const wxString& retries,
                    const wxString& delay);
    ~CTransmitDialog() override;

    CTransmitConnection& model() { return *m_model; }
    vq::CommControl& control() { return m_control; }
    // Brings the buttons, the terminal, the lights and the status in step.
    void refresh();
    // The device dialog; the control takes the device and init string chosen.
    void chooseDevice();

private:
    void build(const wxString& name, const wxString& phone, const wxString& retries, const wxString& delay);
    void onTimer(wxTimerEvent&);
    void applyDevice();

    TransmitSetup m_setup;
    vq::CommControl m_control;
    std::unique_ptr<CTransmitConnection> m_model;
    wxTimer m_timer;
    wxTextCtrl *m_phone = nullptr, *m_retries = nullptr, *m_delay = nullptr;
    CTerminalView* m_terminal = nullptr;
    wxStaticText *m_status = nullptr, *m_deviceText = nullptr;
    wxWindow* m_lights[8] = {};
    wxButton *m_connect = nullptr, *m_disconnect = nullptr, *m_upload = nullptr, *m_download = nullptr,
             *m_abort = nullptr;
    bool m_deviceAsked = false;
};
