/*
 * Carries the modem dialog's settings into the communication control and follows a call through
 * the control's events. Settings come from the configuration, are held as text and numbers, and
 * are copied to the control when the dialog opens and again when dialling. An upload or download
 * records its direction in download_, sets the protocol and starts the transfer; OnProtocolFinish
 * later reads that direction to decide whether the sent file is renamed. The buttons and the
 * terminal follow the control's connection state, read afresh at the events that can change it.
 */
#include "app/transmit.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/package.h"
#include "config/cfgparam.h"
#include "platform/app_services.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "tables/strutil.h"

// getVal answers in upper case, and gives an empty text for a tag the configuration lacks, so the
// dialog can open with empty fields.
void StartTransmit(vq::AppServices* app) {
    app->ShowTransmitDialog(CConfigParam.getVal("NAME").str(), CConfigParam.getVal("MODPHONE").str(),
                            CConfigParam.getVal("MODRETRIES").str(), CConfigParam.getVal("MODWAIT").str());
}

// The comparison is exact and relies on getVal having upper-cased the value. Kermit is the
// fallback: an empty or unknown value selects it too.
int setCurProtocol(const CString& value) {
    if (value == "NOPROTOCOL") return vq::CommControl::kProtocolNone;
    if (value == "XMODEM") return vq::CommControl::kProtocolXmodem;
    if (value == "ZMODEM") return vq::CommControl::kProtocolZmodem;
    return vq::CommControl::kProtocolKermit;
}

// The folder part stays in front, so the renamed file remains where it was. "out/000000101.clm"
// splits into "out/", "000000101" and ".clm", and the date goes before ".clm", the form
// transmissionSent looks for. A name of 4 characters or fewer takes the second form, because
// size() - 4 would leave no stem or wrap around.
std::string uploadSentName(const std::string& path, const std::string& date) {
    std::size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() > 4) return dir + name.substr(0, name.size() - 4) + "." + date + name.substr(name.size() - 4) + ".sent";
    return dir + name + "." + date + ".sent";
}

namespace {
// Local date as eight digits: tm_year counts from 1900 and tm_mon from 0, hence the two additions.
std::string today() {
    std::tm tm = vq::localTime(vq::now());
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}
bool exists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}
}  // namespace

// Keeps a reference to the control, which must outlive this object. The texts are taken at full
// length here; the limits of 39 and 2 characters apply in the setters.
CTransmitConnection::CTransmitConnection(vq::CommControl& control, CString name, CString phone, CString retries,
                                         CString delay, CString sendDir, CString receiveDir, CString defaultFile,
                                         std::function<std::string(const std::string&, const std::string&)> chooseFile)
    : control_(control), receiveDir_(receiveDir), defaultFile_(defaultFile), sendDir_(sendDir),
      attempts_(CStringToInt(retries)), wait_(CStringToInt(delay)), attemptsText_(retries), waitText_(delay),
      phone_(phone), name_(name), chooseFile_(std::move(chooseFile)) {}

// The values follow the order of Buttons: connect, disconnect, upload, download. Connect is thus
// the exact opposite of the other three.
void CTransmitConnection::applyButtonRule() {
    bool c = connected();
    buttons_ = {!c, c, c, c};
}

void CTransmitConnection::OnInitDialog() {
    control_.TapiNumber = phone_.str();
    control_.TapiRetryWait = wait_;
    control_.MaxAttempts = attempts_;
    applyButtonRule();
    control_.TerminalActive = connected();
}

void CTransmitConnection::setPhone(const CString& text) { phone_ = text.Left(39); }
// The number is parsed from the shortened text, so "123" gives 12 attempts, and text and number
// agree.
void CTransmitConnection::setRetries(const CString& text) {
    attemptsText_ = text.Left(2);
    attempts_ = CStringToInt(attemptsText_);
}
void CTransmitConnection::setDelay(const CString& text) {
    waitText_ = text.Left(2);
    wait_ = CStringToInt(waitText_);
}

void CTransmitConnection::OnConnect() {
    // Only dial characters reach the modem: anything else in the number
    // would be read as further commands on the command line.
    std::string dial;
    // The return comes before any setting is written, so a refused number leaves the control as it
    // was.
    if (!vq::CommControl::dialString(phone_.str(), dial) || dial.empty()) {
        if (notify_)
            notify_("The phone number \"" + phone_.str() +
                    "\" cannot be dialled: use digits and *#,;WwPpTt!@ only (blanks and dashes are ignored).");
        return;
    }
    // The fields may have been edited since OnInitDialog, so the settings are written again, this
    // time with the cleaned number, before the dial starts.
    control_.MaxAttempts = attempts_;
    control_.TapiRetryWait = wait_;
    control_.TapiNumber = dial;
    control_.TapiDial();
    control_.TerminalActive = true;
}

