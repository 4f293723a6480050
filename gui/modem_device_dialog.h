// The device dialog of the transmission dialog.
#pragma once

#include <wx/dialog.h>

#include <string>

class wxComboBox;
class wxTextCtrl;

// The device dialog: the serial device (the ones present offered, any typed)
// and the modem's init string, stored as settings when confirmed.
class CModemDeviceDialog : public wxDialog {
public:
    CModemDeviceDialog(wxWindow* parent, const std::string& device, const std::string& init);
    std::string device() const;
    std::string init() const;

private:
    wxComboBox* m_device;
    wxTextCtrl* m_init;
};
