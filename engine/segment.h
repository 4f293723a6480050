// One X12 segment as the engine carries it: a tag and elements 1..30, each
// element a simple value (component 0) or components 1..20.
#pragma once

#include <array>

#include "platform/CString.h"

constexpr int kMaxElements = 30;
constexpr int kMaxComponents = 20;

struct Field {
    int iLastSubField = 0;  // 0 for a simple element
    std::array<CString, kMaxComponents + 1> sSubField;

    void clear() {
        // Only components up to the last one used can hold text.
        for (int c = 0; c <= iLastSubField && c <= kMaxComponents; ++c) sSubField[static_cast<std::size_t>(c)].Empty();
        iLastSubField = 0;
    }
    CString& operator[](int c) { return sSubField[static_cast<std::size_t>(c)]; }
    const CString& operator[](int c) const { return sSubField[static_cast<std::size_t>(c)]; }
};

struct Segment {
    int iSegID = 0;
    int iLineNo = 0;
    // Set by the reader: the raw segment it was parsed from is already the
    // text the writer would make of it (see CBillFile::parseSegment).
    bool bRawIsText = false;
    CString sSegTag;
    int iLastField = 0;
    std::array<Field, kMaxElements + 1> field;

    Field& operator[](int e) { return field[static_cast<std::size_t>(e)]; }
    const Field& operator[](int e) const { return field[static_cast<std::size_t>(e)]; }
    // Empties the elements and components in use. Every non-empty component
    // lies within iLastField and its element's iLastSubField (the parser and
    // the recount after the processing functions keep it so), except element
    // 0, which the parser never fills and which is cleared whole.
    void clearUsed() {
        bRawIsText = false;
        for (auto& s : field[0].sSubField) s.Empty();
        field[0].iLastSubField = 0;
        const int used = iLastField < kMaxElements ? iLastField : kMaxElements;
        for (int e = 1; e <= used; ++e) {
            Field& f = field[static_cast<std::size_t>(e)];
            for (int c = 0; c <= f.iLastSubField && c <= kMaxComponents; ++c)
                f.sSubField[static_cast<std::size_t>(c)].Empty();
            f.iLastSubField = 0;
        }
        for (int e = used + 1; e <= kMaxElements; ++e) field[static_cast<std::size_t>(e)].iLastSubField = 0;
        iLastField = 0;
    }
    // Empties every element and component (id and line number are kept).
    void clearFields() {
        bRawIsText = false;
        for (auto& f : field) {
            // A processing function may have filled components beyond the
            // last one recorded, so clear them all.
            for (auto& s : f.sSubField) s.Empty();
            f.iLastSubField = 0;
        }
        iLastField = 0;
    }
};

// Value of element 1 used as the segment's qualifier: its first component
// when composite, else its simple value.
inline const CString& qualifierOf(const Segment& seg) {
    const Field& f = seg[1];
    return f.iLastSubField != 0 ? f[1] : f[0];
}
