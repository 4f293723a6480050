#include "platform/commctl.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/paths.h"

extern char** environ;

namespace vq {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// A rate missing from the list falls back to 19200, so 14400 runs the line at 19200 and is not
// refused.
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
// Searches the whole reply gathered so far, not one line of it, so a word split between two reads
// is found once its second half arrives. CONNECT is looked for first and wins over a failure word
// in the same text; why is set just for Failed.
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

// The Kermit command files. The port is descriptor 3 and the file name
// comes as an argument (\%2), so no name is ever parsed as a command.
const char* kKermitCommon =
    "set line \\%1\n"
    "set carrier-watch off\n"
    "set flow none\n"
    "set parity none\n"
    "set block-check 3\n"
    "set transfer display serial\n"
    "set file type binary\n";

// Each setting ends in a newline, so the caller can append its own commands straight after the
// returned text.
std::string kermitSettings(int timeout, int retries) {
    std::string t = std::to_string(timeout), r = std::to_string(retries);
    return std::string(kKermitCommon) + "set retry-limit " + r + "\nset send timeout " + t + " fixed\nset receive timeout " +
           t + "\n";
}

// mkdtemp writes the chosen name over the six X's in place, so it needs a writable,
// null-terminated copy. An empty result means the folder could not be made.
std::string makeTempDir(const std::string& parent, const std::string& prefix) {
    std::string templ = joinPath(parent, prefix + "XXXXXX");
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) return "";  // mode 0700: private
    return buf.data();
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The modem's hang-up word on a line of its own, as a modem in verbose mode
// writes it ("\r\nNO CARRIER\r\n"): inside a transfer's bytes the bare
// words could be data.
const char* kHangupWord = "\nNO CARRIER\r";
const char* kHangupStatus = "NO CARRIER";

// Signal 0 delivers nothing and just tests whether the process exists; EPERM means it does but
// belongs to another user. The pid has to be positive because kill takes 0 and negative values as
// process groups.
bool processAlive(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

}  // namespace

CommControl::CommControl() {
    // The keys typed into the terminal go to the line while it is active.
    screen_.setOutput([this](const std::string& bytes) {
        // Outside Connected the keys are dropped, so typing cannot break into a dial command or
        // into the bytes of a transfer.
        if (TerminalActive && state_ == State::Connected) PutString(bytes);
    });
}

CommControl::~CommControl() {
    stopChild();
    closePort();
    // A transfer cut short by destruction does not go through finishTransfer, which otherwise
    // removes these folders.
    std::error_code ec;
    if (!tempDir_.empty()) fs::remove_all(tempDir_, ec);
    if (!scriptDir_.empty()) fs::remove_all(scriptDir_, ec);
}

void CommControl::status(const std::string& s) {
    status_ = s;
    if (events_.onStatus) events_.onStatus(s);
}

// Spaces and hyphens are dropped and anything else outside the list refuses the whole number, so a
// carriage return cannot end the dial command early and begin another. "9,555-0123" becomes
// "9,5550123". On refusal dial is left untouched; an empty input succeeds with an empty dial,
// which TapiDial rejects itself.
bool CommControl::dialString(const std::string& typed, std::string& dial) {
    static const std::string allowed = "*#,;WwPpTt!@";
    std::string out;
    for (char c : typed) {
        if (c == ' ' || c == '-') continue;
        if (std::isdigit(static_cast<unsigned char>(c)) || allowed.find(c) != std::string::npos) out += c;
        else return false;
    }
    dial = out;
    return true;
}

// An empty name means that no protocol is chosen, which the callers test for; values without a
// case of their own mean Kermit.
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

bool CommControl::lockPort() {
    // UUCP-style lock: "LCK..<device below /dev, '/' as '_'>" holding the
    // owner's process id in ten columns.
    std::string base = device_.rfind("/dev/", 0) == 0 ? device_.substr(5) : fs::path(device_).filename().string();
    // "/dev/pts/3" gives "LCK..pts_3"; without the replacement the slash would point into a
    // subfolder. A device outside /dev is known by its last path component alone.
    std::replace(base.begin(), base.end(), '/', '_');
    std::string file = joinPath(lockDir_, "LCK.." + base);
    struct stat st;
    // With no lock folder, or one that is missing or not writable, the port is used without a lock
    // file: the call succeeds and lockFile_ stays empty, so unlockPort has nothing to remove.
    if (lockDir_.empty() || ::stat(lockDir_.c_str(), &st) != 0 || ::access(lockDir_.c_str(), W_OK) != 0) return true;
    // The second try is for the case where the first one found a stale lock and removed it. If
    // another process takes the lock in between, the new owner is checked in the same way.
    for (int tries = 0; tries < 2; ++tries) {
        // O_EXCL makes the test for an existing lock and its creation one step, so two programs
        // cannot both succeed.
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            char text[16];
            // Process 1234 is written as six spaces, the four digits and a newline, 11 bytes in
            // all.
            int n = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
            bool ok = ::write(fd, text, static_cast<std::size_t>(n)) == n;
            ::close(fd);
            if (!ok) {
                ::unlink(file.c_str());
                break;
            }
            // The name is remembered only after the lock is fully written, so unlockPort does not
            // delete a lock that another process holds.
            lockFile_ = file;
            return true;
        }
        if (errno != EEXIST) break;
        std::ifstream in(file);
        long pid = 0;
        in >> pid;
        if (processAlive(static_cast<pid_t>(pid))) {
            status(device_ + " is in use by process " + std::to_string(pid));
            return false;
        }
        ::unlink(file.c_str());  // a stale lock of a process that is gone
    }
    status("Cannot lock " + device_ + " in " + lockDir_ + ": " + std::strerror(errno));
    return false;
}

