#include "gui/gui_transmit.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/config.h>
#include <wx/dcbuffer.h>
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
#include "platform/settings.h"

namespace {

// Carries text byte for byte between the 8-bit strings of the model and wx: byte 0xE9 becomes the
// character U+00E9 and returns as 0xE9.
wxString wx(const std::string& s) { return wxString::From8BitData(s.c_str()); }
std::string narrow(const wxString& s) { return std::string(s.To8BitData().data()); }

const wxColour kNavy(0, 0, 128), kSilver(192, 192, 192);
// refresh() relies on this order: its array of states uses the same indexes, and the first six are
// the lines whose state can be unknown.
const char* kLightNames[8] = {"CD", "DTR", "RTS", "CTS", "DSR", "RI", "TX", "RX"};

// The serial devices present, for the device dialog's list.
wxArrayString serialDevices() {
    wxArrayString found;
    // With an error code the iterator does not throw when the directory cannot be opened; the loop
    // simply has nothing to visit. That matters for /dev/serial/by-id, which is absent when no
    // such device is attached.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/dev", ec)) {
        std::string n = e.path().filename().string();
        // rfind with position 0 tests for a prefix: ttyUSB0 is taken, tty1 is not.
        for (const char* prefix : {"ttyS", "ttyUSB", "ttyACM", "rfcomm"})
            if (n.rfind(prefix, 0) == 0) found.Add(wx(e.path().string()));
    }
    std::error_code ec2;
    for (const auto& e : std::filesystem::directory_iterator("/dev/serial/by-id", ec2)) found.Add(wx(e.path().string()));
    found.Sort();
    return found;
}

}  // namespace

// --- device dialog -----------------------------------------------------------

CModemDeviceDialog::CModemDeviceDialog(wxWindow* parent, const std::string& device, const std::string& init)
    : wxDialog(parent, wxID_ANY, "Modem Device") {
    SetName("modemDevice");
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 6, 6);
    grid->Add(new wxStaticText(this, wxID_ANY, "Device :"), 0, wxALIGN_CENTER_VERTICAL);
    wxArrayString devices = serialDevices();
    // The device in use is offered even when it is not present now. Inserting after the list was
    // sorted keeps it at the top.
    if (devices.Index(wx(device)) == wxNOT_FOUND) devices.Insert(wx(device), 0);
    // The box is not read-only, so a device path missing from the list can be typed.
    m_device = new wxComboBox(this, wxID_ANY, wx(device), wxDefaultPosition, wxSize(280, -1), devices);
    m_device->SetName("device");
    grid->Add(m_device, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, "Init string :"), 0, wxALIGN_CENTER_VERTICAL);
    m_init = new wxTextCtrl(this, wxID_ANY, wx(init));
    m_init->SetName("init");
    grid->Add(m_init, 1, wxEXPAND);
    grid->AddGrowableCol(1);
    top->Add(grid, 1, wxALL | wxEXPAND, 10);
    top->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 10);
    SetSizerAndFit(top);
    m_device->SetFocus();
    CentreOnParent();
}

std::string CModemDeviceDialog::device() const { return narrow(m_device->GetValue()); }
std::string CModemDeviceDialog::init() const { return narrow(m_init->GetValue()); }

// --- terminal ----------------------------------------------------------------

CTerminalView::CTerminalView(wxWindow* parent, vq::CommControl& control, std::function<void()> onEnter)
    : wxWindow(parent, 1008, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxVSCROLL | wxBORDER_SUNKEN),
      m_control(control), m_onEnter(std::move(onEnter)) {
    SetName("terminal");
    // wxAutoBufferedPaintDC requires this style. It also leaves the background to onPaint, which
    // fills the whole area.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetFont(wxFont(wxFontInfo(11).Family(wxFONTFAMILY_TELETYPE)));
    // One cell size serves the whole screen because the font is fixed-width. It is measured after
    // SetFont, and the minimum size, the text rows and the cursor are computed from it.
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    m_cell = wxSize(dc.GetCharWidth(), dc.GetCharHeight());
    // The 4 extra pixels are the margin of 2 on either side, matching the offset of 2 used in
    // onPaint.
    SetMinClientSize(wxSize(m_cell.x * vq::TerminalScreen::kCols + 4, m_cell.y * vq::TerminalScreen::kRows + 4));
    Bind(wxEVT_PAINT, &CTerminalView::onPaint, this);
    // wxWANTS_CHARS in the window style brings Tab, Enter and the arrows here instead of letting
    // the dialog use them for navigation.
    Bind(wxEVT_KEY_DOWN, &CTerminalView::onKeyDown, this);
    Bind(wxEVT_CHAR, &CTerminalView::onChar, this);
    Bind(wxEVT_MOUSEWHEEL, &CTerminalView::onWheel, this);
    for (auto t : {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP, wxEVT_SCROLLWIN_LINEDOWN,
                   wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_THUMBTRACK,
                   wxEVT_SCROLLWIN_THUMBRELEASE})
        Bind(t, &CTerminalView::onScroll, this);
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
        SetFocus();
        e.Skip();
    });
    updateScrollbar();
}

