/*
 * Holds the configuration as tag, value and level records, and reads such records from "tag:
 * value" text files. load normalises the case of tags and levels and builds an index, which find
 * uses for the lookups of the getters. Loading, resetting, assigning or changing a value gives the
 * set a new generation number, stored beside the separators resolved from it to tell which state
 * they came from.
 */
#include "config/cfgparam.h"

#include <fstream>

ConfigParam::CCfgParam CConfigParam;

namespace ConfigParam {

namespace {
// One counter for every set, so a generation never repeats across sets.
unsigned long nextGeneration() {
    // Starts at 1 for the first set, so 0 is never handed out.
    static unsigned long g = 0;
    return ++g;
}
std::string lower(std::string s) {
    for (char& c : s) c = vq::asciiLower(c);
    return s;
}
}  // namespace

// The copied index stays usable because it holds positions in records_, not pointers. The
// generation is not copied: this object's contents changed, so it needs a number of its own.
// Self-assignment changes nothing and keeps the old number.
CCfgParam& CCfgParam::operator=(const CCfgParam& o) {
    if (this == &o) return *this;
    level_ = o.level_;
    practice_ = o.practice_;
    insurance_ = o.insurance_;
    records_ = o.records_;
    first_ = o.first_;
    generation_ = nextGeneration();
    return *this;
}

void CCfgParam::reset() {
    generation_ = nextGeneration();
    records_.clear();
    first_.clear();
    level_.clear();
}

// Compares contents only; two equal sets with different generations count as equal. The order of
// the records matters. The size test comes first and keeps the index into o.records_ in range.
bool CCfgParam::operator!=(const CCfgParam& o) const {
    if (records_.size() != o.records_.size() || level_ != o.level_ || insurance_ != o.insurance_ ||
        practice_ != o.practice_)
        return true;
    for (std::size_t i = 0; i < records_.size(); ++i) {
        const auto &a = records_[i], &b = o.records_[i];
        if (a.tag != b.tag || a.value != b.value || a.level != b.level) return true;
    }
    return false;
}

// Answers null for an unknown tag. The pointer leads into records_, so it must not be kept across
// a load, reset or assignment.
const CfgRecord* CCfgParam::find(std::string_view tag) const {
    // Tags are nearly always upper case already; skip the copy then.
    bool isUpper = true;
    for (char c : tag)
        if (c >= 'a' && c <= 'z') {
            isUpper = false;
            break;
        }
    auto it = isUpper ? first_.find(tag) : first_.find(vq::upper(tag));
    return it == first_.end() ? nullptr : &records_[it->second];
}

// A missing tag and an empty value both give an empty text. tag must not be null, since it is
// turned into a string_view. Use getValNoCaseChange where the case of the value matters.
CString CCfgParam::getVal(const char* tag) const {
    const CfgRecord* r = find(tag);
    if (!r) return CString();
    CString v(r->value);
    v.MakeUpper();
    return v;
}

CString CCfgParam::getValNoCaseChange(const char* tag) const {
    const CfgRecord* r = find(tag);
    return r ? CString(r->value) : CString();
}

std::string CCfgParam::getValue(const std::string& tag) const {
    const CfgRecord* r = find(tag);
    return r ? r->value : std::string();
}

std::string CCfgParam::getLevel(const std::string& tag) const {
    const CfgRecord* r = find(tag);
    return r ? r->level : std::string();
}

// A set may override a record of its own level or of a more general one, in the order "c", "i",
// "s", and the record then takes the set's level. An "i" set changes a "c" record into an "i"
// record, but leaves an "s" record alone. False means that no record with the tag could be
// changed; none is added.
bool CCfgParam::setValue(std::string tag, std::string value) {
    tag = vq::upper(tag);
    for (auto& r : records_) {
        if (r.tag != tag) continue;
        const std::string& L = level_;
        std::string& R = r.level;
        bool ok = false;
        if (R == L) ok = true;
        else if (L == "i" && R == "c") ok = true;
        else if (L == "s" && (R == "c" || R == "i")) ok = true;
        if (!ok) continue;
        r.value = value;
        R = L;
        generation_ = nextGeneration();
        return true;
    }
    return false;
}

// Changes only whom the set belongs to; the records stay, and so does the generation.
void CCfgParam::setCopiedToInsPract(const CString& practice, const CString& insurance) {
    practice_ = practice.str();
    insurance_ = insurance.str();
}

// How much must match depends on the set's level: at "s" the level alone, at "i" the insurance as
// well, otherwise the practice too. The level asked for may be in either case.
bool CCfgParam::matchConfigControl(const CString& level, const CString& insurance, const CString& practice) const {
    std::string up = vq::upper(level.str()), lo = lower(level.str());
    bool levelOk = level_ == up || level_ == lo;
    if (level_ == "i") return insurance_ == insurance.str() && levelOk;
    if (level_ == "s") return levelOk;
    return insurance_ == insurance.str() && practice_ == practice.str() && levelOk;
}

void CCfgParam::load(const std::string& level, const std::string& practice, const std::string& insurance,
                     std::vector<CfgRecord> records) {
    generation_ = nextGeneration();
    level_ = lower(level);
    practice_ = practice;
    insurance_ = insurance;
    records_ = std::move(records);
    // Tags must be upper case before reindex, because find looks them up that way; levels must be
    // lower case for the comparisons in setValue.
    for (auto& r : records_) {
        r.tag = vq::upper(r.tag);
        r.level = lower(r.level);
    }
    reindex();
}

void CCfgParam::reindex() {
    first_.clear();
    first_.reserve(records_.size());
    // emplace keeps an existing key, so the first of several records with one tag wins: with
    // "NAME" at positions 0 and 3, find answers position 0.
    for (std::size_t i = 0; i < records_.size(); ++i) first_.emplace(records_[i].tag, i);
}

}  // namespace ConfigParam