void CommControl::unlockPort() {
    if (!lockFile_.empty()) ::unlink(lockFile_.c_str());
    lockFile_.clear();
}

// Returns true at once if the port is already open. On failure the reason is in the status and the
// lock has been given back.
bool CommControl::openPort() {
    if (fd_ >= 0) return true;
    if (!lockPort()) return false;
    // O_NONBLOCK keeps open from waiting for carrier and lets poll() read until nothing is left
    // without hanging. O_NOCTTY keeps the line from becoming the program's controlling terminal,
    // whose hang-up would signal the program.
    fd_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        status("Cannot open " + device_ + ": " + std::strerror(errno));
        unlockPort();
        return false;
    }
    // No other program opens the line while it is ours.
    ::ioctl(fd_, TIOCEXCL);
    // A device that is not a terminal has no settings to read; it is then used as it is, and
    // closePort restores nothing.
    haveSaved_ = ::tcgetattr(fd_, &saved_) == 0;
    if (haveSaved_) {
        termios t = saved_;
        ::cfmakeraw(&t);
        // CLOCAL while dialling: the modem raises carrier only on CONNECT.
        t.c_cflag |= CLOCAL | CREAD | HUPCL;
        t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | CSTOPB | PARENB);
        t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS8;
        // Software flow control would make the driver swallow the bytes 0x11 and 0x13, which may
        // occur in file data.
        t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        ::cfsetispeed(&t, speedOf(baud_));
        ::cfsetospeed(&t, speedOf(baud_));
        ::tcsetattr(fd_, TCSANOW, &t);
    }
    int bits = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd_, TIOCMBIS, &bits);  // not every device has modem lines
    return true;
}

// May be called with the port already closed. The old settings go back while the descriptor is
// still open, and the lock file goes last, so a program that honours it does not take the device
// before this one has let go.
void CommControl::closePort() {
    if (fd_ >= 0) {
        if (haveSaved_) ::tcsetattr(fd_, TCSANOW, &saved_);
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);
    }
    fd_ = -1;
    haveSaved_ = false;
    dcdWatch_ = false;
    unlockPort();
}

