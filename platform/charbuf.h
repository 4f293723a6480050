// A growable byte buffer with an inlined append, for building the lines the
// writers emit millions of times.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace vq {

class CharBuf {
public:
    void clear() { n_ = 0; }
    void put(const char* p, std::size_t len) {
        if (n_ + len > buf_.size()) buf_.resize((n_ + len) * 2 + 64);
        char* d = buf_.data() + n_;
        // Most pieces are a few bytes: a plain loop beats a call to memcpy.
        if (len <= 16)
            for (std::size_t i = 0; i < len; ++i) d[i] = p[i];
        else
            std::memcpy(d, p, len);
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
