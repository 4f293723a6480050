// The transmission dialog through its real controls under a virtual
// display: the device dialog, the phone number typed, CONNECT clicked
// against a simulated modem on a pseudo-terminal, keys typed into the
// terminal, UPLOAD clicked by each protocol with the real receiving program
// on the far side (the claim file gets its sent name, a second upload that
// day another), the same with nobody there (the claim file stays as it
// was), a receiver that dies with the modem saying NO CARRIER (the call
// ends at once), and Escape closing the dialog.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/config.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <fcntl.h>
#include <signal.h>

#include <filesystem>
#include <optional>

#include "config/cfgparam.h"
#include "gui/varnoquiste_app.h"
#include "gui/transmit_dialog.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "gui/modem_window_env.h"
#include "support/ptymodem.h"
#include "support/testenv.h"

wxIMPLEMENT_APP_NO_MAIN(CVarnoquisteApp);

namespace {

namespace fs = std::filesystem;
using vqtest::click;
using vqtest::pump;
using vqtest::pumpUntil;

// Replaces the text of an edit by typing.
void typeInto(wxWindow* w, const std::string& text) {
    click(w);
    wxUIActionSimulator sim;
    sim.Char('a', wxMOD_CONTROL);
    pump(30);
    sim.Text(text.c_str());
    pump(100);
}

// The dialogs as the user answers them: in the device dialog the line's
// device typed into the device box, then Enter; seen is set when it came.
std::function<int(wxDialog&)> answerDeviceDialog(const vqtest::Line& line, bool& seen) {
    return [&line, &seen](wxDialog& dlg) {
        if (auto* dev = dynamic_cast<CModemDeviceDialog*>(&dlg)) {
            seen = true;
            dev->CallAfter([&line, dev] {
                auto* box = dynamic_cast<wxComboBox*>(dev->FindWindow("device"));
                if (box) typeInto(box, line.device);
                wxUIActionSimulator().Char(WXK_RETURN);
            });
            return dev->ShowModal();
        }
        return dlg.ShowModal();
    };
}

template <class T>
T* child(wxWindow& parent, long id) {
    return dynamic_cast<T*>(parent.FindWindow(id));
}

struct Protocol {
    const char* param;  // UPLOADPROTOCOL
    const char* name;
};

}  // namespace

class TransmitWindow : public ::testing::TestWithParam<Protocol> {};