CommControl::Lights CommControl::lights() const {
    Lights l;
    auto now = Clock::now();
    // During a transfer the bytes pass through the relay and not through PutString or poll(), so
    // the later of the two times counts. A light stays on for half a second: a byte sent 300 ms
    // ago still shows, one sent 600 ms ago does not.
    auto tx = relay_ ? std::max(lastTx_, relay_->lastToA()) : lastTx_;
    auto rx = relay_ ? std::max(lastRx_, relay_->lastFromA()) : lastRx_;
    l.tx = now - tx < std::chrono::milliseconds(500);
    l.rx = now - rx < std::chrono::milliseconds(500);
    int bits = 0;
    if (fd_ >= 0 && ::ioctl(fd_, TIOCMGET, &bits) == 0) {
        l.known = true;
        l.cd = bits & TIOCM_CAR;
        l.dtr = bits & TIOCM_DTR;
        l.rts = bits & TIOCM_RTS;
        l.cts = bits & TIOCM_CTS;
        l.dsr = bits & TIOCM_DSR;
        l.ri = bits & TIOCM_RNG;
    }
    return l;
}

// Used for the first dial and for each retry, on the port that is already open. Without an init
// string it goes straight to dialling; otherwise poll() calls sendDial once the modem has answered
// OK.
void CommControl::startAttempt() {
    modemReply_.clear();
    ++attempt_;
    if (InitString.empty()) {
        sendDial();
        return;
    }
    status("Initializing the modem");
    PutString(InitString + "\r");
    state_ = State::Init;
    deadline_ = Clock::now() + std::chrono::seconds(InitTimeout);
}

void CommControl::sendDial() {
    // The answer to the init string is dropped here, so that judge sees just what is read after
    // the dial command.
    modemReply_.clear();
    status("Dialing " + TapiNumber + " (attempt " + std::to_string(attempt_) + ")");
    PutString("ATDT" + TapiNumber + "\r");
    state_ = State::Dialing;
    deadline_ = Clock::now() + std::chrono::seconds(DialTimeout);
}

// Works only from Idle. The stripped number replaces TapiNumber, so the retries and the status
// show exactly what is dialled.
void CommControl::TapiDial() {
    if (state_ != State::Idle) return;
    std::string dial;
    if (!dialString(TapiNumber, dial) || dial.empty()) {
        status("The phone number may hold only digits and the dial characters *#,;WwPpTt!@");
        return;
    }
    TapiNumber = dial;
    if (!openPort()) return;
    attempt_ = 0;
    startAttempt();
}

void CommControl::dialFailed(const std::string& why) {
    status("Dial failed: " + why);
    // attempt_ already counts the dial that failed: with MaxAttempts 3, the first and second
    // failures wait and dial again, and the third closes the port. The port stays open and locked
    // during the wait.
    if (attempt_ < MaxAttempts) {
        state_ = State::RetryWait;
        deadline_ = Clock::now() + std::chrono::seconds(TapiRetryWait);
        return;
    }
    state_ = State::Idle;
    closePort();
    if (events_.onPortClose) events_.onPortClose();
}

// Gives the program about a second (100 waits of 10 ms) to end after SIGTERM, blocking the caller
// meanwhile. Callers follow it with finishTransfer: as long as state_ is Transfer, poll() would
// wait on child_, and with -1 that means any child process.
void CommControl::stopChild() {
    if (child_ <= 0) return;
    ::kill(child_, SIGTERM);
    int st = 0;
    for (int i = 0; i < 100 && ::waitpid(child_, &st, WNOHANG) == 0; ++i) ::usleep(10000);
    // If the loop has already collected the child, this call returns -1 and not 0, so SIGKILL goes
    // just to a child that is still running.
    if (::waitpid(child_, &st, WNOHANG) == 0) {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, &st, 0);
    }
    child_ = -1;
}

void CommControl::lineLost(const std::string& why) {
    // The far end is gone: a transfer under way fails, then the line closes.
    if (state_ == State::Transfer) {
        stopChild();
        endRelay(false);  // nobody is there to take what the program wrote last
        finishTransfer(kErrCarrierLost, why);
    }
    status(why);
    state_ = State::Idle;
    closePort();
    if (events_.onPortClose) events_.onPortClose();
}