// Called on every timer tick, so it repaints only when the screen's generation differs from the
// one last seen. Scrolling leaves the generation alone and asks for its own repaint.
void CTerminalView::refresh() {
    if (m_control.screen().generation() == m_seen) return;
    m_seen = m_control.screen().generation();
    updateScrollbar();
    Refresh(false);
}

void CTerminalView::updateScrollbar() {
    const auto& s = m_control.screen();
    int total = s.lineCount(), rows = vq::TerminalScreen::kRows;
    // A negative m_top means the view follows the live screen; otherwise it is the first line
    // shown, counted from the oldest. With 100 lines and 24 rows, following puts the bar at 76.
    int top = m_top < 0 ? total - rows : m_top;
    SetScrollbar(wxVERTICAL, top, rows, total);
}

void CTerminalView::onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(kNavy));
    dc.Clear();
    const auto& s = m_control.screen();
    int rows = vq::TerminalScreen::kRows;
    int top = m_top < 0 ? s.lineCount() - rows : m_top;
    // Cell by cell with its attributes: reverse swaps the colours, bold and
    // underline choose the font; the line-drawing set comes as box
    // characters, which the fixed-pitch font draws.
    const wxFont plain = GetFont(), bold = plain.Bold(), underlined = plain.Underlined(),
                 boldUnderlined = plain.Bold().Underlined();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    for (int r = 0; r < rows; ++r) {
        const std::vector<vq::TerminalScreen::Cell> cells = s.cells(top + r);
        const int y = 2 + r * m_cell.y;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const vq::TerminalScreen::Cell& cell = cells[c];
            const int x = 2 + static_cast<int>(c) * m_cell.x;
            if (cell.reverse) {
                dc.SetBrush(wxBrush(kSilver));
                dc.DrawRectangle(x, y, m_cell.x, m_cell.y);
            }
            const bool blank = cell.ch == 0 || cell.ch == U' ';
            if (blank && !cell.underline) continue;
            dc.SetFont(cell.bold ? (cell.underline ? boldUnderlined : bold) : (cell.underline ? underlined : plain));
            dc.SetTextForeground(cell.reverse ? kNavy : kSilver);
            dc.DrawText(blank ? wxString(" ") : wxString(wxUniChar(static_cast<unsigned>(cell.ch))), x, y);
        }
    }
    // The cursor, where the screen is shown and the terminal takes keys.
    if (m_top < 0 && m_control.TerminalActive) {
        dc.SetBrush(wxBrush(kSilver));
        dc.SetPen(*wxTRANSPARENT_PEN);
        int cy = 2 + s.cursorRow() * m_cell.y + m_cell.y - 2;
        dc.DrawRectangle(2 + s.cursorCol() * m_cell.x, cy, m_cell.x, 2);
    }
}

// Handles the keys that produce no text. A handled key is not skipped, so no character event
// follows and it is not sent twice; other keys are skipped and arrive in onChar.
void CTerminalView::onKeyDown(wxKeyEvent& e) {
    using K = vq::TerminalScreen::Key;
    int code = e.GetKeyCode();
    // Escape closes the dialog; keys reach the line only while the terminal is active.
    if (code == WXK_ESCAPE || !m_control.TerminalActive) {
        e.Skip();
        return;
    }
    auto& s = m_control.screen();
    switch (code) {
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
            // Enter is not typed into the screen here; the callback given by the dialog decides
            // what it does.
            if (m_onEnter) m_onEnter();
            break;
        case WXK_UP: s.typeKey(K::Up); break;
        case WXK_DOWN: s.typeKey(K::Down); break;
        case WXK_LEFT: s.typeKey(K::Left); break;
        case WXK_RIGHT: s.typeKey(K::Right); break;
        case WXK_HOME: s.typeKey(K::Home); break;
        case WXK_END: s.typeKey(K::End); break;
        case WXK_PAGEUP: s.typeKey(K::PageUp); break;
        case WXK_PAGEDOWN: s.typeKey(K::PageDown); break;
        case WXK_INSERT: s.typeKey(K::Insert); break;
        case WXK_DELETE: s.typeKey(K::Delete); break;
        case WXK_BACK: s.typeKey(K::Backspace); break;
        case WXK_TAB: s.typeKey(K::Tab); break;
        case WXK_F1: s.typeKey(K::F1); break;
        case WXK_F2: s.typeKey(K::F2); break;
        case WXK_F3: s.typeKey(K::F3); break;
        case WXK_F4: s.typeKey(K::F4); break;
        default: e.Skip(); return;  // text comes as a character event
    }
    // A handled key returns the view from older lines to the live screen.
    m_top = -1;
}

