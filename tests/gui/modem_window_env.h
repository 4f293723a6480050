// What the tests of the transmission dialog on a simulated modem line share:
// handling events while the far end's bytes are collected, mouse clicks,
// the modem's answers to a dial, and a main that runs under the display.
#pragma once

#include <gtest/gtest.h>

#include <wx/config.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "gui/varnoquiste_app.h"
#include "support/ptymodem.h"
#include "support/testenv.h"

namespace vqtest {

// Handles events until done() or the time is up; what the control sends to
// the line is collected from the far end meanwhile.
inline bool pumpUntil(const std::function<bool()>& done, int ms, Line* line = nullptr, std::string* sent = nullptr) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < end) {
        wxYield();
        if (line && sent && line->master >= 0) {
            int fl = ::fcntl(line->master, F_GETFL);
            ::fcntl(line->master, F_SETFL, fl | O_NONBLOCK);
            char b[512];
            ssize_t n = ::read(line->master, b, sizeof b);
            if (n > 0) sent->append(b, static_cast<std::size_t>(n));
            ::fcntl(line->master, F_SETFL, fl);
        }
        wxMilliSleep(5);
    }
    return done();
}

inline void pump(int ms) {
    pumpUntil([] { return false; }, ms);
}

// Clicks a control with the mouse, as the user does.
inline void click(wxWindow* w) {
    wxUIActionSimulator sim;
    sim.MouseMove(w->GetScreenRect().GetPosition() + w->GetSize() / 2);
    pump(50);
    sim.MouseClick();
    pump(100);
}

// The modem's side of a dial to 5551234: OK to the reset, then answer to
// the dial command.
inline void answerDial(Line& line, std::string& sent, const char* answer) {
    ASSERT_TRUE(pumpUntil([&] { return sent.find("ATZ\r") != std::string::npos; }, 3000, &line, &sent)) << sent;
    line.say("\r\nOK\r\n");
    ASSERT_TRUE(pumpUntil([&] { return sent.find("ATDT5551234\r") != std::string::npos; }, 3000, &line, &sent)) << sent;
    line.say(answer);
}

// Runs the tests under the display, in a home of their own, with the
// settings under configName; before runs once the toolkit has started.
inline int runUnderDisplay(int argc, char** argv, const char* configName, const std::function<void()>& before = {}) {
    ::testing::InitGoogleTest(&argc, argv);
    TempDir home;
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", home.file("config").c_str(), 1);
    wxApp::SetInstance(new CVarnoquisteApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    if (before) before();
    wxConfigBase::Set(new wxConfig(configName));
    int rc = RUN_ALL_TESTS();
    delete wxConfigBase::Set(nullptr);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}

}  // namespace vqtest