// Can be called in any state; a dial or a retry wait simply ends with the port closed. Hanging up
// a connected line blocks the caller for more than a second.
void CommControl::TapiCancelCall() {
    if (child_ > 0) {
        stopChild();
        finishTransfer(kErrAborted);
    }
    if (fd_ >= 0 && (state_ == State::Connected || state_ == State::Transfer)) {
        // Drop DTR so the modem hangs up; a modem that ignores DTR gets the
        // escape sequence and the hang-up command.
        int bits = TIOCM_DTR;
        ::ioctl(fd_, TIOCMBIC, &bits);
        ::usleep(200000);
        ::ioctl(fd_, TIOCMBIS, &bits);
        // A modem takes +++ as the escape only when silence follows it, by default for about a
        // second, so the hang-up command has to wait longer than that.
        PutString("+++");
        ::usleep(1100000);
        PutString("ATH0\r");
    }
    // Noted before closePort clears fd_, so that cancelling with no port open does not report a
    // close.
    bool wasOpen = fd_ >= 0;
    state_ = State::Idle;
    closePort();
    if (wasOpen && events_.onPortClose) events_.onPortClose();
}

// The port does not block, so a full output queue is waited out in steps of 1 ms. The limit of
// 2000 stalls covers the whole text and not each write: after about two seconds of waiting in
// total, the rest is left unsent.
void CommControl::PutString(const std::string& text) {
    if (fd_ < 0) return;
    std::size_t off = 0;
    int stalls = 0;
    while (off < text.size()) {
        ssize_t n = ::write(fd_, text.data() + off, text.size() - off);
        if (n < 0 && (errno == EAGAIN || errno == EINTR) && ++stalls < 2000) {
            ::usleep(1000);
            continue;
        }
        if (n <= 0) break;
        off += static_cast<std::size_t>(n);
    }
    if (!text.empty()) lastTx_ = Clock::now();
}

void CommControl::startProgram(const std::vector<std::string>& args, const std::string& cwd) {
    // The program's line is relayed to the port: lrzsz talks on a socket as
    // its standard input and output (on a terminal, the flush it does as it
    // exits would discard its last bytes before the relay took them);
    // C-Kermit needs a terminal, given as descriptor 3. It is started from
    // an argument vector, never a shell, and what it reports comes through a
    // pipe to the status.
    bool kermit = args[0] == "kermit";
    int pipefd[2];
    int master = -1, slave = -1;
    if (kermit) {
        termios raw{};
        ::cfmakeraw(&raw);
        ::cfsetispeed(&raw, speedOf(baud_));
        ::cfsetospeed(&raw, speedOf(baud_));
        if (::openpty(&master, &slave, nullptr, &raw, nullptr) != 0) master = slave = -1;
    } else {
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) == 0) {
            master = sv[0];
            slave = sv[1];
        }
    }
    if (master < 0) {
        status(std::string("Cannot start the transfer: ") + std::strerror(errno));
        finishTransfer(kErrNotStarted);
        return;
    }
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    if (::pipe2(pipefd, O_CLOEXEC) != 0) {
        ::close(master);
        ::close(slave);
        status(std::string("Cannot start the transfer: ") + std::strerror(errno));
        finishTransfer(kErrNotStarted);
        return;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (kermit) {
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
        posix_spawn_file_actions_adddup2(&fa, slave, 3);
    } else {
        posix_spawn_file_actions_adddup2(&fa, slave, 0);
        posix_spawn_file_actions_adddup2(&fa, slave, 1);
    }
    posix_spawn_file_actions_adddup2(&fa, pipefd[1], 2);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(pipefd[1]);
    if (rc != 0) {
        ::close(pipefd[0]);
        ::close(master);
        ::close(slave);
        status("Cannot start " + args[0] + ": " + std::strerror(rc));
        finishTransfer(kErrNotStarted);
        return;
    }
    ::fcntl(pipefd[0], F_SETFL, ::fcntl(pipefd[0], F_GETFL) | O_NONBLOCK);
    progressFd_ = pipefd[0];
    progress_.clear();
    child_ = pid;
    childPty_ = master;
    // Kermit's terminal stays open on this side too, so what it wrote last
    // is not lost when it exits; the socket's far end closes with lrzsz.
    if (kermit) childTty_ = slave;
    else ::close(slave);
    // The modem's word that the call ended is watched for in what the relay
    // carries too: a modem back in command mode never closes the line, and
    // the program would wait out its timeouts talking to nobody.
    hangupHeard_ = false;
    relay_ = std::make_unique<ByteRelay>(fd_, master, std::chrono::milliseconds(0), kHangupWord);
    state_ = State::Transfer;
    status("Transfer running: " + args[0]);
}