void CTerminalView::onChar(wxKeyEvent& e) {
    if (!m_control.TerminalActive) return;
    wxChar c = e.GetUnicodeKey();
    // A key without a Unicode value falls back to its key code. The special codes of wx lie above
    // 255 and are turned away by the next test.
    if (c == WXK_NONE) c = static_cast<wxChar>(e.GetKeyCode());
    // The screen is given single-byte codes only: A (65) passes, the euro sign (8364) is skipped.
    // Escape and Return belong to the key-down handler and the dialog.
    if (c == WXK_ESCAPE || c == WXK_RETURN || c <= 0 || c > 255) {
        e.Skip();
        return;
    }
    m_control.screen().typeChar(static_cast<unsigned>(c));
    m_top = -1;
}

void CTerminalView::onWheel(wxMouseEvent& e) {
    const auto& s = m_control.screen();
    int bottom = s.lineCount() - vq::TerminalScreen::kRows;
    int top = m_top < 0 ? bottom : m_top;
    // One notch moves three lines: a rotation of 120 with a delta of 120 goes up 3, and -240 goes
    // down 6. The max guards against division by zero. clamp needs bottom to be at least 0, so the
    // buffer must hold no fewer lines than kRows.
    top = std::clamp(top - e.GetWheelRotation() / std::max(1, e.GetWheelDelta()) * 3, 0, bottom);
    // Reaching the bottom resumes following, so new output keeps the view moving; any higher
    // position stays fixed.
    m_top = top >= bottom ? -1 : top;
    updateScrollbar();
    Refresh(false);
}

// Works out the new top line from the kind of scroll event, starting at the line now shown.
// Dragging and releasing the thumb give the position directly.
void CTerminalView::onScroll(wxScrollWinEvent& e) {
    const auto& s = m_control.screen();
    int bottom = s.lineCount() - vq::TerminalScreen::kRows;
    int top = m_top < 0 ? bottom : m_top;
    wxEventType t = e.GetEventType();
    if (t == wxEVT_SCROLLWIN_TOP) top = 0;
    else if (t == wxEVT_SCROLLWIN_BOTTOM) top = bottom;
    else if (t == wxEVT_SCROLLWIN_LINEUP) --top;
    else if (t == wxEVT_SCROLLWIN_LINEDOWN) ++top;
    else if (t == wxEVT_SCROLLWIN_PAGEUP) top -= vq::TerminalScreen::kRows;
    else if (t == wxEVT_SCROLLWIN_PAGEDOWN) top += vq::TerminalScreen::kRows;
    else top = e.GetPosition();
    // Clamping comes before m_top is set: a line up from 0 gives -1, which m_top would otherwise
    // take as the sign to follow the live screen.
    top = std::clamp(top, 0, bottom);
    m_top = top >= bottom ? -1 : top;
    updateScrollbar();
    Refresh(false);
}

// --- transmission dialog -----------------------------------------------------

namespace {
// Supplies the folders, default file and dialogs of the running program. Folders and file name are
// read once, when the dialog is created, while the callbacks look up the application at each call.
TransmitSetup programSetup() {
    CVarnoquisteApp& app = wxGetApp();
    TransmitSetup s;
    s.sendDir = GetDefaultDir(&app, MENU_CONNECT_NOW).str();
    s.defaultFile = GetDefaultFilename(&app, MENU_CONNECT_NOW).str();
    s.receiveDir = GetDefaultDir(&app, MENU_DOWNLOAD_FILES).str();
    s.chooseFile = [](const std::string& folder, const std::string& offered) {
        // The filter lists pairs of description and pattern separated by bars, closed by a double
        // bar.
        return wxGetApp().ChooseFile("Varnoquiste", folder, offered, "Claim Files(*.clm) |*.clm|All File(*.*) |*.*||");
    };
    s.runModal = [](wxDialog& d) { return wxGetApp().RunModal(d); };
    s.message = [](const std::string& text) { wxGetApp().ShowMessageBox(text, "Varnoquiste", vq::MB_TYPE_OK); };
    return s;
}
}  // namespace

