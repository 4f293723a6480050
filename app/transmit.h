// The transmission dialog's logic, apart from its window: modem settings,
// the button rule, uploads and downloads through the communication control,
// and the sent name of an uploaded claim file.
#pragma once

#include <functional>
#include <string>

#include "platform/CString.h"
#include "platform/commctl.h"

namespace vq { class AppServices; }

// "Connect Now": the modem parameters of the configuration go to the
// transmission dialog.
void StartTransmit(vq::AppServices* app);

// Protocol number of a protocol parameter value (upper-cased).
int setCurProtocol(const CString& value);

// The name an uploaded file gets in its own folder: with a name of more
// than 4 characters, the name without its last 4, ".", the date (YYYYMMDD),
// the last 4 and ".sent"; otherwise the name, ".", the date and ".sent".
std::string uploadSentName(const std::string& path, const std::string& yyyymmdd);

class CTransmitConnection {
public:
    struct Buttons {
        bool connect, disconnect, upload, download;
    };

    // chooseFile(folder, offered name) asks for an existing file to upload and
    // answers its full name, or "" when cancelled.
    CTransmitConnection(vq::CommControl& control, CString name, CString phone, CString retries, CString delay,
                        CString sendDir, CString receiveDir, CString defaultFile,
                        std::function<std::string(const std::string&, const std::string&)> chooseFile);

    // Messages for the user (a refused phone number, a capped setting).
    void setNotify(std::function<void(const std::string&)> notify) { notify_ = std::move(notify); }
    // Empty lines EXTRACRLF may ask for after a transfer: more than the
    // terminal's scroll-back would only push the insurer's text out of it.
    static constexpr int kMaxExtraLines = 200;

    void OnInitDialog();
    void OnConnect();
    void OnDisconnect();
    void OnOK();
    void OnUpload();
    void OnDownload();
    // The control's events. After a successful upload the claim file gets
    // its sent name with the date, or with the time to the second when the
    // day's name is taken (the same transmission sent again that day); a
    // sent file that cannot be renamed is said to the user.
    void OnTapiConnect();
    void OnTapiPortClose();
    void OnProtocolFinish(int errorCode);

    // Edits losing the focus: phone at most 39 characters, the two numbers
    // at most 2.
    void setPhone(const CString& text);
    void setRetries(const CString& text);
    void setDelay(const CString& text);

    const Buttons& buttons() const { return buttons_; }
    const CString& configName() const { return name_; }
    const CString& phone() const { return phone_; }
    int attempts() const { return attempts_; }
    int retryWait() const { return wait_; }

private:
    void applyButtonRule();
    bool connected() const { return control_.TapiState() == vq::CommControl::kConnected; }

    vq::CommControl& control_;
    int protocol_ = 0;
    CString receiveDir_, defaultFile_, sendDir_;
    bool download_ = false;
    int attempts_ = 0, wait_ = 0;
    CString attemptsText_, waitText_, phone_, name_;
    Buttons buttons_{true, false, false, false};
    std::function<std::string(const std::string&, const std::string&)> chooseFile_;
    std::function<void(const std::string&)> notify_;
};
