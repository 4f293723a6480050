#include "platform/commctl.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace vq {

namespace {

speed_t speedOf(int baud) {
    switch (baud) {
        case 1200: return B1200;
        case 2400: return B2400;
        case 4800: return B4800;
        case 9600: return B9600;
        case 38400: return B38400;
        case 57600: return B57600;
        case 115200: return B115200;
        default: return B19200;
    }
}

// The first line of the modem's replies that decides the dial, if any.
enum class Reply { None, Connect, Failed };
Reply judge(const std::string& text, std::string& why) {
    static const char* failures[] = {"NO CARRIER", "BUSY", "NO DIALTONE", "NO DIAL TONE", "NO ANSWER", "ERROR"};
    if (text.find("CONNECT") != std::string::npos) return Reply::Connect;
    for (const char* f : failures)
        if (text.find(f) != std::string::npos) {
            why = f;
            return Reply::Failed;
        }
    return Reply::None;
}

}  // namespace

CommControl::~CommControl() {
    if (child_ > 0) {
        ::kill(child_, SIGTERM);
        ::waitpid(child_, nullptr, 0);
    }
    closePort();
}

std::string CommControl::senderProgram(int protocol) {
    switch (protocol) {
        case kProtocolXmodem: return "sx";
        case kProtocolZmodem: return "sz";
        case kProtocolNone: return "";
        default: return "kermit";
    }
}

std::string CommControl::receiverProgram(int protocol) {
    switch (protocol) {
        case kProtocolXmodem: return "rx";
        case kProtocolZmodem: return "rz";
        case kProtocolNone: return "";
        default: return "kermit";
    }
}

bool CommControl::openPort() {
    if (fd_ >= 0) return true;
    fd_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        status("Cannot open " + device_ + ": " + std::strerror(errno));
        return false;
    }
    termios t{};
    if (::tcgetattr(fd_, &t) == 0) {
        ::cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | CSTOPB | PARENB);
        t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS8;
        t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
        ::cfsetispeed(&t, speedOf(baud_));
        ::cfsetospeed(&t, speedOf(baud_));
        ::tcsetattr(fd_, TCSANOW, &t);
    }
    int bits = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd_, TIOCMBIS, &bits);  // not every device has modem lines
    return true;
}

void CommControl::closePort() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void CommControl::sendDial() {
    modemReply_.clear();
    ++attempt_;
    status("Dialing " + TapiNumber + " (attempt " + std::to_string(attempt_) + ")");
    PutString("ATDT" + TapiNumber + "\r");
    state_ = State::Dialing;
    deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(DialTimeout);
}

void CommControl::TapiDial() {
    if (state_ != State::Idle) return;
    if (!openPort()) return;
    attempt_ = 0;
    sendDial();
}

void CommControl::dialFailed(const std::string& why) {
    status("Dial failed: " + why);
    if (attempt_ < MaxAttempts) {
        state_ = State::RetryWait;
        deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(TapiRetryWait);
        return;
    }
    state_ = State::Idle;
    closePort();
    if (events_.onPortClose) events_.onPortClose();
}

void CommControl::TapiCancelCall() {
    if (child_ > 0) {
        ::kill(child_, SIGTERM);
        ::waitpid(child_, nullptr, 0);
        child_ = -1;
    }
    if (fd_ >= 0 && (state_ == State::Connected || state_ == State::Transfer)) {
        // Drop DTR so the modem hangs up; a modem that ignores DTR gets the
        // escape sequence and the hang-up command.
        int bits = TIOCM_DTR;
        ::ioctl(fd_, TIOCMBIC, &bits);
        ::usleep(200000);
        ::ioctl(fd_, TIOCMBIS, &bits);
        PutString("+++");
        ::usleep(1100000);
        PutString("ATH0\r");
    }
    bool wasOpen = fd_ >= 0;
    state_ = State::Idle;
    closePort();
    if (wasOpen && events_.onPortClose) events_.onPortClose();
}

