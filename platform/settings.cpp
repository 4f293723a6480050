/*
 * Keeps the program's settings as text under fixed keys and turns them into typed values at each
 * read. The getters, the setters and the file loader all go through one shared store pointer, so a
 * store has to be installed before the file is loaded or its values land in the previous store.
 * The loader checks some values before writing them, while the setters write unchecked; the
 * getters therefore fall back to a default by themselves when a value is absent or unusable.
 */
#include "platform/settings.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>

namespace vq {

namespace {

class MemoryStore : public SettingsStore {
public:
    bool read(const std::string& key, std::string& value) const override {
        auto it = values_.find(key);
        if (it == values_.end()) return false;
        value = it->second;
        return true;
    }
    void write(const std::string& key, const std::string& value) override { values_[key] = value; }
    void clear() { values_.clear(); }

private:
    std::map<std::string, std::string> values_;
};

// The pointer starts at the built-in store and goes back to it on null, so the accessors use it
// without a null test. No lock guards either object.
MemoryStore gMemory;
SettingsStore* gStore = &gMemory;

// A stored empty text counts as a value here and hides the default, unlike in readName.
std::string readText(const char* key, const char* dflt) {
    std::string v;
    return gStore->read(key, v) ? v : std::string(dflt);
}

// A whole number from lo to hi, the whole text and nothing else.
bool parseInt(const std::string& v, int lo, int hi, int& n) {
    // from_chars takes no leading blank or "+", and the end test refuses trailing characters such
    // as "12x". On a range failure n already holds the number read ("300" leaves 300), so n counts
    // only when the result is true.
    auto r = std::from_chars(v.data(), v.data() + v.size(), n);
    return r.ec == std::errc() && r.ptr == v.data() + v.size() && !v.empty() && n >= lo && n <= hi;
}

int readInt(const char* key, int lo, int hi, int dflt) {
    std::string v;
    int n = 0;
    // The range is tested again at each read because a setter can store anything: a shift of 300
    // is stored as "300" and reads back as 253.
    return gStore->read(key, v) && parseInt(v, lo, hi, n) ? n : dflt;
}

// A setting that names something (a driver, a device): empty is no value.
std::string readName(const char* key, const char* dflt) {
    std::string v;
    return gStore->read(key, v) && !v.empty() ? v : std::string(dflt);
}

// Keys and defaults.
constexpr const char* kPasswordShiftKey = "ConnectionPasswordShift";
// The scramble adds 3 to each code; adding 253 takes it back.
constexpr int kPasswordShiftDefault = 253;
constexpr const char* kPracticeLoginKey = "PracticeDbLogin";
constexpr const char* kPracticeLoginDefault = "Report";
constexpr const char* kOdbcDriverKey = "OdbcDriver";
constexpr const char* kOdbcDriverDefault = "FreeTDS";
constexpr const char* kModemDeviceKey = "ModemDevice";
constexpr const char* kModemDeviceDefault = "/dev/ttyS0";

// "\r" is trimmed too, since the settings file is opened in binary mode and CR LF line ends leave
// one on each line.
std::string trimmed(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    std::size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

}  // namespace

void setSettingsStore(SettingsStore* store) { gStore = store ? store : &gMemory; }
// Empties the built-in store even while another is installed; the installed one keeps its values.
void resetSettings() { gMemory.clear(); }

bool loadInstallationSettings(const std::string& file, std::vector<std::string>* problems) {
    // A key absent from this list is reported as unknown and its value is not stored, so a new
    // setting needs an entry here as well.
    static const char* const kKeys[] = {"ConnectionPasswordShift", "PracticeDbLogin",   "OdbcDriver",
                                        "ModemDevice",             "ModemInit",         "RemitExemptSender",
                                        "RemitHyphenBillNumbers"};
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        // The error_code form keeps exists from throwing.
        std::error_code ec;
        return !std::filesystem::exists(file, ec);
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::string t = trimmed(line);
        if (t.empty() || t[0] == '#' || t.rfind("//", 0) == 0) continue;
        // The first colon splits the line, so a value may hold colons itself.
        std::size_t colon = t.find(':');
        // Without a colon the key is empty and matches no known key, so the substr for the value
        // below is never reached with npos.
        std::string key = colon == std::string::npos ? "" : trimmed(t.substr(0, colon));
        bool known = false;
        for (const char* k : kKeys) known = known || key == k;
        if (!known) {
            if (problems)
                problems->push_back(file + " line " + std::to_string(number) +
                                    (colon == std::string::npos ? ": no \"Key: value\"" : ": unknown setting " + key));
            continue;
        }
        std::string value = trimmed(t.substr(colon + 1));
        // A value that does not parse is reported and not stored: its
        // default stays in force.
        std::string bad;
        int n = 0;
        // n serves only this check; the text itself is stored and parsed again by the getter.
        if (key == kPasswordShiftKey && !parseInt(value, 0, 255, n))
            bad = key + " \"" + value + "\" is not a whole number from 0 to 255; the default " +
                  std::to_string(kPasswordShiftDefault) + " is used";
        else if (key == kOdbcDriverKey && value.empty())
            bad = key + " is empty; the default " + kOdbcDriverDefault + " is used";
        else if (key == kModemDeviceKey && value.empty())
            bad = key + " is empty; the default " + kModemDeviceDefault + " is used";
        if (!bad.empty()) {
            if (problems) problems->push_back(file + " line " + std::to_string(number) + ": " + bad);
            continue;
        }
        gStore->write(key, value);
    }
    return true;
}

namespace settings {

int connectionPasswordShift() { return readInt(kPasswordShiftKey, 0, 255, kPasswordShiftDefault); }
void setConnectionPasswordShift(int shift) { gStore->write(kPasswordShiftKey, std::to_string(shift)); }

std::string practiceDbLogin() { return readText(kPracticeLoginKey, kPracticeLoginDefault); }
void setPracticeDbLogin(const std::string& login) { gStore->write(kPracticeLoginKey, login); }

std::string odbcDriver() { return readName(kOdbcDriverKey, kOdbcDriverDefault); }

std::string modemDevice() { return readName(kModemDeviceKey, kModemDeviceDefault); }
void setModemDevice(const std::string& device) { gStore->write(kModemDeviceKey, device); }

constexpr const char* kModemInitKey = "ModemInit";
constexpr const char* kModemInitDefault = "ATZ";
// An empty init string stays empty and does not turn into the default.
std::string modemInit() { return readText(kModemInitKey, kModemInitDefault); }
void setModemInit(const std::string& init) { gStore->write(kModemInitKey, init); }
void setOdbcDriver(const std::string& driver) { gStore->write(kOdbcDriverKey, driver); }

constexpr const char* kRemitExemptSenderKey = "RemitExemptSender";
constexpr const char* kRemitHyphenBillNumbersKey = "RemitHyphenBillNumbers";
std::string remitExemptSender() { return readText(kRemitExemptSenderKey, ""); }
void setRemitExemptSender(const std::string& sender) { gStore->write(kRemitExemptSenderKey, sender); }

std::vector<std::string> remitHyphenBillNumbers() {
    std::vector<std::string> out;
    std::string all = readText(kRemitHyphenBillNumbersKey, "");
    std::size_t start = 0;
    // start may equal the size once, for an empty text or one ending in ";". For "12; 34;" (size
    // 7) the pieces are "12", "34" and, from 7, an empty one that is dropped; start then becomes 8
    // and the loop ends.
    while (start <= all.size()) {
        std::size_t end = all.find(';', start);
        if (end == std::string::npos) end = all.size();
        std::string n = trimmed(all.substr(start, end - start));
        if (!n.empty()) out.push_back(n);
        start = end + 1;
    }
    return out;
}
void setRemitHyphenBillNumbers(const std::vector<std::string>& numbers) {
    std::string all;
    // Entries are joined as given: one containing ";" reads back as two, and an empty one
    // disappears on reading.
    for (const std::string& n : numbers) all += (all.empty() ? "" : ";") + n;
    gStore->write(kRemitHyphenBillNumbersKey, all);
}

}  // namespace settings
}  // namespace vq