// Used by the program itself. The constructor below takes the same surroundings as an argument, so
// the dialog can run with other folders and callbacks.
CTransmitDialog::CTransmitDialog(wxWindow* parent, const wxString& name, const wxString& phone,
                                 const wxString& retries, const wxString& delay)
    : CTransmitDialog(parent, name, phone, retries, delay, programSetup()) {}

// Sets up in a fixed order: device, model, events, controls, the model's start, and the timer
// last. Polling thus begins only when the objects used by the event handlers exist.
CTransmitDialog::CTransmitDialog(wxWindow* parent, const wxString& name, const wxString& phone,
                                 const wxString& retries, const wxString& delay, TransmitSetup setup)
    : wxDialog(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_setup(std::move(setup)), m_timer(this) {
    SetName("dialog133");
    // Runs before the controls are built, which is why applyDevice tests m_deviceText; build()
    // then creates that label from the device set here.
    applyDevice();
    m_model = std::make_unique<CTransmitConnection>(
        m_control, CString(narrow(name)), CString(narrow(phone)), CString(narrow(retries)), CString(narrow(delay)),
        CString(m_setup.sendDir), CString(m_setup.receiveDir), CString(m_setup.defaultFile),
        [this](const std::string& folder, const std::string& offered) {
            // Without a chooser the answer is an empty name.
            return m_setup.chooseFile ? m_setup.chooseFile(folder, offered) : std::string();
        });
    m_model->setNotify([this](const std::string& text) {
        if (m_setup.message) m_setup.message(text);
    });
    // In order: connected, port closed, protocol finished with its result, and status text. The
    // first three let the model react before refresh() reads its button states. The status handler
    // tests its label because text may arrive before build() has made it.
    m_control.setEvents({[this] { m_model->OnTapiConnect(); refresh(); m_terminal->SetFocus(); },
                         [this] { m_model->OnTapiPortClose(); refresh(); },
                         [this](int e) { m_model->OnProtocolFinish(e); refresh(); },
                         [this](const std::string& s) {
                             if (m_status) m_status->SetLabel(wx(s));
                         }});
    build(name, phone, retries, delay);
    // Comes after build() and before refresh(), so the first display reflects the state the model
    // has set up. refresh() uses the buttons, lights and terminal without testing them.
    m_model->OnInitDialog();
    refresh();
    // Polls every 50 ms, about 20 times a second; this paces both the line and the display.
    m_timer.Start(50);
    // The device is confirmed or chosen each time the dialog opens.
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& e) {
        e.Skip();
        // The flag limits the question to once per dialog object, even if the init event comes
        // again. CallAfter lets that event finish before the nested dialog opens.
        if (!m_deviceAsked) {
            m_deviceAsked = true;
            CallAfter([this] { chooseDevice(); });
        }
    });
    CentreOnParent();
}

// Creates the controls and connects them to the model and the control. The handlers may use
// m_model freely, since it was created before and they run only on later events.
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
    // SetMaxLength limits typing but does not shorten text already present, so the initial value
    // is cut as well: 100 becomes 10.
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

    // The Enter callback does not call refresh(); the next timer tick shows its effect.
    m_terminal = new CTerminalView(this, m_control, [this] { m_model->OnOK(); });
    top->Add(m_terminal, 1, wxLEFT | wxRIGHT | wxEXPAND, 8);

    // The status bar: the modem lights captioned "Modem Status", the device
    // and the status of dialling and transfers.
    auto* bar = new wxBoxSizer(wxHORIZONTAL);
    bar->Add(new wxStaticText(this, wxID_ANY, "Modem Status"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    for (int i = 0; i < 8; ++i) {
        // The fixed width without autoresize keeps the lights in line. They are kept in m_lights
        // by index for refresh().
        auto* light = new wxStaticText(this, wxID_ANY, kLightNames[i], wxDefaultPosition, wxSize(36, -1),
                                       wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE | wxBORDER_SIMPLE);
        light->SetName(std::string("light") + kLightNames[i]);
        m_lights[i] = light;
        bar->Add(light, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 2);
    }
    m_deviceText = new wxStaticText(this, wxID_ANY, wx(m_control.device()));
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
    m_phone->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) { m_model->setPhone(CString(narrow(m_phone->GetValue()))); e.Skip(); });
    m_retries->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) { m_model->setRetries(CString(narrow(m_retries->GetValue()))); e.Skip(); });
    m_delay->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) { m_model->setDelay(CString(narrow(m_delay->GetValue()))); e.Skip(); });
    m_connect->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // The fields are passed on again here, so that the call uses what is on the screen even if
        // an edited field has not lost the focus yet.
        m_model->setPhone(CString(narrow(m_phone->GetValue())));
        m_model->setRetries(CString(narrow(m_retries->GetValue())));
        m_model->setDelay(CString(narrow(m_delay->GetValue())));
        m_model->OnConnect();
        refresh();
    });
    m_disconnect->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_model->OnDisconnect(); refresh(); });
    m_upload->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_model->OnUpload(); refresh(); });
    m_download->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_model->OnDownload(); refresh(); });
    // Abort goes straight to the line control and not through the model, unlike the other buttons.
    m_abort->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_control.Abort(); refresh(); });
    // Enter (the default button) goes to OnOK, and the dialog stays open.
    exitButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_model->OnOK(); refresh(); });
    Bind(wxEVT_TIMER, &CTransmitDialog::onTimer, this);
    // Escape closes the dialog, wherever the focus is.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        // The hook sees a key before the focused child does, so Escape is caught here even while
        // the terminal has the focus.
        if (e.GetKeyCode() != WXK_ESCAPE) {
            e.Skip();
            return;
        }
        // Outside a modal loop the window is only hidden and the object lives on, with its timer
        // running. Neither branch hangs up; that happens in the destructor.
        if (IsModal()) EndModal(wxID_CANCEL);
        else Hide();
    });
}

