// The communication control of the transmission dialog: a serial line to a
// Hayes modem, dialling with retries, a VT100 terminal, and file transfers
// run by the lrzsz programs (XMODEM, ZMODEM) or C-Kermit, whose line a relay
// joins to the port.
//
// Nothing blocks: the owner calls poll() often (a GUI timer, or a test
// loop); events arrive from inside poll().
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/commctl_relay.h"
#include "platform/commctl_term.h"

namespace vq {

class CommControl {
public:
    // Protocol numbers, as the dialog hands them over.
    enum : int { kProtocolNone = 0, kProtocolXmodem = 1, kProtocolZmodem = 7, kProtocolKermit = 8 };
    // TapiState while connected.
    static constexpr int kConnected = 8;
    // Error codes of transfers that did not run to their end, beside the
    // transfer program's own exit status.
    enum : int {
        kErrNoProtocol = -1,
        kErrNotStarted = -2,
        kErrAborted = -3,
        kErrCarrierLost = -4,
        kErrRefusedName = -5,
        kErrTimeout = -6,
    };

    struct Events {
        std::function<void()> onConnect;
        std::function<void()> onPortClose;
        std::function<void(int error)> onProtocolFinish;  // 0: success
        std::function<void(const std::string& text)> onStatus;  // dialling and transfer status
    };

    // The modem's control lines, when the device has them (a pseudo-terminal
    // has none).
    struct Lights {
        bool known = false;
        bool cd = false, dtr = false, rts = false, cts = false, dsr = false, ri = false;
        bool tx = false, rx = false;  // traffic in the last half second
    };

    CommControl();
    ~CommControl();
    CommControl(const CommControl&) = delete;
    CommControl& operator=(const CommControl&) = delete;

    void setEvents(Events e) { events_ = std::move(e); }
    // The serial device ("/dev/ttyS0", "/dev/ttyUSB0", ...) and line speed.
    void setDevice(const std::string& device, int baud = 19200) {
        device_ = device;
        baud_ = baud;
    }
    const std::string& device() const { return device_; }
    // Folder of the serial lines' lock files ("LCK..ttyS0"); a folder that
    // does not exist or cannot be written leaves the exclusive open alone.
    void setLockDir(const std::string& dir) { lockDir_ = dir; }

    // The characters a dial string may hold; blanks and dashes typed for
    // reading are dropped. False (and dial untouched) for any other
    // character, which could put a command on the modem's line.
    static bool dialString(const std::string& typed, std::string& dial);

    // Properties.
    int MaxAttempts = 3;
    int TapiRetryWait = 60;  // seconds between dial attempts
    std::string TapiNumber;
    int Protocol = kProtocolNone;
    std::string ReceiveDirectory;
    std::string SendFileName;
    bool TerminalActive = false;
    bool TerminalWantAllKeys = false;
    // Sent before each dial; the modem must answer OK. Empty: none.
    std::string InitString = "ATZ";
    // Seconds to wait for the modem's answer to the init string and to a dial.
    int InitTimeout = 5;
    int DialTimeout = 60;
    // Kermit's packet timeout and retry limit: with nobody on the far side a
    // Kermit transfer fails after about their product.
    int KermitTimeout = 3;
    int KermitRetries = 4;
    // Timeout of the lrzsz receivers, in tenths of a second (theirs is 100).
    int LrzszTimeout = 100;
    // A transfer program silent (no progress) this many seconds is stopped
    // and the transfer fails.
    int TransferIdleTimeout = 90;

    int TapiState() const { return state_ == State::Connected || state_ == State::Transfer ? kConnected : 0; }
    bool transferring() const { return state_ == State::Transfer; }
    bool dialing() const { return state_ == State::Init || state_ == State::Dialing || state_ == State::RetryWait; }

    // Methods.
    void TapiDial();
    void TapiCancelCall();
    void PutString(const std::string& text);
    void Clear() { screen_.clear(); }
    void TerminalSetFocus() {}
    void TerminalWriteString(const std::string& text) { screen_.write(text); }
    void TerminalWriteStringCRLF(const std::string& text) { screen_.write(text + "\r\n"); }
    void StartTransmit();
    void StartReceive();
    // Ends a transfer under way: the program is stopped, the peer gets the
    // cancel sequence, and the transfer finishes with kErrAborted.
    void Abort();

    // Reads what the line holds, advances dialling and transfers, and
    // fires the events. Call it every few tens of milliseconds.
    void poll();

    TerminalScreen& screen() { return screen_; }
    // What the terminal shows (scroll-back and screen).
    std::string terminalText() const { return screen_.text(); }
    Lights lights() const;
    // The last status text (dialling, transfer progress).
    const std::string& statusText() const { return status_; }
    // Names of the files the last download moved into the receive folder.
    const std::vector<std::string>& received() const { return received_; }

    // The program each protocol runs, found on the PATH: for tests and the
    // status text. Empty for a protocol that transfers nothing.
    static std::string senderProgram(int protocol);
    static std::string receiverProgram(int protocol);

private:
    enum class State { Idle, Init, Dialing, RetryWait, Connected, Transfer };
    bool openPort();
    void closePort();
    bool lockPort();
    void unlockPort();
    void startAttempt();
    void sendDial();
    void dialFailed(const std::string& why);
    void lineLost(const std::string& why);
    void startProgram(const std::vector<std::string>& argv, const std::string& cwd);
    // why: the status to show for a transfer the control ended itself.
    void finishTransfer(int code, const std::string& why = "");
    int moveDownloads();
    void stopChild();
    void endRelay(bool drain = true);
    void readProgress();
    bool relayHeardHangup() const { return hangupHeard_ || (relay_ && relay_->watchSeen()); }
    void status(const std::string& s);

    Events events_;
    std::string device_ = "/dev/ttyS0";
    std::string lockDir_ = "/var/lock";
    std::string lockFile_;
    int baud_ = 19200;
    int fd_ = -1;
    termios saved_{};
    bool haveSaved_ = false;
    bool dcdWatch_ = false;
    State state_ = State::Idle;
    int attempt_ = 0;
    std::chrono::steady_clock::time_point deadline_{};
    std::string modemReply_;
    std::string lineTail_;  // the last bytes from the line, for "NO CARRIER"
    TerminalScreen screen_;
    std::string status_;
    pid_t child_ = -1;
    int childPty_ = -1;  // this side of the transfer program's line, relayed to the port
    int childTty_ = -1;  // Kermit's terminal, held open so nothing written is lost at exit
    std::unique_ptr<ByteRelay> relay_;
    bool hangupHeard_ = false;  // the relay carried the modem's "NO CARRIER"
    int progressFd_ = -1;
    std::string progress_;
    std::chrono::steady_clock::time_point lastProgress_{};
    bool download_ = false;
    std::string tempDir_;    // a download's private folder
    std::string scriptDir_;  // Kermit's command file
    std::vector<std::string> received_;
    std::chrono::steady_clock::time_point lastTx_{}, lastRx_{};
};

}  // namespace vq
