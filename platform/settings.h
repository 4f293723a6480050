// Program settings: values a site may change that are not parameters of a
// practice. Each key and its default is written once, here; every setting is
// a typed getter/setter pair.
//
// The values live in a SettingsStore. The desktop program installs one over
// its profile settings; headless runs and tests use the built-in in-memory
// store, which starts empty, so every getter answers its default.
#pragma once

#include <string>
#include <vector>

namespace vq {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // False when the key holds no value.
    virtual bool read(const std::string& key, std::string& value) const = 0;
    virtual void write(const std::string& key, const std::string& value) = 0;
};

// Installs the store every accessor uses; nullptr goes back to the built-in
// in-memory store. The store must outlive its use.
void setSettingsStore(SettingsStore* store);
// Empties the built-in store (tests).
void resetSettings();

// The installation settings file of a data folder. It holds "Key: value"
// lines with the keys below (ConnectionPasswordShift, PracticeDbLogin,
// OdbcDriver, ModemDevice, ModemInit, RemitExemptSender, RemitHyphenBillNumbers);
// empty lines and lines beginning with "#" or "//" are skipped.
constexpr const char* kInstallationSettingsFile = "settings.ctl";
// Reads the file's values into the store in force. A missing file changes
// nothing and answers true; an unreadable one answers false. Each line that
// is not a known "Key: value", and each value that does not parse (a
// ConnectionPasswordShift that is not a whole number from 0 to 255, an empty
// OdbcDriver or ModemDevice), is skipped and described in problems; the
// setting keeps its default.
bool loadInstallationSettings(const std::string& file, std::vector<std::string>* problems = nullptr);

namespace settings {

// Shift added (modulo 256) to every character code of the scrambled
// password in "connectionTable.ctl" to unscramble it. The tool that writes
// the file uses the same value.
int connectionPasswordShift();
void setConnectionPasswordShift(int shift);

// Login of the practice-management database.
std::string practiceDbLogin();
void setPracticeDbLogin(const std::string& login);

// ODBC driver of server databases: a name registered with unixODBC or the
// path of a driver library.
std::string odbcDriver();
void setOdbcDriver(const std::string& driver);

// Serial device of the modem used by "Connect Now".
std::string modemDevice();
void setModemDevice(const std::string& device);
// The init string sent to the modem before each dial (empty: none).
std::string modemInit();
void setModemInit(const std::string& init);

// The remittance sender (ISA06, nine characters) whose transaction sets of
// one group stay in one ERA part; empty (the default) exempts no one.
std::string remitExemptSender();
void setRemitExemptSender(const std::string& sender);

// Claim numbers whose blanks become "-" (not "_") under REMITCHARTREPLACE.
// Stored as one text, the numbers separated by ";"; each is trimmed of
// blanks at its ends, and empty entries are dropped.
std::vector<std::string> remitHyphenBillNumbers();
void setRemitHyphenBillNumbers(const std::vector<std::string>& numbers);

}  // namespace settings
}  // namespace vq