TEST_P(TransmitWindow, DialConnectUploadAndTheSentName) {
    const Protocol p = GetParam();
    const std::string proto = p.name;
    if (!vqtest::have("sz") || !vqtest::have("rz") || !vqtest::have("kermit")) GTEST_SKIP() << "transfer programs missing";
    vqtest::TempDir d;
    fs::create_directories(d.file("out"));
    fs::create_directories(d.file("download"));
    fs::create_directories(d.file("insurer"));
    vq::setTimeZone("UTC");
    vq::setClock([] { return std::time_t(1626350400); });  // 2021-07-15
    CConfigParam.load("c", "P", "I", {{"UPLOADPROTOCOL", p.param, "c"}});
    const std::string body = "ISA*00*          *00*          *ZZ*SUBMITTER~GS*HC~ST*837*0001~SE*2*0001~GE*1*1~IEA*1*000000123~";
    const std::string claim = d.write("out/000000123.clm", body);
    const std::string sentName = d.file("out/000000123.20210715.clm.sent");

    vqtest::Line line;
    vq::settings::setModemDevice("/dev/ttyS9");  // not this line: the device dialog picks it
    std::vector<std::string> messages;
    std::string offered = "(not asked)";
    bool deviceDialog = false;
    TransmitSetup setup;
    setup.sendDir = d.file("out");
    setup.receiveDir = d.file("download");
    setup.defaultFile = "000000123.clm";
    setup.chooseFile = [&](const std::string&, const std::string& o) {
        offered = o;
        return vq::joinPath(d.file("out"), o);  // the user takes the file offered
    };
    setup.runModal = answerDeviceDialog(line, deviceDialog);
    setup.message = [&](const std::string& m) { messages.push_back(m); };

    auto* dlg = new CTransmitDialog(nullptr, "DEMO", "", "3", "0", setup);
    dlg->control().setLockDir(d.file("nolock"));
    dlg->control().KermitTimeout = 1;
    dlg->control().KermitRetries = 3;
    dlg->control().TransferIdleTimeout = 5;
    dlg->Show();
    dlg->Raise();
    ASSERT_TRUE(pumpUntil([&] { return deviceDialog && dlg->control().device() == line.device; }, 5000))
        << dlg->control().device();
    EXPECT_EQ(vq::settings::modemDevice(), line.device);
    // The choice is kept in the user's profile for the next time.
    wxString kept;
    EXPECT_TRUE(wxConfigBase::Get()->Read("/Settings/ModemDevice", &kept));
    EXPECT_EQ(kept.ToStdString(), line.device);

    auto* connect = child<wxButton>(*dlg, 1011);
    auto* upload = child<wxButton>(*dlg, 3);
    auto* disconnect = child<wxButton>(*dlg, 1010);
    auto* phone = child<wxTextCtrl>(*dlg, 1002);
    auto* terminal = dlg->FindWindow(1008);
    ASSERT_TRUE(connect && upload && disconnect && phone && terminal);
    EXPECT_TRUE(connect->IsEnabled());
    EXPECT_FALSE(upload->IsEnabled());

    // A number with modem commands in it is refused; nothing reaches the line.
    typeInto(phone, "5551234;ATH1");
    click(connect);
    std::string sent;
    pumpUntil([&] { return !messages.empty(); }, 1000, &line, &sent);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("cannot be dialled"), std::string::npos);
    EXPECT_EQ(sent, "");

    // Dial: the modem is initialised, answers BUSY once, then CONNECT.
    typeInto(phone, "555-1234");
    click(connect);
    ASSERT_NO_FATAL_FAILURE(vqtest::answerDial(line, sent, "\r\nBUSY\r\n"));
    sent.clear();
    ASSERT_NO_FATAL_FAILURE(vqtest::answerDial(line, sent, "\r\nCONNECT 19200\r\n"));
    ASSERT_TRUE(pumpUntil([&] { return upload->IsEnabled(); }, 3000));
    EXPECT_FALSE(connect->IsEnabled());
    EXPECT_TRUE(disconnect->IsEnabled());

    // The insurer's system greets; keys typed into the terminal go to the line.
    line.say("WELCOME TO THE CLAIMS SYSTEM\r\nID? ");
    ASSERT_TRUE(pumpUntil([&] { return dlg->control().terminalText().find("WELCOME") != std::string::npos; }, 2000));
    if (const char* shot = std::getenv("VQ_SCREENSHOT")) {
        // A picture of the dialog, for a person to look at.
        pump(200);
        wxRect r = dlg->GetScreenRect();
        wxBitmap bmp(r.width, r.height);
        wxMemoryDC mem(bmp);
        wxScreenDC screen;
        mem.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
        mem.SelectObject(wxNullBitmap);
        bmp.SaveFile(shot, wxBITMAP_TYPE_PNG);
    }
    click(terminal);
    sent.clear();
    wxUIActionSimulator sim;
    sim.Text("ab");
    sim.Char(WXK_UP);
    sim.Char(WXK_RETURN);
    EXPECT_TRUE(pumpUntil([&] { return sent.find('\r') != std::string::npos; }, 2000, &line, &sent));
    EXPECT_EQ(sent, "ab\x1b[A\r");

    // UPLOAD with the real receiver on the far side: the claim file goes
    // across and gets its sent name.
    {
        // The user clicks UPLOAD, then the insurer's receiver starts: each
        // sender waits for it.
        click(upload);
        std::optional<vqtest::PtyPeer> peer;
        if (proto == "Kermit") peer.emplace(vqtest::kermitPeer(line, d.file("insurer")));
        else if (proto == "Xmodem") peer.emplace(vqtest::runOnSocket(line, {"rx", "-q", "000000123.clm"}, d.file("insurer")));
        else peer.emplace(vqtest::runOnSocket(line, {"rz", "-q"}, d.file("insurer")));
        EXPECT_EQ(offered, "000000123.clm");
        ASSERT_TRUE(pumpUntil([&] { return vqtest::exists(sentName); }, 15000)) << "status: [" << dlg->control().statusText() << "]";
        vqtest::reap(*peer);
    }
    EXPECT_FALSE(vqtest::exists(claim));
    EXPECT_EQ(vqtest::readFile(sentName), body);
    std::string got;
    for (auto& e : fs::directory_iterator(d.file("insurer"))) got = vqtest::readFile(e.path().string());
    EXPECT_EQ(got.substr(0, body.size()), body);
    EXPECT_TRUE(pumpUntil([&] { return upload->IsEnabled(); }, 2000));
    EXPECT_TRUE(dlg->control().TerminalActive);

    // The same transmission uploaded again that day: the day's sent name is
    // taken, so it gets the time to the second, and nothing earlier is lost.
    {
        const std::string again = "ISA*00*AGAIN~";
        d.write("out/000000123.clm", again);
        fs::create_directories(d.file("insurer2"));
        click(upload);
        std::optional<vqtest::PtyPeer> peer;
        if (proto == "Kermit") peer.emplace(vqtest::kermitPeer(line, d.file("insurer2")));
        else if (proto == "Xmodem") peer.emplace(vqtest::runOnSocket(line, {"rx", "-q", "000000123.clm"}, d.file("insurer2")));
        else peer.emplace(vqtest::runOnSocket(line, {"rz", "-q"}, d.file("insurer2")));
        const std::string secondName = d.file("out/000000123.20210715120000.clm.sent");
        ASSERT_TRUE(pumpUntil([&] { return vqtest::exists(secondName); }, 15000))
            << "status: [" << dlg->control().statusText() << "]";
        vqtest::reap(*peer);
        EXPECT_FALSE(vqtest::exists(claim));
        EXPECT_EQ(vqtest::readFile(secondName), again);
        EXPECT_EQ(vqtest::readFile(sentName), body);
        EXPECT_TRUE(messages.size() == 1u) << messages.back();
        EXPECT_TRUE(pumpUntil([&] { return upload->IsEnabled(); }, 2000));
    }

    // UPLOAD again with nobody on the far side: it fails, and the claim file
    // stays as it was for another try.
    d.write("out/000000123.clm", body);
    fs::remove(sentName);
    click(upload);
    ASSERT_TRUE(pumpUntil([&] { return dlg->control().transferring(); }, 2000));
    ASSERT_TRUE(pumpUntil([&] { return !dlg->control().transferring(); }, 15000));
    EXPECT_EQ(vqtest::readFile(claim), body);
    EXPECT_FALSE(vqtest::exists(sentName));
    EXPECT_TRUE(upload->IsEnabled());

    // Escape closes the dialog.
    click(terminal);
    sim.Char(WXK_ESCAPE);
    EXPECT_TRUE(pumpUntil([&] { return !dlg->IsShown(); }, 2000));
    dlg->Destroy();
    pump(50);
    vq::setClock(nullptr);
    vq::resetSettings();
}

