// One X12 segment as the engine carries it: a tag and elements 1..30, each
// element a simple value (component 0) or components 1..20.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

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

// Where one element of a raw segment lies: offsets from the segment's start.
struct ElemSpan {
    std::uint32_t begin = 0;       // the element's text, blanks trimmed
    std::uint32_t end : 31 = 0;
    std::uint32_t composite : 1 = 0;  // holds a component separator
};

// A segment's own copy of its text, with room for a 16-byte read past the
// end of any piece of it, so that a short element is copied as one word.
class SegmentText {
public:
    static constexpr std::size_t kPad = 16;
    SegmentText() = default;
    SegmentText(const SegmentText& o) { assign(o.view()); }
    SegmentText& operator=(const SegmentText& o) {
        if (this != &o) assign(o.view());
        return *this;
    }
    void assign(std::string_view t) {
        if (t.size() + kPad > cap_) {
            cap_ = t.size() + kPad < 64 ? 64 : t.size() + kPad;
            p_.reset(new char[cap_]);
        }
        if (!t.empty()) std::memcpy(p_.get(), t.data(), t.size());
        n_ = t.size();
    }
    const char* data() const { return p_.get(); }
    std::string_view view() const { return std::string_view(p_.get(), n_); }

private:
    std::unique_ptr<char[]> p_;
    std::size_t n_ = 0, cap_ = 0;
};

struct Segment {
    int iSegID = 0;
    int iLineNo = 0;
    // Set by the reader: the raw segment it was parsed from is already the
    // text the writer would make of it (see CBillFile::parseSegment).
    bool bRawIsText = false;
    CString sSegTag;
    int iLastField = 0;

    // An element read from the file is copied into its Field only when it
    // is first looked at: most elements of most segments are only written
    // out again, and the writer takes those from the segment's text.
    Field& operator[](int e) {
        const std::uint32_t bit = 1u << (e & 31);
        if (lazy_ & bit) fillElement(e);
        used_ |= bit;
        return field[static_cast<std::size_t>(e)];
    }
    const Field& operator[](int e) const {
        if (lazy_ & (1u << (e & 31))) fillElement(e);
        return field[static_cast<std::size_t>(e)];
    }

    // Takes the elements of a raw segment: text (a copy is kept) cut by
    // spans[0 .. elements), each element filled when first looked at.
    // asWritten: each element's text is the text the writer makes of it.
    // The segment is emptied first, tag and flags included.
    void takeElements(std::string_view text, const ElemSpan* spans, int elements, char compSep, bool asWritten);
    // Whether element e is still held as text only, not yet in its Field.
    bool isUnfilled(int e) const { return (lazy_ >> (e & 31)) & 1; }
    // The text of an element still held as text only; the 16 bytes from its
    // start may be read (SegmentText::kPad).
    std::string_view unfilledText(int e) const {
        const ElemSpan& s = spans_[static_cast<std::size_t>(e - 1)];
        return std::string_view(text_.data() + s.begin, s.end - s.begin);
    }
    // Element e's simple value (component 0), without filling the element.
    std::string_view simpleValue(int e) const {
        if (isUnfilled(e))
            return spans_[static_cast<std::size_t>(e - 1)].composite ? std::string_view() : unfilledText(e);
        return field[static_cast<std::size_t>(e)][0].view();
    }
    bool simpleValueIs(int e, std::string_view v) const { return simpleValue(e) == v; }
    // Whether an unfilled element is non-empty with its last component
    // non-empty, as the recount after the processing functions wants it: a
    // simple value (never empty), or a composite one as the writer writes it.
    bool unfilledIsCounted(int e) const {
        return textAsWritten_ || !spans_[static_cast<std::size_t>(e - 1)].composite;
    }
    // Whether the text of each unfilled element is the writer's text of it
    // when the component separator is compSep.
    bool unfilledAsWritten(char compSep) const { return textAsWritten_ && compSep == textCompSep_; }

    // Empties the elements and components in use: those filled from the
    // text or looked at since the segment was last emptied. Every
    // non-empty component of such an element lies within its iLastSubField
    // (the parser and the recount after the processing functions keep it
    // so), except in element 0, which the parser never fills and which is
    // cleared whole.
    void clearUsed() {
        bRawIsText = false;
        lazy_ = 0;
        for (std::uint32_t u = used_; u != 0; u &= u - 1) {
            const int e = __builtin_ctz(u);
            if (e > kMaxElements) break;
            Field& f = field[static_cast<std::size_t>(e)];
            const int last = e == 0 ? kMaxComponents : f.iLastSubField;
            for (int c = 0; c <= last && c <= kMaxComponents; ++c) f.sSubField[static_cast<std::size_t>(c)].Empty();
            f.iLastSubField = 0;
        }
        used_ = 0;
        iLastField = 0;
    }
    // Empties every element and component (id and line number are kept).
    void clearFields() {
        bRawIsText = false;
        lazy_ = used_ = 0;
        for (auto& f : field) {
            // A processing function may have filled components beyond the
            // last one recorded, so clear them all.
            for (auto& s : f.sSubField) s.Empty();
            f.iLastSubField = 0;
        }
        iLastField = 0;
    }

private:
    void fillElement(int e) const;

    mutable std::array<Field, kMaxElements + 1> field;
    // Elements held as text only (bit e for element e), and elements that
    // may hold text in their Field (filled or looked at).
    mutable std::uint32_t lazy_ = 0;
    mutable std::uint32_t used_ = 0;
    SegmentText text_;
    std::array<ElemSpan, kMaxElements> spans_{};
    char textCompSep_ = 0;
    bool textAsWritten_ = false;
};

// Value of element 1 used as the segment's qualifier: its first component
// when composite, else its simple value.
inline const CString& qualifierOf(const Segment& seg) {
    const Field& f = seg[1];
    return f.iLastSubField != 0 ? f[1] : f[0];
}
