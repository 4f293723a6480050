#include "platform/atomic_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vq {

bool AtomicFile::open(const std::string& target, unsigned mode) {
    abandon();
    target_ = target;
    failed_ = false;
    error_.clear();
    temp_ = target + ".tmpXXXXXX";
    int fd = ::mkstemp(temp_.data());
    if (fd < 0) {
        error_ = std::strerror(errno);
        temp_.clear();
        return false;
    }
    ::fchmod(fd, static_cast<mode_t>(mode));
    fp_ = ::fdopen(fd, "wb");
    if (!fp_) {
        error_ = std::strerror(errno);
        ::close(fd);
        ::unlink(temp_.c_str());
        temp_.clear();
        return false;
    }
    return true;
}

bool AtomicFile::write(std::string_view data) {
    if (!fp_) return false;
    if (!data.empty() && std::fwrite(data.data(), 1, data.size(), fp_) != data.size()) {
        failed_ = true;
        error_ = std::strerror(errno);
    }
    return !failed_;
}

bool AtomicFile::commit(bool noReplace) {
    if (!fp_) return false;
    bool ok = !failed_ && std::fflush(fp_) == 0 && ::fsync(::fileno(fp_)) == 0;
    if (!ok && error_.empty()) error_ = std::strerror(errno);
    if (std::fclose(fp_) != 0 && ok) {
        ok = false;
        error_ = std::strerror(errno);
    }
    fp_ = nullptr;
    if (ok) {
        if (noReplace) ok = renameNoReplace(temp_, target_);
        else ok = ::rename(temp_.c_str(), target_.c_str()) == 0;
        if (!ok) error_ = noReplace && errno == EEXIST ? "file exists" : std::strerror(errno);
    }
    if (!ok) ::unlink(temp_.c_str());
    temp_.clear();
    return ok;
}

void AtomicFile::abandon() {
    if (fp_) {
        std::fclose(fp_);
        fp_ = nullptr;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

bool writeFileAtomic(const std::string& path, std::string_view data, unsigned mode, std::string* error) {
    AtomicFile f;
    bool ok = f.open(path, mode) && f.write(data) && f.commit();
    if (!ok && error) *error = f.error();
    return ok;
}

bool renameNoReplace(const std::string& from, const std::string& to) {
    // link() fails with EEXIST rather than replacing; then drop the old name.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

}  // namespace vq
