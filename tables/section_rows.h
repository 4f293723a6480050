// Shared steps of the table loaders: open a control file, walk the data
// lines of one section, split a line into a fixed number of values.
#pragma once

#include <array>
#include <fstream>
#include <string>

#include "platform/CString.h"
#include "platform/paths.h"
#include "tables/ctlfile.h"

namespace vq {

// Opens fileName (through the path resolver: table names come from
// upper-cased parameters) and calls f(line) for every data line of the
// section, upper-cased and with its comment cut. f returns false to stop
// early. Returns false when the file cannot be opened.
template <class F>
bool forEachSectionLine(const CString& fileName, const char* startTag, const char* endTag, F f) {
    std::ifstream in(resolvePath(fileName.str()), std::ios::binary);
    if (!in) return false;
    bool notFound = readStartTag(in, startTag);
    CString line;
    while (readFileWithTag(in, notFound, endTag, line))
        if (!f(line)) break;
    return true;
}

// Splits a line at sep into exactly N values; values the line does not
// supply are empty and values beyond N are ignored.
template <std::size_t N>
std::array<CString, N> splitValues(const CString& line, char sep) {
    std::array<CString, N> v;
    int idx = 0;
    for (std::size_t i = 0; i < N; ++i) {
        idx = getNxtVal(line, idx, sep, v[i]);
        if (idx < 0) break;
    }
    return v;
}

}  // namespace vq
