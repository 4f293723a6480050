// The parameter set: records of (tag, value, level) for one configuration
// level, with the rules that say which level may change which value.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/CString.h"

namespace ConfigParam {

struct CfgRecord {
    std::string tag;    // upper case
    std::string value;  // as stored
    std::string level;  // "c", "i" or "s"
};

class CCfgParam {
public:
    CCfgParam() = default;
    CCfgParam(const CCfgParam& o) { *this = o; }
    CCfgParam& operator=(const CCfgParam& o);

    void reset();
    std::unique_ptr<CCfgParam> makeCopy() const { return std::make_unique<CCfgParam>(*this); }
    bool operator!=(const CCfgParam& o) const;
    bool configMatch(const CCfgParam* o) const { return o && !(*this != *o); }

    CString getVal(const char* tag) const;
    CString getVal(const CString& tag) const { return getVal(tag.c_str()); }
    CString getValNoCaseChange(const char* tag) const;
    CString getValNoCaseChange(const CString& tag) const { return getValNoCaseChange(tag.c_str()); }
    std::string getValue(const std::string& tag) const;
    std::string getLevel(const std::string& tag) const;
    // The forms' names for getValue and getLevel: the value as stored and
    // the record's level ("" when the tag is absent), as the text the
    // settings forms hand to the window layer.
    std::string getValManaged(const std::string& tag) const { return getValue(tag); }
    std::string getTagLevel(const std::string& tag) const { return getLevel(tag); }
    bool doesTagExist(const std::string& tag) const { return find(tag) != nullptr; }
    bool IsValidTagID(const CString& tag) const { return doesTagExist(tag.str()); }
    const std::string& getCurrentLevel() const { return level_; }
    const std::string& getCurrentPractice() const { return practice_; }
    const std::string& getCurrentInsurance() const { return insurance_; }

    bool setValue(std::string tag, std::string value);
    int setVal(const CString& tag, const CString& value) { return setValue(tag.str(), value.str()) ? 0 : -1; }
    void setCopiedToInsPract(const CString& practice, const CString& insurance);

    bool validateName() const { return !getValue("name").empty(); }
    bool validateRecName() const { return !getValue("RECNAME_ISA08").empty(); }
    bool matchConfigControl(const CString& level, const CString& insurance, const CString& practice) const;

    // Replaces every record and sets the level and keys: the one way a set
    // is filled. Tags are upper-cased, levels lower-cased, order is kept.
    void load(const std::string& level, const std::string& practice, const std::string& insurance,
              std::vector<CfgRecord> records);

    // The configuration database (one connection per call). Loaders answer
    // 0 when rows were loaded and -1 otherwise; a connection failure leaves
    // the set as it was and is kept for the caller (takeConnectionFailure).
    // saveToFile writes the records of the current level in one
    // transaction: all of them, or none when it answers false.
    int loadFromFile(const CString& practice, const CString& insurance);
    int loadInsOverrides(const CString& insurance);
    int loadSystemOverrides();
    bool saveToFile();

    int count() const { return static_cast<int>(records_.size()); }
    // Changes whenever any value of the set may have changed; lets hot paths
    // cache what they derive from the parameters.
    unsigned long generation() const { return generation_; }
    const std::vector<CfgRecord>& records() const { return records_; }

private:
    const CfgRecord* find(std::string_view tag) const;
    void reindex();

    std::string level_, practice_, insurance_;
    unsigned long generation_ = 0;
    std::vector<CfgRecord> records_;
    // Hashes a tag given as any text, so a lookup builds no string.
    struct TagHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    // First record of every tag; lookups are a hash probe, not a scan.
    std::unordered_map<std::string, std::size_t, TagHash, std::equal_to<>> first_;
};

}  // namespace ConfigParam

namespace vq {
// The three delimiters as the parameters give them: ANSICOMPONENT (between
// elements), ANSIELEMENT (between components), ANSILINEEND (segment end),
// each the whole stored value, with "*", ":" and "~" for empty ones.
struct Separators {
    std::string element, component, lineEnd;
};
namespace detail {
// The separators last resolved on this thread, with the set and generation
// they came from (plain values, set before any constructor runs). Each
// thread keeps its own, so a reading thread never races the run loop.
struct SeparatorCache {
    const ConfigParam::CCfgParam* owner = nullptr;
    unsigned long gen = 0;
    const Separators* seps = nullptr;
};
extern constinit thread_local SeparatorCache gSeparators;
const Separators& resolveSeparators(const ConfigParam::CCfgParam& p);
}  // namespace detail
// Cached per parameter set and generation: read on every segment, so the
// test of the cache is inline. A set that never had a generation (a
// default-made one) is resolved on each call.
inline const Separators& separatorsOf(const ConfigParam::CCfgParam& p) {
    const detail::SeparatorCache& c = detail::gSeparators;
    if (c.owner == &p && c.gen == p.generation() && c.gen != 0) return *c.seps;
    return detail::resolveSeparators(p);
}
}  // namespace vq

// The parameters in force.
extern ConfigParam::CCfgParam CConfigParam;

namespace vq {
// Reads a file of "TAG: value" lines (blank lines and "//" comments skipped)
// into records of the given level. Returns false when the file cannot be read.
bool readTagValueFile(const std::string& path, const std::string& level,
                      std::vector<ConfigParam::CfgRecord>& out, std::string* error = nullptr);
}  // namespace vq