namespace vq {
namespace detail {
// One cache per thread, so threads do not overwrite each other's separators.
constinit thread_local SeparatorCache gSeparators;

// The result is thread-local and is overwritten by the next call on the same thread, even for
// another set. An empty value counts as missing and takes the default.
const Separators& resolveSeparators(const ConfigParam::CCfgParam& p) {
    thread_local Separators seps;
    SeparatorCache& c = gSeparators;
    auto get = [&](const char* tag, const char* dflt) {
        std::string v = p.getValue(tag);
        return v.empty() ? std::string(dflt) : v;
    };
    seps.element = get("ANSICOMPONENT", "*");
    seps.component = get("ANSIELEMENT", ":");
    seps.lineEnd = get("ANSILINEEND", "~");
    // Owner and generation together identify the state these separators came from.
    c.seps = &seps;
    c.owner = &p;
    c.gen = p.generation();
    return seps;
}
}  // namespace detail

// Appends to out without clearing it, so several files can be gathered in one list. False means
// only that the file could not be opened; error may be null.
bool readTagValueFile(const std::string& path, const std::string& level,
                      std::vector<ConfigParam::CfgRecord>& out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "Cannot open parameter file " + path;
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        // Binary mode leaves the carriage return of a CRLF line in place, so it is removed here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos || line.compare(b, 2, "//") == 0) continue;
        // Only the first colon divides the line, so a value may contain more: " name : A:B " gives
        // tag "NAME" and value "A:B". Lines without a colon are skipped.
        std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string tag = line.substr(0, colon), value = line.substr(colon + 1);
        auto trim = [](std::string& s) {
            std::size_t a = s.find_first_not_of(' ');
            if (a == std::string::npos) { s.clear(); return; }
            s = s.substr(a, s.find_last_not_of(' ') - a + 1);
        };
        trim(tag);
        trim(value);
        // A line without a tag is dropped, while an empty value is kept as a record.
        if (tag.empty()) continue;
        out.push_back({upper(tag), value, level});
    }
    return true;
}
}  // namespace vq
