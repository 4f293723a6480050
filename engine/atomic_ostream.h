// An output stream over an AtomicFile, for writers that speak std::ostream
// (report rows, headers) but must not leave a half-written file: nothing
// appears under the target name until commit succeeds.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>

#include "platform/atomic_file.h"

namespace vq {

class AtomicOStream : public std::ostream {
public:
    AtomicOStream() : std::ostream(&buf_) {}
    bool open(const std::string& target) {
        clear();
        return file_.open(target);
    }
    // Commits when every write succeeded; otherwise removes the temporary.
    bool commit() {
        flush();
        if (!good()) {
            file_.abandon();
            return false;
        }
        return file_.commit();
    }
    void abandon() { file_.abandon(); }
    const AtomicFile& file() const { return file_; }

private:
    class Buf : public std::streambuf {
    public:
        explicit Buf(AtomicFile& f) : f_(f) {}

    protected:
        std::streamsize xsputn(const char* s, std::streamsize n) override {
            return f_.write(std::string_view(s, static_cast<std::size_t>(n))) ? n : 0;
        }
        int_type overflow(int_type c) override {
            if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
            char ch = traits_type::to_char_type(c);
            return f_.write(std::string_view(&ch, 1)) ? c : traits_type::eof();
        }

    private:
        AtomicFile& f_;
    };
    AtomicFile file_;
    Buf buf_{file_};
};

}  // namespace vq
