// The communication control of the transmission dialog: a serial line to a
// Hayes modem, dialling with retries, a terminal buffer, and file transfers
// run by the lrzsz programs (XMODEM, ZMODEM) or C-Kermit on the port.
//
// Nothing blocks: the owner calls poll() often (a GUI timer, or a test
// loop); events arrive from inside poll().
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace vq {

class CommControl {
public:
    // Protocol numbers, as the dialog hands them over.
    enum : int { kProtocolNone = 0, kProtocolXmodem = 1, kProtocolZmodem = 7, kProtocolKermit = 8 };
    // TapiState while connected.
    static constexpr int kConnected = 8;

    struct Events {
        std::function<void()> onConnect;
        std::function<void()> onPortClose;
        std::function<void(int error)> onProtocolFinish;  // 0: success
        std::function<void(const std::string& text)> onStatus;  // dialling and transfer status
    };

    CommControl() = default;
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

    // Properties.
    int MaxAttempts = 3;
    int TapiRetryWait = 60;  // seconds between dial attempts
    std::string TapiNumber;
    int Protocol = kProtocolNone;
    std::string ReceiveDirectory;
    std::string SendFileName;
    bool TerminalActive = false;
    bool TerminalWantAllKeys = false;
    // Seconds to wait for the modem's answer to a dial command.
    int DialTimeout = 60;

    int TapiState() const { return state_ == State::Connected || state_ == State::Transfer ? kConnected : 0; }
    bool transferring() const { return state_ == State::Transfer; }

    // Methods.
    void TapiDial();
    void TapiCancelCall();
    void PutString(const std::string& text);
    void Clear() { terminal_.clear(); }
    void TerminalSetFocus() {}
    void TerminalWriteString(const std::string& text) { terminal_ += text; }
    void TerminalWriteStringCRLF(const std::string& text) { terminal_ += text + "\r\n"; }
    void StartTransmit();
    void StartReceive();

    // Reads what the line holds, advances dialling and transfers, and
    // fires the events. Call it every few tens of milliseconds.
    void poll();
    // What the terminal shows: text from the line while connected and the
    // terminal is active, and what was written into it.
    const std::string& terminalText() const { return terminal_; }

    // The program each protocol runs, found on the PATH: for tests and the
    // status text. Empty for a protocol that transfers nothing.
    static std::string senderProgram(int protocol);
    static std::string receiverProgram(int protocol);

private:
    enum class State { Idle, Dialing, RetryWait, Connected, Transfer };
    bool openPort();
    void closePort();
    void sendDial();
    void dialFailed(const std::string& why);
    void startProgram(const std::vector<std::string>& argv, const std::string& cwd);
    void status(const std::string& s) {
        if (events_.onStatus) events_.onStatus(s);
    }

    Events events_;
    std::string device_ = "/dev/ttyS0";
    int baud_ = 19200;
    int fd_ = -1;
    State state_ = State::Idle;
    int attempt_ = 0;
    std::chrono::steady_clock::time_point deadline_{};
    std::string modemReply_;
    std::string terminal_;
    pid_t child_ = -1;
};

}  // namespace vq
