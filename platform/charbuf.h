// A growable byte buffer with an inlined append, for building the lines the
// writers emit millions of times.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace vq {

// Whether every std::string buffer holds at least 16 bytes: true of the
// library's string with its 15-character inline buffer, which it leaves only
// for a heap buffer of more than 15 characters and their terminator.
#if defined(_GLIBCXX_USE_CXX11_ABI) && _GLIBCXX_USE_CXX11_ABI
inline constexpr bool kStringBuffersHold16 = true;
#else
inline constexpr bool kStringBuffersHold16 = false;
#endif

// Whether the 16 bytes at s.data() lie in s's buffer, so a short text can be
// read as one 16-byte word (the bytes past its end are not its own).
inline bool sixteenBytesReadable(const std::string& s) { return kStringBuffersHold16 || s.capacity() >= 15; }

class CharBuf {
public:
    void clear() { n_ = 0; }
    void put(const char* p, std::size_t len) {
        if (n_ + len > buf_.size()) buf_.resize((n_ + len) * 2 + 64);
        char* d = buf_.data() + n_;
        // Most pieces are a few bytes: up to 16 they go as two overlapping
        // fixed-size copies (made inline, reading only the piece), longer
        // ones by memcpy.
        if (len >= 8 && len <= 16) {
            std::memcpy(d, p, 8);
            std::memcpy(d + len - 8, p + len - 8, 8);
        } else if (len >= 4 && len < 8) {
            std::memcpy(d, p, 4);
            std::memcpy(d + len - 4, p + len - 4, 4);
        } else if (len > 0 && len < 4) {
            d[0] = p[0];
            d[len / 2] = p[len / 2];
            d[len - 1] = p[len - 1];
        } else if (len > 16) {
            std::memcpy(d, p, len);
        }
        n_ += len;
    }
    void put(std::string_view s) { put(s.data(), s.size()); }
    void put(char c) {
        if (n_ + 1 > buf_.size()) buf_.resize(n_ * 2 + 64);
        buf_[n_++] = c;
    }
    // Room for n more bytes at the end: write them through the pointer, then
    // hand the end of what was written to advance().
    char* room(std::size_t n) {
        if (n_ + n > buf_.size()) buf_.resize((n_ + n) * 2 + 64);
        return buf_.data() + n_;
    }
    void advance(const char* end) { n_ = static_cast<std::size_t>(end - buf_.data()); }
    // Drops the last n bytes.
    void shrink(std::size_t n) { n_ -= n; }
    char* data() { return buf_.data(); }
    const char* data() const { return buf_.data(); }
    std::size_t size() const { return n_; }
    std::string_view view() const { return {buf_.data(), n_}; }

private:
    std::vector<char> buf_;
    std::size_t n_ = 0;
};

}  // namespace vq