void CommControl::PutString(const std::string& text) {
    if (fd_ < 0) return;
    std::size_t off = 0;
    while (off < text.size()) {
        ssize_t n = ::write(fd_, text.data() + off, text.size() - off);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            ::usleep(1000);
            continue;
        }
        if (n <= 0) break;
        off += static_cast<std::size_t>(n);
    }
}

void CommControl::startProgram(const std::vector<std::string>& args, const std::string& cwd) {
    // The program talks on the port: its standard input and output are the
    // port, and it is started from an argument vector, never a shell.
    int flags = ::fcntl(fd_, F_GETFL);
    ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fd_, 0);
    posix_spawn_file_actions_adddup2(&fa, fd_, 1);
    int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devnull >= 0) posix_spawn_file_actions_adddup2(&fa, devnull, 2);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (devnull >= 0) ::close(devnull);
    if (rc != 0) {
        ::fcntl(fd_, F_SETFL, flags);
        status("Cannot start " + args[0] + ": " + std::strerror(rc));
        if (events_.onProtocolFinish) events_.onProtocolFinish(rc);
        return;
    }
    child_ = pid;
    state_ = State::Transfer;
    status("Transfer running: " + args[0]);
}

void CommControl::StartTransmit() {
    if (state_ != State::Connected) return;
    std::string prog = senderProgram(Protocol);
    if (prog.empty()) {
        status("No protocol chosen: nothing sent");
        if (events_.onProtocolFinish) events_.onProtocolFinish(-1);
        return;
    }
    if (prog == "kermit") startProgram({"kermit", "-i", "-s", SendFileName}, "");
    else startProgram({prog, "-q", SendFileName}, "");
}

void CommControl::StartReceive() {
    if (state_ != State::Connected) return;
    int p = Protocol;
    if (senderProgram(p).empty()) {
        status("No protocol chosen: nothing received");
        if (events_.onProtocolFinish) events_.onProtocolFinish(-1);
        return;
    }
    // Received files land in the download folder; the restricted mode
    // refuses names with folders or "..", whatever the peer sends.
    if (p == kProtocolZmodem) {
        startProgram({"rz", "-q", "-R"}, ReceiveDirectory);
    } else if (p == kProtocolXmodem) {
        // XMODEM carries no file name: the download gets one from the clock.
        std::string name = "download." + std::to_string(static_cast<long long>(::time(nullptr)));
        startProgram({"rx", "-q", "-R", name}, ReceiveDirectory);
    } else {
        startProgram({"kermit", "-i", "-r"}, ReceiveDirectory);
    }
}

void CommControl::poll() {
    if (state_ == State::Transfer) {
        int st = 0;
        pid_t r = ::waitpid(child_, &st, WNOHANG);
        if (r == child_) {
            child_ = -1;
            int flags = ::fcntl(fd_, F_GETFL);
            ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
            state_ = State::Connected;
            int code = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
            status(code == 0 ? "Transfer complete" : "Transfer failed (" + std::to_string(code) + ")");
            if (events_.onProtocolFinish) events_.onProtocolFinish(code);
        }
        return;
    }
    if (fd_ < 0) return;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0) {
            if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                if (state_ == State::Connected) {
                    // The line went away.
                    state_ = State::Idle;
                    closePort();
                    if (events_.onPortClose) events_.onPortClose();
                }
            }
            break;
        }
        std::string text(buf, static_cast<std::size_t>(n));
        if (state_ == State::Dialing) modemReply_ += text;
        else if (state_ == State::Connected && TerminalActive) terminal_ += text;
    }
    auto now = std::chrono::steady_clock::now();
    if (state_ == State::Dialing) {
        std::string why;
        switch (judge(modemReply_, why)) {
            case Reply::Connect:
                state_ = State::Connected;
                status("Connected");
                if (events_.onConnect) events_.onConnect();
                return;
            case Reply::Failed:
                dialFailed(why);
                return;
            case Reply::None:
                if (now >= deadline_) dialFailed("no answer from the modem");
                return;
        }
    }
    if (state_ == State::RetryWait && now >= deadline_) sendDial();
}

}  // namespace vq