// The state is read after the cancel, so buttons and terminal show what the control reports then.
void CTransmitConnection::OnDisconnect() {
    control_.TapiCancelCall();
    control_.TerminalActive = false;
    applyButtonRule();
    control_.TerminalActive = connected();
}

void CTransmitConnection::OnOK() {
    if (!control_.TerminalActive) return;
    control_.PutString("\r");
    control_.TerminalWriteString("\r");
}

void CTransmitConnection::OnUpload() {
    // Must be set before the transfer starts: OnProtocolFinish renames SendFileName only when this
    // is false.
    download_ = false;
    control_.TerminalActive = false;
    protocol_ = setCurProtocol(CConfigParam.getVal("UPLOADPROTOCOL"));
    control_.Protocol = protocol_;
    // The default name is offered only when that file is present in the send folder; otherwise the
    // chooser starts without a name.
    std::string offered = exists(vq::joinPath(sendDir_.str(), defaultFile_.str())) ? defaultFile_.str() : "";
    std::string chosen = chooseFile_ ? chooseFile_(sendDir_.str(), offered) : "";
    if (chosen.empty()) {
        // Nothing was started, so no finish event will bring the terminal back; it is restored
        // here.
        control_.TerminalActive = connected();
        return;
    }
    control_.SendFileName = chosen;
    control_.StartTransmit();
}

void CTransmitConnection::OnDownload() {
    download_ = true;
    control_.TerminalActive = false;
    protocol_ = setCurProtocol(CConfigParam.getVal("DOWNLOADPROTOCOL"));
    control_.Protocol = protocol_;
    control_.ReceiveDirectory = receiveDir_.str();
    control_.StartReceive();
}

void CTransmitConnection::OnTapiConnect() {
    applyButtonRule();
    control_.TerminalActive = connected();
    control_.TerminalSetFocus();
    control_.TerminalWantAllKeys = true;
    control_.Clear();
}

void CTransmitConnection::OnTapiPortClose() {
    applyButtonRule();
    control_.TerminalActive = false;
}

void CTransmitConnection::OnProtocolFinish(int errorCode) {
    applyButtonRule();
    if (errorCode == 0 && !download_) {
        // The claim file leaves the lists of unsent files. The day's sent
        // name is taken when the same transmission was sent before that day:
        // the time to the second then tells the two apart. A claim that was
        // sent but keeps its name is said, so it is not taken for unsent.
        const std::string& from = control_.SendFileName;
        std::string to = uploadSentName(from, today());
        bool renamed = vq::renameNoReplace(from, to);
        if (!renamed && errno == EEXIST) {
            // Only a taken name leads to this second try. Other failures, such as a denied
            // permission, go straight to the message.
            to = uploadSentName(from, fmtTime().str());
            renamed = vq::renameNoReplace(from, to);
        }
        if (!renamed && notify_) {
            // Saved first, because building the message may itself change errno.
            const int err = errno;
            notify_("The claim file " + from + " was sent, but it could not be renamed to " + to + " (" +
                    (err == EEXIST ? std::string("a file of that name exists") : std::string(std::strerror(err))) +
                    "): it keeps its name.  Do not send it again.");
        }
    }
    // Runs after failed transfers and downloads too, so the terminal returns whatever the result.
    control_.TerminalActive = connected();
    control_.Protocol = vq::CommControl::kProtocolNone;
    control_.TerminalSetFocus();
    control_.TerminalWantAllKeys = true;
    int n = CStringToInt(CConfigParam.getVal("EXTRACRLF").Left(20));
    if (n > kMaxExtraLines) {
        if (notify_)
            notify_("EXTRACRLF asks for " + std::to_string(n) + " empty lines after a transfer; " +
                    std::to_string(kMaxExtraLines) + " are written.");
        n = kMaxExtraLines;
    }
    // A zero or negative count writes nothing; 250 has been cut to 200 by now.
    for (int i = 0; i < n; ++i) control_.TerminalWriteStringCRLF("");
}
