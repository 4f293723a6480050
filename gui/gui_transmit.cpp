#include "gui/gui_transmit.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/folders.h"
#include "gui/gui_app.h"
#include "app/resource_ids.h"
#include "platform/settings.h"

namespace {
wxString wx(const std::string& s) { return wxString::From8BitData(s.c_str()); }
std::string narrow(const wxString& s) { return std::string(s.To8BitData().data()); }
}  // namespace

CTransmitDialog::CTransmitDialog(wxWindow* parent, const wxString& name, const wxString& phone,
                                 const wxString& retries, const wxString& delay)
    : wxDialog(parent, wxID_ANY, "", wxDefaultPosition, wxSize(720, 520), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_timer(this) {
    SetName("dialog133");
    CVarnoquisteApp& app = wxGetApp();
    m_control.setDevice(vq::settings::modemDevice());
    CString sendDir = GetDefaultDir(&app, MENU_CONNECT_NOW);
    CString defaultFile = GetDefaultFilename(&app, MENU_CONNECT_NOW);
    CString recvDir = GetDefaultDir(&app, MENU_DOWNLOAD_FILES);
    m_model = std::make_unique<CTransmitConnection>(
        m_control, CString(narrow(name)), CString(narrow(phone)), CString(narrow(retries)), CString(narrow(delay)),
        sendDir, recvDir, defaultFile, [this](const std::string& folder, const std::string& offered) {
            return wxGetApp().ChooseFile("Varnoquiste", folder, offered, "Claim Files(*.clm) |*.clm|All File(*.*) |*.*||");
        });
    m_control.setEvents({[this] { m_model->OnTapiConnect(); refresh(); },
                         [this] { m_model->OnTapiPortClose(); refresh(); },
                         [this](int e) { m_model->OnProtocolFinish(e); refresh(); },
                         [this](const std::string& s) { m_control.TerminalWriteStringCRLF("[" + s + "]"); }});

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

    m_terminal = new wxTextCtrl(this, 1008, "", wxDefaultPosition, wxDefaultSize,
                                wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
    m_terminal->SetBackgroundColour(wxColour(0, 0, 128));
    m_terminal->SetForegroundColour(wxColour(192, 192, 192));
    m_terminal->SetFont(wxFont(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE)));
    top->Add(m_terminal, 1, wxLEFT | wxRIGHT | wxEXPAND, 8);
    m_input = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    m_input->SetHint("Type here and press Enter to send to the line");
    m_input->Bind(wxEVT_TEXT_ENTER, &CTransmitDialog::onSend, this);
    top->Add(m_input, 0, wxALL | wxEXPAND, 8);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_connect = new wxButton(this, 1011, "CONNECT");
    m_disconnect = new wxButton(this, 1010, "DISCONNECT");
    m_upload = new wxButton(this, 3, "UPLOAD");
    m_download = new wxButton(this, 4, "DOWNLOAD");
    for (wxButton* b : {m_connect, m_disconnect, m_upload, m_download}) row->Add(b, 0, wxALL, 4);
    top->Add(row, 0, wxALIGN_CENTER | wxBOTTOM, 8);
    SetSizer(top);

    // Edits take effect when they lose the focus.
    m_phone->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) { m_model->setPhone(CString(narrow(m_phone->GetValue()))); e.Skip(); });
    m_retries->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) { m_model->setRetries(CString(narrow(m_retries->GetValue()))); e.Skip(); });
    m_delay->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) { m_model->setDelay(CString(narrow(m_delay->GetValue()))); e.Skip(); });
    m_connect->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        m_model->setPhone(CString(narrow(m_phone->GetValue())));
        m_model->setRetries(CString(narrow(m_retries->GetValue())));
        m_model->setDelay(CString(narrow(m_delay->GetValue())));
        m_model->OnConnect();
        refresh();
    });
    m_disconnect->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_model->OnDisconnect(); refresh(); });
    m_upload->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_model->OnUpload(); refresh(); });
    m_download->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_model->OnDownload(); refresh(); });
    Bind(wxEVT_TIMER, &CTransmitDialog::onTimer, this);

    m_model->OnInitDialog();
    refresh();
    m_timer.Start(50);
    CentreOnParent();
}

CTransmitDialog::~CTransmitDialog() {
    m_timer.Stop();
    if (m_control.TapiState() == vq::CommControl::kConnected) m_control.TapiCancelCall();
}

void CTransmitDialog::refresh() {
    const auto& b = m_model->buttons();
    m_connect->Enable(b.connect);
    m_disconnect->Enable(b.disconnect);
    m_upload->Enable(b.upload && !m_control.transferring());
    m_download->Enable(b.download && !m_control.transferring());
    m_input->Enable(m_control.TerminalActive);
    const std::string& t = m_control.terminalText();
    if (t.size() < m_shown) {
        m_terminal->Clear();
        m_shown = 0;
    }
    if (t.size() > m_shown) {
        m_terminal->AppendText(wx(t.substr(m_shown)));
        m_shown = t.size();
    }
}

void CTransmitDialog::onTimer(wxTimerEvent&) {
    m_control.poll();
    refresh();
}

void CTransmitDialog::onSend(wxCommandEvent&) {
    std::string line = narrow(m_input->GetValue());
    m_input->Clear();
    if (!m_control.TerminalActive) return;
    m_control.PutString(line);
    m_control.TerminalWriteString(line);
    m_model->OnOK();  // the carriage return, sent and shown
    refresh();
}
