// The terminal of the transmission dialog as it is drawn: the far end of a
// simulated modem line sends reverse, bold and underlined text and VT100
// line drawing, and the pixels the X server shows in those character
// places are read back.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/config.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <chrono>
#include <functional>
#include <numeric>

#include "gui/varnoquiste_app.h"
#include "gui/transmit_dialog.h"
#include "platform/settings.h"
#include "gui/modem_window_env.h"
#include "support/ptymodem.h"
#include "support/testenv.h"

// Last: the X headers define short macro names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

wxIMPLEMENT_APP_NO_MAIN(CVarnoquisteApp);

namespace {

using vqtest::click;
using vqtest::pumpUntil;

// The pixels of a screen rectangle as the X server shows them: for each,
// its red (the terminal draws silver on navy, so a lit pixel has red in it).
struct Picture {
    int width = 0, height = 0;
    std::vector<int> red;
    bool at(int x, int y) const { return red[static_cast<std::size_t>(y * width + x)] > 96; }
    int count() const { return static_cast<int>(std::count_if(red.begin(), red.end(), [](int v) { return v > 96; })); }
    // How much light the place gives: bold letters give more.
    long ink() const { return std::accumulate(red.begin(), red.end(), 0L); }
    // A row lit across the whole width.
    bool hasFullRow() const {
        for (int y = 0; y < height; ++y) {
            int n = 0;
            for (int x = 0; x < width; ++x) n += at(x, y);
            if (n == width) return true;
        }
        return false;
    }
};

Picture grab(const wxRect& r) {
    Picture p;
    p.width = r.width;
    p.height = r.height;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return p;
    XImage* img = XGetImage(d, DefaultRootWindow(d), r.x, r.y, static_cast<unsigned>(r.width),
                            static_cast<unsigned>(r.height), AllPlanes, ZPixmap);
    if (img) {
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x) p.red.push_back(static_cast<int>((XGetPixel(img, x, y) >> 16) & 0xff));
        XDestroyImage(img);
    }
    XCloseDisplay(d);
    return p;
}

}  // namespace

TEST(TerminalView, DrawsAttributesAndLineDrawingAsSent) {
    vqtest::TempDir d;
    vqtest::Line line;
    vq::settings::setModemDevice(line.device);
    TransmitSetup setup;
    setup.sendDir = d.path();
    setup.receiveDir = d.path();
    setup.runModal = [](wxDialog& dlg) {
        // The device dialog: the line's device, as stored, confirmed.
        if (dynamic_cast<CModemDeviceDialog*>(&dlg)) return static_cast<int>(wxID_OK);
        return dlg.ShowModal();
    };
    auto* dlg = new CTransmitDialog(nullptr, "DEMO", "5551234", "1", "0", setup);
    dlg->control().setLockDir(d.file("nolock"));
    dlg->Show();
    dlg->Raise();
    auto* connect = dynamic_cast<wxButton*>(dlg->FindWindow(1011));
    auto* terminal = dynamic_cast<CTerminalView*>(dlg->FindWindow(1008));
    ASSERT_TRUE(connect && terminal);
    ASSERT_TRUE(pumpUntil([&] { return dlg->control().device() == line.device; }, 3000)) << dlg->control().device();

    // Dialled and connected through the simulated modem.
    std::string sent;
    click(connect);
    ASSERT_NO_FATAL_FAILURE(vqtest::answerDial(line, sent, "\r\nCONNECT 19200\r\n"));
    auto* upload = dynamic_cast<wxButton*>(dlg->FindWindow(3));
    ASSERT_TRUE(pumpUntil([&] { return upload && upload->IsEnabled(); }, 3000));

    // The far end's screen: reverse, bold and underlined words beside the
    // same letters plain, then a box top in the line-drawing set.
    line.say("\x1b[2J\x1b[H\x1b[7mRRR\x1b[0m RRR \x1b[1mBBB\x1b[0m BBB \x1b[4mUUU\x1b[0m UUU\r\n\x1b(0lqqqk\x1b(B END");
    ASSERT_TRUE(pumpUntil([&] { return dlg->control().terminalText().find("END") != std::string::npos; }, 3000))
        << dlg->control().terminalText();
    pumpUntil([] { return false; }, 300);
    terminal->Update();
    pumpUntil([] { return false; }, 200);

    const wxSize cell = terminal->cellSize();
    const wxPoint origin = terminal->ClientToScreen(CTerminalView::origin());
    auto place = [&](int row, int col) {
        return grab(wxRect(origin.x + col * cell.x, origin.y + row * cell.y, cell.x, cell.y));
    };
    const int area = cell.x * cell.y;
    // Reverse: the place is lit but for the letter; plain, the background is navy.
    for (int col : {0, 1, 2}) {
        EXPECT_GT(place(0, col).count(), area / 2) << "reverse at " << col;
        EXPECT_LT(place(0, col + 4).count(), area / 2) << "plain at " << col + 4;
    }
    // Bold: more of each letter lit than of the plain one.
    for (int col : {8, 9, 10}) EXPECT_GT(place(0, col).ink(), place(0, col + 4).ink() * 6 / 5) << "bold at " << col;
    // Underline: a row lit across the place, which the plain letter has not.
    for (int col : {16, 17, 18}) {
        EXPECT_TRUE(place(0, col).hasFullRow()) << "underline at " << col;
        EXPECT_FALSE(place(0, col + 4).hasFullRow()) << "plain at " << col + 4;
    }
    // Line drawing: "q" a line across its place, "l" and "k" corners that
    // reach the bottom edge in the middle; " END" after them as text.
    for (int col : {1, 2, 3}) EXPECT_TRUE(place(1, col).hasFullRow()) << "horizontal line at " << col;
    for (int col : {0, 4}) {
        Picture corner = place(1, col);
        bool reaches = false;
        for (int x = cell.x / 2 - 1; x <= cell.x / 2 + 1; ++x) reaches = reaches || corner.at(x, cell.y - 1);
        EXPECT_TRUE(reaches) << "corner at " << col;
    }
    EXPECT_EQ(dlg->control().screen().line(1).substr(5), " END");

    dlg->control().TapiCancelCall();
    dlg->Destroy();
    pumpUntil([] { return false; }, 50);
    vq::resetSettings();
}

int main(int argc, char** argv) { return vqtest::runUnderDisplay(argc, argv, "VarnoquisteTerminalTest"); }
