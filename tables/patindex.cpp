/*
 * Finds the first row whose pattern matches a text, with a hash lookup for plain patterns and an
 * ordered list for those with a wildcard. Both classes work alike: add files a row in one of the
 * two stores, and first takes the literal hit as a bound and tries just the wildcard rows before
 * it. This gives the same row as a full scan because rows are added in ascending order.
 */
#include "tables/patindex.h"

#include <climits>

#include "tables/strutil.h"

namespace vq {

bool hasWildcard(const CString& pattern) { return pattern.Find('*') >= 0 || pattern.Find('?') >= 0; }

void PatternIndex::clear() {
    patterns_.clear();
    wild_.clear();
    literal_.clear();
}

void PatternIndex::add(int row, const CString& pattern) {
    if (hasWildcard(pattern)) {
        wild_.push_back(row);
        patterns_.push_back(pattern);
    } else {
        // emplace keeps the entry already there, so of equal patterns the earliest row stays.
        literal_.emplace(pattern.str(), row);
    }
}

int PatternIndex::first(const CString& value) const {
    auto it = literal_.find(value.str());
    int best = it == literal_.end() ? INT_MAX : it->second;
    // With a literal hit at row 5 and wildcards at rows 2 and 7, row 2 is tried and the loop stops
    // at 7.
    for (std::size_t i = 0; i < wild_.size() && wild_[i] < best; ++i)
        if (procCodeIsEqual(value, patterns_[i])) return wild_[i];
    return best == INT_MAX ? -1 : best;
}

namespace {
// Joins the first n texts; the NUL separator keeps ("A","BC") apart from ("AB","C").
std::string joinParts(const PartsIndex::Parts& p, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        if (i) s += '\0';
        s += p[static_cast<std::size_t>(i)].str();
    }
    return s;
}
}  // namespace

void PartsIndex::clear() {
    for (auto& m : literal_) m.clear();
    for (auto& w : wild_) w.clear();
}

// Parts "A", "*", "C" go into the literal map for n = 1 and into the wildcard lists for n = 2 to
// 5.
void PartsIndex::add(int row, const Parts& parts) {
    bool wild = false;
    for (int n = 1; n <= kParts; ++n) {
        // Once a part holds a wildcard, every longer prefix does too.
        wild = wild || hasWildcard(parts[static_cast<std::size_t>(n - 1)]);
        if (wild) wild_[static_cast<std::size_t>(n - 1)].push_back({row, parts});
        else literal_[static_cast<std::size_t>(n - 1)].emplace(joinParts(parts, n), row);
    }
}

int PartsIndex::first(const Parts& keys, int n) const {
    if (n < 1 || n > kParts) return -1;
    const auto& lit = literal_[static_cast<std::size_t>(n - 1)];
    auto it = lit.find(joinParts(keys, n));
    int best = it == lit.end() ? INT_MAX : it->second;
    for (const WildRow& w : wild_[static_cast<std::size_t>(n - 1)]) {
        if (w.row >= best) break;
        bool all = true;
        for (int i = 0; i < n && all; ++i)
            all = procCodeIsEqual(keys[static_cast<std::size_t>(i)], w.parts[static_cast<std::size_t>(i)]);
        if (all) return w.row;
    }
    return best == INT_MAX ? -1 : best;
}

}  // namespace vq