// The far end's receiver dies mid-upload and its modem says NO CARRIER with
// the line left open: the window shows the call ended at once (CONNECT
// usable, UPLOAD not), the claim file keeps its name, and keys typed into
// the terminal no longer reach the modem.
TEST_P(TransmitWindow, NoCarrierMidUploadEndsTheCall) {
    const std::string proto = GetParam().name;
    if (!vqtest::have("sz") || !vqtest::have("rz") || !vqtest::have("kermit")) GTEST_SKIP() << "transfer programs missing";
    vqtest::TempDir d;
    fs::create_directories(d.file("out"));
    fs::create_directories(d.file("insurer"));
    CConfigParam.load("c", "P", "I", {{"UPLOADPROTOCOL", GetParam().param, "c"}});
    std::string body = "ISA*00*          *00*          *ZZ*SUBMITTER~";
    for (int i = 0; body.size() < 4000000; ++i) body += "CLM*" + std::to_string(i) + "*100~";
    const std::string claim = d.write("out/000000124.clm", body);

    vqtest::Line line;
    TransmitSetup setup;
    setup.sendDir = d.file("out");
    setup.receiveDir = d.file("out");
    setup.defaultFile = "000000124.clm";
    setup.chooseFile = [&](const std::string&, const std::string& o) { return vq::joinPath(d.file("out"), o); };
    bool deviceDialog = false;
    setup.runModal = answerDeviceDialog(line, deviceDialog);
    std::vector<std::string> messages;
    setup.message = [&](const std::string& m) { messages.push_back(m); };
    auto* dlg = new CTransmitDialog(nullptr, "DEMO", "5551234", "1", "0", setup);
    dlg->control().setLockDir(d.file("nolock"));
    dlg->control().KermitTimeout = 1;
    dlg->control().KermitRetries = 3;
    dlg->control().TransferIdleTimeout = 60;  // far longer than the test waits
    dlg->Show();
    dlg->Raise();
    ASSERT_TRUE(pumpUntil([&] { return deviceDialog && dlg->control().device() == line.device; }, 5000));
    auto* connect = child<wxButton>(*dlg, 1011);
    auto* upload = child<wxButton>(*dlg, 3);
    auto* disconnect = child<wxButton>(*dlg, 1010);
    auto* terminal = dlg->FindWindow(1008);
    ASSERT_TRUE(connect && upload && disconnect && terminal);

    std::string sent;
    click(connect);
    ASSERT_NO_FATAL_FAILURE(vqtest::answerDial(line, sent, "\r\nCONNECT 19200\r\n"));
    ASSERT_TRUE(pumpUntil([&] { return upload->IsEnabled(); }, 3000));

    click(upload);
    std::optional<vqtest::PtyPeer> peer;
    if (proto == "Kermit") peer.emplace(vqtest::kermitPeer(line, d.file("insurer")));
    else if (proto == "Xmodem") peer.emplace(vqtest::runOnSocket(line, {"rx", "-q", "000000124.clm"}, d.file("insurer")));
    else peer.emplace(vqtest::runOnSocket(line, {"rz", "-q"}, d.file("insurer")));
    ASSERT_TRUE(pumpUntil(
        [&] {
            for (auto& e : fs::directory_iterator(d.file("insurer")))
                if (e.is_regular_file() && e.file_size() > 0) return true;
            return false;
        },
        10000));
    ASSERT_TRUE(dlg->control().transferring());
    ::kill(peer->pid, SIGKILL);
    vqtest::reap(*peer);
    peer.reset();
    line.say("\r\nNO CARRIER\r\n");
    EXPECT_TRUE(pumpUntil([&] { return connect->IsEnabled(); }, 5000)) << dlg->control().statusText();
    EXPECT_FALSE(upload->IsEnabled());
    EXPECT_FALSE(disconnect->IsEnabled());
    EXPECT_FALSE(dlg->control().transferring());
    EXPECT_EQ(dlg->control().statusText(), "NO CARRIER");
    EXPECT_EQ(vqtest::readFile(claim), body);  // kept for another try
    EXPECT_TRUE(messages.empty());

    // Keys typed into the terminal go nowhere.
    int fl = ::fcntl(line.master, F_GETFL);
    ::fcntl(line.master, F_SETFL, fl | O_NONBLOCK);
    char b[65536];
    while (::read(line.master, b, sizeof b) > 0) {
    }
    click(terminal);
    wxUIActionSimulator().Text("ab");
    pump(300);
    EXPECT_LE(::read(line.master, b, sizeof b), 0);
    ::fcntl(line.master, F_SETFL, fl);

    dlg->Destroy();
    pump(50);
    vq::resetSettings();
}

INSTANTIATE_TEST_SUITE_P(Protocols, TransmitWindow,
                         ::testing::Values(Protocol{"XMODEM", "Xmodem"}, Protocol{"ZMODEM", "Zmodem"},
                                           Protocol{"", "Kermit"}),
                         [](const ::testing::TestParamInfo<Protocol>& i) { return std::string(i.param.name); });

int main(int argc, char** argv) {
    return vqtest::runUnderDisplay(argc, argv, "VarnoquisteTransmitTest", [] { wxInitAllImageHandlers(); });
}
