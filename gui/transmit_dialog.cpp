#include "gui/transmit_dialog.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/config.h>
#include <wx/dir.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <filesystem>

#include "app/folders.h"
#include "app/resource_ids.h"
#include "gui/varnoquiste_app.h"
#include "gui/window_helpers.h"
#include "platform/settings.h"

namespace {

const char* kLightNames[8] = {"CD", "DTR", "RTS", "CTS", "DSR", "RI", "TX", "RX"};

TransmitSetup programSetup() {
    CVarnoquisteApp& app = wxGetApp();
    TransmitSetup s;
    s.sendDir = GetDefaultDir(&app, MENU_CONNECT_NOW).str();
    s.defaultFile = GetDefaultFilename(&app, MENU_CONNECT_NOW).str();
    s.receiveDir = GetDefaultDir(&app, MENU_DOWNLOAD_FILES).str();
    s.chooseFile = [](const std::string& folder, const std::string& offered) {
        return wxGetApp().ChooseFile("Varnoquiste", folder, offered, "Claim Files(*.clm) |*.clm|All File(*.*) |*.*||");
    };
    s.runModal = [](wxDialog& d) { return wxGetApp().RunModal(d); };
    s.message = [](const std::string& text) { wxGetApp().ShowMessageBox(text, "Varnoquiste", vq::MB_TYPE_OK); };
    return s;
}
}  // namespace

CTransmitDialog::CTransmitDialog(wxWindow* parent, const wxString& name, const wxString& phone,
                                 const wxString& retries, const wxString& delay)
    : CTransmitDialog(parent, name, phone, retries, delay, programSetup()) {}

CTransmitDialog::CTransmitDialog(wxWindow* parent, const wxString& name, const wxString& phone,
                                 const wxString& retries, const wxString& delay, TransmitSetup setup)
    : wxDialog(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_setup(std::move(setup)), m_timer(this) {
    SetName("dialog133");
    applyDevice();
    m_model = std::make_unique<CTransmitConnection>(
        m_control, CString(fromWx(name)), CString(fromWx(phone)), CString(fromWx(retries)), CString(fromWx(delay)),
        CString(m_setup.sendDir), CString(m_setup.receiveDir), CString(m_setup.defaultFile),
        [this](const std::string& folder, const std::string& offered) {
            return m_setup.chooseFile ? m_setup.chooseFile(folder, offered) : std::string();
        });
    m_model->setNotify([this](const std::string& text) {
        if (m_setup.message) m_setup.message(text);
    });
    m_control.setEvents({[this] { m_model->OnTapiConnect(); refresh(); m_terminal->SetFocus(); },
                         [this] { m_model->OnTapiPortClose(); refresh(); },
                         [this](int e) { m_model->OnProtocolFinish(e); refresh(); },
                         [this](const std::string& s) {
                             if (m_status) m_status->SetLabel(toWx(s));
                         }});
    build(name, phone, retries, delay);
    m_model->OnInitDialog();
    refresh();
    m_timer.Start(50);
    // The device is confirmed or chosen each time the dialog opens.
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& e) {
        e.Skip();
        if (!m_deviceAsked) {
            m_deviceAsked = true;
            CallAfter([this] { chooseDevice(); });
        }
    });
    CentreOnParent();
}