void CommControl::endRelay(bool drain) {
    if (relay_) {
        // What the program wrote last (its final acknowledgement) reaches
        // the line before the relay ends.
        if (drain) relay_->drain(std::chrono::milliseconds(150), std::chrono::milliseconds(2000));
        relay_->stop();
        hangupHeard_ = hangupHeard_ || relay_->watchSeen();
        relay_.reset();
    }
    if (childPty_ >= 0) ::close(childPty_);
    if (childTty_ >= 0) ::close(childTty_);
    childPty_ = childTty_ = -1;
}

void CommControl::StartTransmit() {
    if (state_ != State::Connected) return;
    download_ = false;
    std::string prog = senderProgram(Protocol);
    if (prog.empty()) {
        status("No protocol chosen: nothing sent");
        finishTransfer(kErrNoProtocol);
        return;
    }
    fs::path file(SendFileName);
    std::string folder = file.parent_path().string(), name = file.filename().string();
    if (prog == "kermit") {
        scriptDir_ = makeTempDir(fs::temp_directory_path().string(), "vqkermit-");
        std::string script = joinPath(scriptDir_, "send.ksc");
        // The stream is a temporary that closes at the end of the statement, so the script is
        // complete before Kermit reads it. Its exit value, 0 or 1, becomes the result code in
        // poll().
        std::ofstream(script) << kermitSettings(KermitTimeout, KermitRetries)
                              << "set send pathnames off\nset file names converted\n"
                                 "send {\\%2}\nif fail exit 1\nexit 0\n";
        // The 3 after "=" is \%1 in the "set line" command and name is \%2 in the "send" command,
        // where the braces hold a name with spaces together.
        startProgram({"kermit", script, "-Y", "-B", "-H", "=", "3", name}, folder);
    } else {
        // -vv: the progress lines the status shows.
        startProgram({prog, "-vv", name}, folder);
    }
}

// Setting tempDir_ is what makes finishTransfer treat the transfer as a download with files to
// move.
void CommControl::StartReceive() {
    if (state_ != State::Connected) return;
    download_ = true;
    received_.clear();
    int p = Protocol;
    if (senderProgram(p).empty()) {
        status("No protocol chosen: nothing received");
        finishTransfer(kErrNoProtocol);
        return;
    }
    // Files arrive in a private folder inside the download folder and move
    // into it, under checked names, only when the transfer completes.
    tempDir_ = makeTempDir(ReceiveDirectory.empty() ? "." : ReceiveDirectory, ".vqrecv-");
    if (tempDir_.empty()) {
        status("Cannot receive into " + ReceiveDirectory + ": " + std::strerror(errno));
        finishTransfer(kErrNotStarted);
        return;
    }
    if (p == kProtocolZmodem) {
        // Restricted mode: no names with folders or "..", whatever the peer sends.
        startProgram({"rz", "-vv", "-R", "-t", std::to_string(LrzszTimeout)}, tempDir_);
    } else if (p == kProtocolXmodem) {
        // XMODEM carries no file name: the download gets one from the clock.
        std::string name = "download." + std::to_string(static_cast<long long>(::time(nullptr)));
        startProgram({"rx", "-vv", "-R", "-t", std::to_string(LrzszTimeout), name}, tempDir_);
    } else {
        scriptDir_ = makeTempDir(fs::temp_directory_path().string(), "vqkermit-");
        std::string script = joinPath(scriptDir_, "receive.ksc");
        std::ofstream(script) << kermitSettings(KermitTimeout, KermitRetries)
                              << "set receive pathnames off\nset file collision rename\n"
                                 "receive\nif fail exit 1\nexit 0\n";
        startProgram({"kermit", script, "-Y", "-B", "-H", "=", "3"}, tempDir_);
    }
}

