/*
 * Clamped substring, search, replace and trim operations on 8-bit text, with case mapping that
 * touches ASCII letters only. The CString members work on the one std::string they hold; case
 * mapping and trimming change it in place and return the object, so calls chain. The last
 * functions take raw bytes eight at a time: bit arithmetic marks the wanted bytes of a word, and a
 * final overlapping word covers the tail. Below eight bytes no full word can be loaded, so a plain
 * loop runs instead.
 */
#include "platform/CString.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vq {
std::string upper(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = asciiUpper(c);
    return r;
}
bool iequals(std::string_view a, std::string_view b) {
    // Settling the lengths first also keeps b[i] within bounds in the loop.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiUpper(a[i]) != asciiUpper(b[i])) return false;
    return true;
}
std::string trimmed(std::string_view s) {
    const char* ws = " \t\r\n\v\f";
    std::size_t a = s.find_first_not_of(ws);
    // Empty or all-blank text ends here, so the find_last_not_of below is sure to find a byte.
    if (a == std::string_view::npos) return {};
    return std::string(s.substr(a, s.find_last_not_of(ws) - a + 1));
}
}  // namespace vq

CString& CString::MakeUpper() {
    for (char& c : s_) c = vq::asciiUpper(c);
    return *this;
}

CString& CString::MakeLower() {
    for (char& c : s_) c = vq::asciiLower(c);
    return *this;
}

CString CString::Left(int n) const {
    if (n <= 0) return CString();
    return CString(s_.substr(0, static_cast<std::size_t>(n)));
}

CString CString::Right(int n) const {
    if (n <= 0) return CString();
    if (static_cast<std::size_t>(n) >= s_.size()) return *this;
    return CString(s_.substr(s_.size() - static_cast<std::size_t>(n)));
}

CString CString::Mid(int first) const {
    if (first < 0) first = 0;
    // substr throws for a start beyond the end, hence the test.
    if (static_cast<std::size_t>(first) >= s_.size()) return CString();
    return CString(s_.substr(static_cast<std::size_t>(first)));
}

CString CString::Mid(int first, int n) const {
    // A negative start moves to 0 while n stays as given: Mid(-2, 3) of "abcde" is "abc".
    if (first < 0) first = 0;
    if (n <= 0 || static_cast<std::size_t>(first) >= s_.size()) return CString();
    return CString(s_.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(n)));
}

int CString::Find(char c, int start) const {
    if (start < 0) start = 0;
    auto p = s_.find(c, static_cast<std::size_t>(start));
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::Find(std::string_view sub, int start) const {
    if (start < 0) start = 0;
    // A start equal to the length passes, and an empty sub is found there.
    if (static_cast<std::size_t>(start) > s_.size()) return -1;
    auto p = s_.find(sub, static_cast<std::size_t>(start));
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::ReverseFind(char c) const {
    auto p = s_.rfind(c);
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::Replace(std::string_view from, std::string_view to) {
    // An empty from would match at every position and the loop would never end.
    if (from.empty()) return 0;
    int n = 0;
    std::size_t pos = 0;
    while ((pos = s_.find(from, pos)) != std::string::npos) {
        s_.replace(pos, from.size(), to);
        // The search resumes behind the inserted text, so a replacement containing from is not
        // replaced again: "a" by "aa" turns "aba" into "aabaa" and returns 2.
        pos += to.size();
        ++n;
    }
    return n;
}

CString& CString::Trim(char c) { return TrimLeft(c).TrimRight(c); }

CString& CString::TrimLeft(char c) {
    auto p = s_.find_first_not_of(c);
    if (p == std::string::npos) s_.clear();
    else s_.erase(0, p);
    return *this;
}

CString& CString::TrimRight(char c) {
    auto p = s_.find_last_not_of(c);
    if (p == std::string::npos) s_.clear();
    else s_.erase(p + 1);
    return *this;
}

namespace vq {
namespace {
// 0x80 in each byte of x that is 'a'..'z': at least 'a', not above 'z', and
// ASCII (high bit clear).
inline std::uint64_t lowerLetters(std::uint64_t x) {
    // With the high bits cleared no sum carries into the next byte. 'a' is 0x61 and 0x61 + 0x1f =
    // 0x80 sets the high bit, while 0x60 gives 0x7f; 'z' + 5 = 0x7f leaves it clear, and the byte
    // after 'z' gives 0x80.
    const std::uint64_t seven = x & 0x7f7f7f7f7f7f7f7fULL;
    const std::uint64_t atLeastA = seven + 0x1f1f1f1f1f1f1f1fULL;
    const std::uint64_t aboveZ = seven + 0x0505050505050505ULL;
    return atLeastA & ~aboveZ & ~x & 0x8080808080808080ULL;
}
// Nonzero when a byte of x is zero.
inline std::uint64_t zeroByte(std::uint64_t x) {
    // A borrow can also mark a 0x01 byte above a real zero, so use the result only as zero or
    // nonzero, not as a position.
    return (x - 0x0101010101010101ULL) & ~x & 0x8080808080808080ULL;
}
inline std::uint64_t load(const char* p) {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    return x;
}
}  // namespace

void asciiUpperInPlace(char* p, std::size_t n) {
    if (n < 8) {
        for (std::size_t i = 0; i < n; ++i) p[i] = asciiUpper(p[i]);
        return;
    }
    auto upper8 = [](char* q) {
        std::uint64_t x = load(q);
        std::uint64_t lower = lowerLetters(x);
        if (lower == 0) return;
        // The mark 0x80 shifted right by two is 0x20, the bit that separates 'a' (0x61) from 'A'
        // (0x41).
        x ^= lower >> 2;
        std::memcpy(q, &x, 8);
    };
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: the bytes from 'a' to 'z' lose 0x20.
    const __m128i below = _mm_set1_epi8('a' - 1), above = _mm_set1_epi8('z' + 1), bit = _mm_set1_epi8(0x20);
    for (; i + 16 <= n; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        // The compares are signed: bytes from 0x80 up count as negative, fail the first test and
        // stay unchanged.
        __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(v, below), _mm_cmpgt_epi8(above, v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_sub_epi8(v, _mm_and_si128(lower, bit)));
    }
#endif
    for (; i + 8 <= n; i += 8) upper8(p + i);
    // The last word overlaps bytes already done: upper-casing twice is the same.
    if (i < n) upper8(p + n - 8);
}

bool hasLineBreak(const char* p, std::size_t n) {
    auto breaks8 = [](const char* q) {
        std::uint64_t x = load(q);
        // The xor turns a matching LF or CR into a zero byte.
        return (zeroByte(x ^ 0x0a0a0a0a0a0a0a0aULL) | zeroByte(x ^ 0x0d0d0d0d0d0d0d0dULL)) != 0;
    };
    if (n < 8) {
        for (std::size_t i = 0; i < n; ++i)
            if (p[i] == '\n' || p[i] == '\r') return true;
        return false;
    }
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        if (breaks8(p + i)) return true;
    // The last word overlaps bytes already looked at.
    return i < n && breaks8(p + n - 8);
}
}  // namespace vq
