// A simulated modem on a pseudo-terminal for the transmission tests: the
// test reads what the control sends and answers as a modem would, and runs
// the real lrzsz programs as the far side of transfers.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/commctl.h"
#include "platform/commctl_relay.h"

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
        // Programs the control starts must not hold the far end open.
        ::fcntl(master, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave, F_SETFD, FD_CLOEXEC);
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


// A program on the far end that needs a terminal of its own (C-Kermit):
// it runs on a new pseudo-terminal, relayed to the line's far end.
struct PtyPeer {
    pid_t pid = -1;
    int master = -1, slave = -1;  // the slave stays open: nothing written is lost at exit
    std::unique_ptr<vq::ByteRelay> relay;
    PtyPeer() = default;
    PtyPeer(PtyPeer&& o) noexcept : pid(o.pid), master(o.master), slave(o.slave), relay(std::move(o.relay)) {
        o.master = o.slave = -1;
    }
    PtyPeer& operator=(PtyPeer&&) = delete;
    ~PtyPeer() {
        relay.reset();
        if (master >= 0) ::close(master);
        if (slave >= 0) ::close(slave);
    }
};

// Starts args in cwd with the descriptors fa sets up (standard error goes
// to /dev/null), then frees fa.
inline void spawnPeer(posix_spawn_file_actions_t& fa, const std::vector<std::string>& args, const std::string& cwd,
                      pid_t& pid) {
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    EXPECT_EQ(::posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
}

// The terminal is descriptor 3 (onFd3) or standard input and output (lrzsz).
inline PtyPeer runOnTerminal(Line& line, const std::vector<std::string>& args, const std::string& cwd,
                             bool onFd3 = true) {
    PtyPeer p;
    int& slave = p.slave;
    termios t{};
    ::cfmakeraw(&t);
    ::cfsetispeed(&t, B19200);
    ::cfsetospeed(&t, B19200);
    EXPECT_EQ(::openpty(&p.master, &slave, nullptr, &t, nullptr), 0);
    ::fcntl(p.master, F_SETFD, FD_CLOEXEC);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (onFd3) {
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&fa, slave, 3);
    } else {
        posix_spawn_file_actions_adddup2(&fa, slave, 0);
        posix_spawn_file_actions_adddup2(&fa, slave, 1);
    }
    spawnPeer(fa, args, cwd, p.pid);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    p.relay = std::make_unique<vq::ByteRelay>(line.master, p.master);
    return p;
}

// lrzsz on the far end, its standard input and output a socket relayed to
// the line: on a terminal of its own, the flush lrzsz does as it exits would
// throw away its own last bytes (ZMODEM's "OO"), which a modem line carries.
inline PtyPeer runOnSocket(Line& line, const std::vector<std::string>& args, const std::string& cwd) {
    PtyPeer p;
    int sv[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    p.master = sv[0];
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, sv[1], 0);
    posix_spawn_file_actions_adddup2(&fa, sv[1], 1);
    spawnPeer(fa, args, cwd, p.pid);
    ::close(sv[1]);
    p.relay = std::make_unique<vq::ByteRelay>(line.master, p.master);
    return p;
}

// C-Kermit on the far end: receives into cwd, or sends the file named.
inline PtyPeer kermitPeer(Line& line, const std::string& cwd, const std::string& send = "") {
    std::string cmds = "set line 3,set carrier-watch off,set flow none,set parity none,set file type binary,";
    cmds += send.empty() ? "set receive pathnames off,receive" : "set send pathnames relative,send " + send;
    cmds += ",exit \\v(status)";
    return runOnTerminal(line, {"kermit", "-Y", "-B", "-H", "-C", cmds}, cwd);
}

// Answers the modem's init string with OK.
inline void answerInit(Line& line, vq::CommControl& c) {
    if (c.InitString.empty()) return;
    line.readUntil(c.InitString + "\r", c);
    line.say("\r\nOK\r\n");
}

// Dials and answers CONNECT.
inline void connectLine(Line& line, vq::CommControl& c, const std::string& number = "5551234") {
    c.TapiNumber = number;
    c.TapiDial();
    answerInit(line, c);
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

namespace vqtest {
// Waits for a far-end program on its own terminal, then ends its relay.
inline int reap(PtyPeer& peer) {
    int st = 0;
    for (int i = 0; i < 400 && ::waitpid(peer.pid, &st, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (::waitpid(peer.pid, &st, WNOHANG) == 0) {
        ::kill(peer.pid, SIGTERM);
        ::waitpid(peer.pid, &st, 0);
    }
    if (peer.relay) peer.relay->drain(std::chrono::milliseconds(150), std::chrono::milliseconds(2000));
    peer.relay.reset();
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}
}  // namespace vqtest
