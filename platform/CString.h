// 8-bit text with value semantics, the text type of the whole engine.
//
// Bytes are the local code page; case mapping touches ASCII letters only,
// so the same bytes upper-case the same way whatever locale the GUI sets.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class CString {
public:
    CString() = default;
    CString(const char* s) : s_(s ? s : "") {}
    CString(const char* s, std::size_t n) : s_(s, n) {}
    CString(std::string s) : s_(std::move(s)) {}
    CString(std::string_view s) : s_(s) {}
    CString(std::size_t n, char c) : s_(n, c) {}

    int GetLength() const { return static_cast<int>(s_.size()); }
    bool IsEmpty() const { return s_.empty(); }
    void Empty() { s_.clear(); }
    char GetAt(int i) const { return s_[static_cast<std::size_t>(i)]; }
    char operator[](int i) const { return s_[static_cast<std::size_t>(i)]; }
    void SetAt(int i, char c) { s_[static_cast<std::size_t>(i)] = c; }

    const char* c_str() const { return s_.c_str(); }
    operator const char*() const { return s_.c_str(); }
    const std::string& str() const { return s_; }
    std::string& str() { return s_; }
    std::string_view view() const { return s_; }

    CString& MakeUpper();
    CString& MakeLower();
    CString Upper() const { CString c(*this); c.MakeUpper(); return c; }

    // Missing or out-of-range counts are clamped as MFC does.
    CString Left(int n) const;
    CString Right(int n) const;
    CString Mid(int first) const;
    CString Mid(int first, int n) const;

    int Find(char c, int start = 0) const;
    int Find(std::string_view sub, int start = 0) const;
    int ReverseFind(char c) const;
    int Replace(std::string_view from, std::string_view to);

    CString& Trim(char c = ' ');
    CString& TrimLeft(char c = ' ');
    CString& TrimRight(char c = ' ');

    CString& operator+=(const CString& o) { s_ += o.s_; return *this; }
    CString& operator+=(const char* o) { s_ += o; return *this; }
    CString& operator+=(char c) { s_ += c; return *this; }

    friend CString operator+(const CString& a, const CString& b) { return CString(a.s_ + b.s_); }
    friend CString operator+(const CString& a, const char* b) { return CString(a.s_ + b); }
    friend CString operator+(const char* a, const CString& b) { return CString(a + b.s_); }
    friend CString operator+(const CString& a, char b) { return CString(a.s_ + b); }

    friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
    // Lengths first: against a literal the length is a constant, so most
    // compares end there and the rest compare a known number of bytes inline.
    friend bool operator==(const CString& a, const char* b) { return std::string_view(a.s_) == std::string_view(b); }
    friend bool operator!=(const CString& a, const CString& b) { return a.s_ != b.s_; }
    friend bool operator!=(const CString& a, const char* b) { return !(a == b); }
    friend bool operator<(const CString& a, const CString& b) { return a.s_ < b.s_; }

private:
    std::string s_;
};

namespace vq {
inline char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
inline char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
// asciiUpper on every byte of p[0..n), eight bytes at a time.
void asciiUpperInPlace(char* p, std::size_t n);
// Whether p[0..n) holds a CR or LF, eight bytes at a time.
bool hasLineBreak(const char* p, std::size_t n);
std::string upper(std::string_view s);
bool iequals(std::string_view a, std::string_view b);
// s without blanks, tabs and line breaks at its ends.
std::string trimmed(std::string_view s);
}  // namespace vq
