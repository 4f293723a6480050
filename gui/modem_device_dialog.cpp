/*
 * Offers the serial devices found under /dev beside an init string and hands back the text of both
 * fields. The device list is read once, in the constructor, so a device plugged in later is
 * missing until the dialog is built again. The two getters read the live controls, so they need
 * the dialog object to exist still.
 */
#include "gui/modem_device_dialog.h"

#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <filesystem>

#include "gui/window_helpers.h"

namespace {

// The serial devices present, for the device dialog's list.
wxArrayString serialDevices() {
    wxArrayString found;
    std::error_code ec;
    // With an error code passed, a directory that cannot be opened gives an empty loop instead of
    // an exception. No prefix is the start of another, so a name such as ttyUSB0 is added once.
    for (const auto& e : std::filesystem::directory_iterator("/dev", ec)) {
        std::string n = e.path().filename().string();
        for (const char* prefix : {"ttyS", "ttyUSB", "ttyACM", "rfcomm"})
            if (n.rfind(prefix, 0) == 0) found.Add(toWx(e.path().string()));
    }
    std::error_code ec2;
    for (const auto& e : std::filesystem::directory_iterator("/dev/serial/by-id", ec2)) found.Add(toWx(e.path().string()));
    found.Sort();
    return found;
}

}  // namespace

CModemDeviceDialog::CModemDeviceDialog(wxWindow* parent, const std::string& device, const std::string& init)
    : wxDialog(parent, wxID_ANY, "Modem Device") {
    SetName("modemDevice");
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 6, 6);
    grid->Add(new wxStaticText(this, wxID_ANY, "Device :"), 0, wxALIGN_CENTER_VERTICAL);
    wxArrayString devices = serialDevices();
    // A device that is not present now still heads the list, ahead of the sorted ones.
    if (devices.Index(toWx(device)) == wxNOT_FOUND) devices.Insert(toWx(device), 0);
    m_device = new wxComboBox(this, wxID_ANY, toWx(device), wxDefaultPosition, wxSize(280, -1), devices);
    m_device->SetName("device");
    grid->Add(m_device, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, "Init string :"), 0, wxALIGN_CENTER_VERTICAL);
    m_init = new wxTextCtrl(this, wxID_ANY, toWx(init));
    m_init->SetName("init");
    grid->Add(m_init, 1, wxEXPAND);
    grid->AddGrowableCol(1);
    top->Add(grid, 1, wxALL | wxEXPAND, 10);
    top->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 10);
    SetSizerAndFit(top);
    m_device->SetFocus();
    CentreOnParent();
}

std::string CModemDeviceDialog::device() const { return fromWx(m_device->GetValue()); }
std::string CModemDeviceDialog::init() const { return fromWx(m_init->GetValue()); }
