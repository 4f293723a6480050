// Load-time indexes over tables of patterns ("*" any run, "?" one
// character, matched with procCodeIsEqual), where the first matching row in
// table order wins.
//
// A pattern without "*" or "?" matches only the text equal to it, so such
// rows are found through a hash map; rows holding a wildcard are kept in a
// short list and tried in order only up to the first literal hit. A table
// whose patterns are plain codes is then searched without a scan.
#pragma once

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/CString.h"

namespace vq {

bool hasWildcard(const CString& pattern);

class PatternIndex {
public:
    void clear();
    // Rows must be added in increasing row order.
    void add(int row, const CString& pattern);
    // First row whose pattern matches value, or -1.
    int first(const CString& value) const;

private:
    std::vector<CString> patterns_;  // of the wildcard rows, parallel to wild_
    std::vector<int> wild_;
    std::unordered_map<std::string, int> literal_;  // pattern -> first row
};

// Index over rows keyed by up to kParts pattern parts: a row matches keys
// 1..n when each key i matches part i. Built for every n at once, so a
// lookup with any key count finds its first row without a scan.
class PartsIndex {
public:
    static constexpr int kParts = 5;
    using Parts = std::array<CString, kParts>;

    void clear();
    // Rows must be added in increasing row order.
    void add(int row, const Parts& parts);
    // First row whose parts 1..n match keys 1..n (1 <= n <= kParts), or -1.
    int first(const Parts& keys, int n) const;

private:
    struct WildRow {
        int row;
        Parts parts;
    };
    std::array<std::unordered_map<std::string, int>, kParts> literal_;  // [n-1]: joined parts -> first row
    std::array<std::vector<WildRow>, kParts> wild_;                     // [n-1]: rows with a wildcard in 1..n
};

}  // namespace vq