// Stops the timer and removes the event handlers first, so that the abort and hang-up below cannot
// call back into a dialog being torn down. A running transfer is aborted before its line is
// dropped, and a call still being dialled is cancelled too.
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
    // Get(false) does not create a configuration object, so there may be none. The fallback serves
    // then, or when the key is missing; a stored empty text counts as a choice and is returned.
    wxConfigBase* cfg = wxConfigBase::Get(false);
    wxString v;
    return cfg && cfg->Read(key, &v) ? narrow(v) : fallback;
}
}  // namespace

// Sets the control from the stored choice, with the profile taking precedence over the settings,
// and updates the label once it exists.
void CTransmitDialog::applyDevice() {
    m_control.setDevice(profileOr(kProfileDevice, vq::settings::modemDevice()));
    m_control.InitString = profileOr(kProfileInit, vq::settings::modemInit());
    if (m_deviceText) m_deviceText->SetLabel(wx(m_control.device()));
}

// Lets the user confirm or change device and init string. A connected or dialling line leaves the
// settings untouched.
void CTransmitDialog::chooseDevice() {
    // TapiShowConfigDialog: only while the line is not in use.
    if (m_control.TapiState() == vq::CommControl::kConnected || m_control.dialing()) return;
    CModemDeviceDialog dlg(this, m_control.device(), m_control.InitString);
    int rc = m_setup.runModal ? m_setup.runModal(dlg) : dlg.ShowModal();
    // An empty device name is treated like Cancel and stores nothing, whereas an empty init string
    // is accepted.
    if (rc == wxID_OK && !dlg.device().empty()) {
        // Stored in both places: applyDevice reads the profile first, and without a configuration
        // object the settings supply the values.
        vq::settings::setModemDevice(dlg.device());
        vq::settings::setModemInit(dlg.init());
        if (wxConfigBase* cfg = wxConfigBase::Get(false)) {
            cfg->Write(kProfileDevice, wx(dlg.device()));
            cfg->Write(kProfileInit, wx(dlg.init()));
            cfg->Flush();
        }
    }
    // Runs after Cancel as well, which sets the control to the stored values again.
    applyDevice();
}

// Combines the model's button states with the state of the line. While dialling, CONNECT is off
// and DISCONNECT is on, so a call can be cancelled before it is made. During a transfer UPLOAD and
// DOWNLOAD are off and ABORT is on.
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
        // Grey marks an unknown state, but only for the first six lights. With known false, CD is
        // grey even if its flag is set, while TX still turns green or dark by its own flag.
        wxColour c = !l.known && i < 6 ? wxColour(128, 128, 128) : on[i] ? wxColour(0, 200, 0) : wxColour(60, 60, 60);
        // Comparing first avoids repainting eight unchanged lights at each timer tick.
        if (m_lights[i]->GetBackgroundColour() != c) {
            m_lights[i]->SetBackgroundColour(c);
            m_lights[i]->SetForegroundColour(*wxWHITE);
            m_lights[i]->Refresh();
        }
    }
}

void CTransmitDialog::onTimer(wxTimerEvent&) {
    // Polling precedes the refresh, so the same tick shows what the poll has changed.
    m_control.poll();
    refresh();
}