void CommControl::Abort() {
    if (state_ != State::Transfer) return;
    // The program and the relay end first, so that nothing else writes to the port; the flush then
    // discards queued data that the cancel bytes would otherwise have to wait behind.
    stopChild();
    endRelay();
    // Eight CANs end a ZMODEM or XMODEM peer; the backspaces take them off
    // a command line if the peer was not in a transfer.
    if (fd_ >= 0) ::tcflush(fd_, TCIOFLUSH);
    PutString(std::string(8, '\x18') + std::string(8, '\b'));
    finishTransfer(kErrAborted, "Transfer aborted");
}

int CommControl::moveDownloads() {
    // The names the peer gave, checked and upper-cased; a name already in the
    // folder gets another one, and ZMODEM keeps a file only when it is newer.
    int result = 0;
    std::error_code ec;
    std::vector<fs::path> files;
    // The list is complete before the first rename, so moving files does not disturb the walk
    // through the folder.
    for (fs::recursive_directory_iterator it(tempDir_, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) files.push_back(it->path());
    for (const fs::path& f : files) {
        // A file inside a subfolder keeps that folder in its name, as in "sub/a.txt", so the check
        // sees the whole relative path.
        std::string name = f.lexically_relative(tempDir_).string();
        if (!isSafeFileName(name)) {
            status("Refused the file name \"" + name + "\" from the peer");
            // A problem with one file does not stop the others from being moved; the last problem
            // met becomes the result. Files left behind go when finishTransfer removes the folder.
            result = kErrRefusedName;
            continue;
        }
        std::string want = upper(name);
        fs::path to = fs::path(ReceiveDirectory) / want;
        if (fs::exists(to, ec) && Protocol == kProtocolZmodem &&
            fs::last_write_time(f, ec) <= fs::last_write_time(to, ec)) {
            status("Kept " + want + ": the file received is not newer");
            continue;
        }
        fs::path stem = fs::path(want).stem(), ext = fs::path(want).extension();
        // With REPORT.TXT already there the file becomes REPORT_1.TXT, and if that is taken too,
        // REPORT_2.TXT.
        for (int n = 1; fs::exists(to, ec); ++n)
            to = fs::path(ReceiveDirectory) / (stem.string() + "_" + std::to_string(n) + ext.string());
        // The private folder lies inside the download folder, so the move is a rename within one
        // file system and no data is copied.
        fs::rename(f, to, ec);
        if (ec) {
            status("Cannot move " + name + " into " + ReceiveDirectory + ": " + ec.message());
            result = kErrNotStarted;
            continue;
        }
        received_.push_back(to.filename().string());
    }
    return result;
}

void CommControl::finishTransfer(int code, const std::string& why) {
    endRelay();
    if (progressFd_ >= 0) {
        readProgress();
        ::close(progressFd_);
        progressFd_ = -1;
    }
    std::error_code ec;
    if (!tempDir_.empty()) {
        if (code == 0) code = moveDownloads();
        fs::remove_all(tempDir_, ec);  // a failed download leaves nothing behind
        tempDir_.clear();
    }
    if (!scriptDir_.empty()) fs::remove_all(scriptDir_, ec);
    scriptDir_.clear();
    // A program that failed after the modem hung up failed for that reason.
    if (code > 0 && hangupHeard_) code = kErrCarrierLost;
    if (state_ == State::Transfer) state_ = State::Connected;
    if (!why.empty()) status(why);
    else if (code == 0) status("Transfer complete");
    else if (code > 0) status("Transfer failed (" + std::to_string(code) + ")");
    if (events_.onProtocolFinish) events_.onProtocolFinish(code);
}

void CommControl::readProgress() {
    char buf[1024];
    for (;;) {
        ssize_t n = ::read(progressFd_, buf, sizeof buf);
        if (n <= 0) break;
        lastProgress_ = Clock::now();
        progress_.append(buf, static_cast<std::size_t>(n));
    }
    // The programs redraw one line with carriage returns: the last complete
    // piece is the progress to show.
    std::size_t end = progress_.find_last_of("\r\n");
    if (end == std::string::npos) {
        // Output without a line end is dropped past 4096 bytes, so the buffer cannot grow without
        // limit.
        if (progress_.size() > 4096) progress_.clear();
        return;
    }
    // If progress_ holds "10%\r20%\r30", done becomes "10%\r20%", "30" stays for the next read,
    // and the status shows "20%".
    std::string done = progress_.substr(0, end);
    progress_.erase(0, end + 1);
    std::size_t start = done.find_last_of("\r\n");
    std::string last = start == std::string::npos ? done : done.substr(start + 1);
    while (!last.empty() && std::isspace(static_cast<unsigned char>(last.back()))) last.pop_back();
    std::size_t lead = last.find_first_not_of(' ');
    if (lead != std::string::npos && lead > 0) last.erase(0, lead);
    if (!last.empty() && lead != std::string::npos) status(last);
}

void CommControl::poll() {
    auto now = Clock::now();
    if (state_ == State::Transfer) {
        if (progressFd_ >= 0) readProgress();
        int st = 0;
        pid_t r = ::waitpid(child_, &st, WNOHANG);
        if (r == child_) {
            child_ = -1;
            int code = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
            finishTransfer(code, code > 0 && relayHeardHangup() ? kHangupStatus : "");
            // The call ended as the program did: the line closes after it.
            if (hangupHeard_ && fd_ >= 0) lineLost(kHangupStatus);
            return;
        }
        if (relayHeardHangup()) {
            lineLost(kHangupStatus);
            return;
        }
        if (relay_ && relay_->aGone()) {
            lineLost("The line was closed");
            return;
        }
        if (dcdWatch_) {
            int bits = 0;
            if (::ioctl(fd_, TIOCMGET, &bits) == 0 && !(bits & TIOCM_CAR)) {
                lineLost("Carrier lost");
                return;
            }
        }
        if (relay_ && now - relay_->lastFromA() > std::chrono::seconds(TransferIdleTimeout)) {
            stopChild();
            finishTransfer(kErrTimeout, "The transfer stopped: nothing came from the " +
                                            std::string(download_ ? "sender" : "receiver") + " for " +
                                            std::to_string(TransferIdleTimeout) + " seconds");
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
                    lineLost("The line was closed");
                    return;
                }
            }
            break;
        }
        lastRx_ = now;
        std::string text(buf, static_cast<std::size_t>(n));
        if (state_ == State::Init || state_ == State::Dialing) modemReply_ += text;
        else if (state_ == State::Connected) {
            if (TerminalActive) screen_.write(text);
            // The modem's own word that the call ended.
            lineTail_ += text;
            if (lineTail_.find("NO CARRIER") != std::string::npos) {
                lineTail_.clear();
                lineLost("NO CARRIER");
                return;
            }
            if (lineTail_.size() > 16) lineTail_.erase(0, lineTail_.size() - 16);
        }
    }
    if (state_ == State::Connected && dcdWatch_) {
        int bits = 0;
        if (::ioctl(fd_, TIOCMGET, &bits) == 0 && !(bits & TIOCM_CAR)) {
            lineLost("Carrier lost");
            return;
        }
    }
    if (state_ == State::Init) {
        if (modemReply_.find("OK") != std::string::npos) sendDial();
        else if (modemReply_.find("ERROR") != std::string::npos) dialFailed("the modem refused the init string");
        else if (now >= deadline_) dialFailed("no answer from the modem");
        return;
    }
    if (state_ == State::Dialing) {
        std::string why;
        switch (judge(modemReply_, why)) {
            case Reply::Connect: {
                state_ = State::Connected;
                lineTail_.clear();
                // From now on the line is watched: carrier detect where the
                // device reports it, and the hang-up a cleared CLOCAL gives.
                int bits = 0;
                dcdWatch_ = ::ioctl(fd_, TIOCMGET, &bits) == 0 && (bits & TIOCM_CAR);
                termios t{};
                if (dcdWatch_ && ::tcgetattr(fd_, &t) == 0) {
                    t.c_cflag &= ~static_cast<tcflag_t>(CLOCAL);
                    ::tcsetattr(fd_, TCSANOW, &t);
                }
                status("Connected");
                if (events_.onConnect) events_.onConnect();
                return;
            }
            case Reply::Failed: dialFailed(why); return;
            case Reply::None:
                if (now >= deadline_) dialFailed("no answer from the modem");
                return;
        }
    }
    if (state_ == State::RetryWait && now >= deadline_) startAttempt();
}

}  // namespace vq