void CTransmitDialog::build(const wxString& name, const wxString& phone, const wxString& retries,
                            const wxString& delay) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(4, 6, 6);
    grid->Add(new wxStaticText(this, wxID_ANY, "Phone # :"), 0, wxALIGN_CENTER_VERTICAL);
    m_phone = new wxTextCtrl(this, 1002, phone);
    m_phone->SetMaxLength(39);
    grid->Add(m_phone, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, "Configuration Name :"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxTextCtrl(this, 1005, name, wxDefaultPosition, wxDefaultSize, wxTE_READONLY), 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, "# retries :"), 0, wxALIGN_CENTER_VERTICAL);
    m_retries = new wxTextCtrl(this, 1003, retries.Left(2));
    m_retries->SetMaxLength(2);
    grid->Add(m_retries);
    grid->Add(new wxStaticText(this, wxID_ANY, "time delay :"), 0, wxALIGN_CENTER_VERTICAL);
    m_delay = new wxTextCtrl(this, 1004, delay.Left(2));
    m_delay->SetMaxLength(2);
    grid->Add(m_delay);
    grid->AddGrowableCol(1);
    grid->AddGrowableCol(3);
    top->Add(grid, 0, wxALL | wxEXPAND, 8);

    m_terminal = new CTerminalView(this, m_control, [this] { m_model->OnOK(); });
    top->Add(m_terminal, 1, wxLEFT | wxRIGHT | wxEXPAND, 8);

    // The status bar: the modem lights captioned "Modem Status", the device
    // and the status of dialling and transfers.
    auto* bar = new wxBoxSizer(wxHORIZONTAL);
    bar->Add(new wxStaticText(this, wxID_ANY, "Modem Status"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    for (int i = 0; i < 8; ++i) {
        auto* light = new wxStaticText(this, wxID_ANY, kLightNames[i], wxDefaultPosition, wxSize(36, -1),
                                       wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE | wxBORDER_SIMPLE);
        light->SetName(std::string("light") + kLightNames[i]);
        m_lights[i] = light;
        bar->Add(light, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 2);
    }
    m_deviceText = new wxStaticText(this, wxID_ANY, toWx(m_control.device()));
    bar->Add(m_deviceText, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 8);
    m_status = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxST_ELLIPSIZE_END);
    m_status->SetName("status");
    bar->Add(m_status, 1, wxALIGN_CENTER_VERTICAL);
    top->Add(bar, 0, wxALL | wxEXPAND, 8);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_connect = new wxButton(this, 1011, "CONNECT");
    m_disconnect = new wxButton(this, 1010, "DISCONNECT");
    m_upload = new wxButton(this, 3, "UPLOAD");
    m_download = new wxButton(this, 4, "DOWNLOAD");
    m_abort = new wxButton(this, wxID_ABORT, "ABORT");
    for (wxButton* b : {m_connect, m_disconnect, m_upload, m_download, m_abort}) row->Add(b, 0, wxALL, 4);
    // The invisible default button: Enter reaches OnOK.
    auto* exitButton = new wxButton(this, wxID_OK, "EXIT");
    exitButton->Hide();
    SetDefaultItem(exitButton);
    top->Add(row, 0, wxALIGN_CENTER | wxBOTTOM, 8);
    SetSizerAndFit(top);
    SetEscapeId(wxID_CANCEL);

    // Edits take effect when they lose the focus.
    m_phone->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) { m_model->setPhone(CString(fromWx(m_phone->GetValue()))); e.Skip(); });
    m_retries->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) { m_model->setRetries(CString(fromWx(m_retries->GetValue()))); e.Skip(); });
    m_delay->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) { m_model->setDelay(CString(fromWx(m_delay->GetValue()))); e.Skip(); });
    m_connect->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        m_model->setPhone(CString(fromWx(m_phone->GetValue())));
        m_model->setRetries(CString(fromWx(m_retries->GetValue())));
        m_model->setDelay(CString(fromWx(m_delay->GetValue())));
        m_model->OnConnect();
        refresh();
    });
    m_disconnect->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_model->OnDisconnect(); refresh(); });
    m_upload->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_model->OnUpload(); refresh(); });
    m_download->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_model->OnDownload(); refresh(); });
    m_abort->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_control.Abort(); refresh(); });
    // Enter (the default button) goes to OnOK, and the dialog stays open.
    exitButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_model->OnOK(); refresh(); });
    Bind(wxEVT_TIMER, &CTransmitDialog::onTimer, this);
    // Escape closes the dialog, wherever the focus is.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        if (e.GetKeyCode() != WXK_ESCAPE) {
            e.Skip();
            return;
        }
        if (IsModal()) EndModal(wxID_CANCEL);
        else Hide();
    });
}

CTransmitDialog::~CTransmitDialog() {
    m_timer.Stop();
    m_control.setEvents({});
    if (m_control.transferring()) m_control.Abort();
    if (m_control.TapiState() == vq::CommControl::kConnected || m_control.dialing()) m_control.TapiCancelCall();
}

namespace {
// The device and init string the user last chose are kept in the profile;
// until then the installation's settings hold.
const char* kProfileDevice = "/Settings/ModemDevice";
const char* kProfileInit = "/Settings/ModemInit";
std::string profileOr(const char* key, const std::string& fallback) {
    wxConfigBase* cfg = wxConfigBase::Get(false);
    wxString v;
    return cfg && cfg->Read(key, &v) ? fromWx(v) : fallback;
}
}  // namespace

void CTransmitDialog::applyDevice() {
    m_control.setDevice(profileOr(kProfileDevice, vq::settings::modemDevice()));
    m_control.InitString = profileOr(kProfileInit, vq::settings::modemInit());
    if (m_deviceText) m_deviceText->SetLabel(toWx(m_control.device()));
}

void CTransmitDialog::chooseDevice() {
    // TapiShowConfigDialog: only while the line is not in use.
    if (m_control.TapiState() == vq::CommControl::kConnected || m_control.dialing()) return;
    CModemDeviceDialog dlg(this, m_control.device(), m_control.InitString);
    int rc = m_setup.runModal ? m_setup.runModal(dlg) : dlg.ShowModal();
    if (rc == wxID_OK && !dlg.device().empty()) {
        vq::settings::setModemDevice(dlg.device());
        vq::settings::setModemInit(dlg.init());
        if (wxConfigBase* cfg = wxConfigBase::Get(false)) {
            cfg->Write(kProfileDevice, toWx(dlg.device()));
            cfg->Write(kProfileInit, toWx(dlg.init()));
            cfg->Flush();
        }
    }
    applyDevice();
}

void CTransmitDialog::refresh() {
    const auto& b = m_model->buttons();
    bool busy = m_control.transferring();
    m_connect->Enable(b.connect && !m_control.dialing());
    m_disconnect->Enable(b.disconnect || m_control.dialing());
    m_upload->Enable(b.upload && !busy);
    m_download->Enable(b.download && !busy);
    m_abort->Enable(busy);
    m_terminal->refresh();
    auto l = m_control.lights();
    bool on[8] = {l.cd, l.dtr, l.rts, l.cts, l.dsr, l.ri, l.tx, l.rx};
    for (int i = 0; i < 8; ++i) {
        wxColour c = !l.known && i < 6 ? wxColour(128, 128, 128) : on[i] ? wxColour(0, 200, 0) : wxColour(60, 60, 60);
        if (m_lights[i]->GetBackgroundColour() != c) {
            m_lights[i]->SetBackgroundColour(c);
            m_lights[i]->SetForegroundColour(*wxWHITE);
            m_lights[i]->Refresh();
        }
    }
}

void CTransmitDialog::onTimer(wxTimerEvent&) {
    m_control.poll();
    refresh();
}
