#include "platform/settings.h"

#include <charconv>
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

MemoryStore gMemory;
SettingsStore* gStore = &gMemory;

std::string readText(const char* key, const char* dflt) {
    std::string v;
    return gStore->read(key, v) ? v : std::string(dflt);
}

int readInt(const char* key, int dflt) {
    std::string v;
    if (!gStore->read(key, v)) return dflt;
    int n = 0;
    auto r = std::from_chars(v.data(), v.data() + v.size(), n);
    return r.ec == std::errc() && r.ptr == v.data() + v.size() ? n : dflt;
}

// Keys and defaults.
constexpr const char* kPasswordShiftKey = "ConnectionPasswordShift";
// The scramble adds 3 to each code; adding 253 takes it back.
constexpr int kPasswordShiftDefault = 253;
constexpr const char* kPracticeLoginKey = "PracticeDbLogin";
constexpr const char* kPracticeLoginDefault = "Report";
constexpr const char* kOdbcDriverKey = "OdbcDriver";
constexpr const char* kOdbcDriverDefault = "FreeTDS";

}  // namespace

void setSettingsStore(SettingsStore* store) { gStore = store ? store : &gMemory; }
void resetSettings() { gMemory.clear(); }

namespace settings {

int connectionPasswordShift() { return readInt(kPasswordShiftKey, kPasswordShiftDefault); }
void setConnectionPasswordShift(int shift) { gStore->write(kPasswordShiftKey, std::to_string(shift)); }

std::string practiceDbLogin() { return readText(kPracticeLoginKey, kPracticeLoginDefault); }
void setPracticeDbLogin(const std::string& login) { gStore->write(kPracticeLoginKey, login); }

std::string odbcDriver() { return readText(kOdbcDriverKey, kOdbcDriverDefault); }

constexpr const char* kModemDeviceKey = "ModemDevice";
constexpr const char* kModemDeviceDefault = "/dev/ttyS0";
std::string modemDevice() { return readText(kModemDeviceKey, kModemDeviceDefault); }
void setModemDevice(const std::string& device) { gStore->write(kModemDeviceKey, device); }

constexpr const char* kModemInitKey = "ModemInit";
constexpr const char* kModemInitDefault = "ATZ";
std::string modemInit() { return readText(kModemInitKey, kModemInitDefault); }
void setModemInit(const std::string& init) { gStore->write(kModemInitKey, init); }
void setOdbcDriver(const std::string& driver) { gStore->write(kOdbcDriverKey, driver); }

}  // namespace settings
}  // namespace vq
