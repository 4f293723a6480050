// A simulated modem on a pseudo-terminal for the transmission tests: the
// test reads what the control sends and answers as a modem would, and runs
// the real lrzsz programs as the far side of transfers.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/commctl.h"

extern char** environ;

namespace vqtest {

inline bool have(const char* prog) {
    std::string cmd = std::string("command -v ") + prog + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

struct Line {
    int master = -1, slave = -1;
    std::string device;
    Line() {
        char name[128];
        termios t{};
        ::cfmakeraw(&t);
        EXPECT_EQ(::openpty(&master, &slave, name, &t, nullptr), 0);
        device = name;
    }
    ~Line() {
        if (master >= 0) ::close(master);
        if (slave >= 0) ::close(slave);
    }
    // Reads until text holds want or the time is up.
    std::string readUntil(const std::string& want, vq::CommControl& c, int ms = 3000) {
        std::string got;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        int fl = ::fcntl(master, F_GETFL);
        ::fcntl(master, F_SETFL, fl | O_NONBLOCK);
        while (got.find(want) == std::string::npos && std::chrono::steady_clock::now() < end) {
            char b[256];
            ssize_t n = ::read(master, b, sizeof b);
            if (n > 0) got.append(b, static_cast<std::size_t>(n));
            c.poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::fcntl(master, F_SETFL, fl);
        return got;
    }
    void say(const std::string& s) { EXPECT_EQ(::write(master, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
    // Runs a program with the line's far end as its standard input and output.
    pid_t run(const std::vector<std::string>& args, const std::string& cwd) {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, master, 0);
        posix_spawn_file_actions_adddup2(&fa, master, 1);
        posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid = -1;
        EXPECT_EQ(::posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        return pid;
    }
};


// Dials and answers CONNECT.
inline void connectLine(Line& line, vq::CommControl& c, const std::string& number = "5551234") {
    c.TapiNumber = number;
    c.TapiDial();
    line.readUntil("ATDT" + number + "\r", c);
    line.say("\r\nCONNECT 19200\r\n");
    for (int i = 0; i < 200 && c.TapiState() != vq::CommControl::kConnected; ++i) {
        c.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Waits for a far-end program; the last handshake may keep it a while, so
// it is stopped after two seconds.
inline void reap(pid_t peer) {
    int st = 0;
    for (int i = 0; i < 400 && ::waitpid(peer, &st, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (::waitpid(peer, &st, WNOHANG) == 0) {
        ::kill(peer, SIGTERM);
        ::waitpid(peer, &st, 0);
    }
}

}  // namespace vqtest
