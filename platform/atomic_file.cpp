#include "platform/atomic_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <dirent.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <thread>

namespace vq {

// The writer of the blocks handed over: one block at a time, while the
// caller fills the next. Blocks pushed on to the disk are also synced every
// kSyncEvery bytes by a second thread, through a descriptor of the file's
// own (syncFd): the file system commits what it allocated for them then, and
// the commit's sync has little left (its cost grows with what the commit
// holds). Those syncs report nothing: an error of the writes is reported to
// each descriptor once, so the commit's own sync still sees it.
struct AtomicFile::Background {
    static constexpr off_t kSyncEvery = 8 << 20;
    std::mutex m;
    std::condition_variable cv;
    std::string block;
    bool busy = false, stop = false, syncWanted = false;
    int error = 0;
    int syncFd = -1;
    std::thread thread, syncer;

    // start: where in the file the first block handed over goes; syncPath,
    // when not empty, the file's name, for syncFd.
    Background(FILE* fp, bool pushToDisk, off_t start, const std::string& syncPath,
               std::function<void(long long)> written) {
        if (pushToDisk && !syncPath.empty()) syncFd = ::open(syncPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        thread = std::thread([this, fp, pushToDisk, start, written = std::move(written)] {
            off_t pushed = start;  // the end of what was started on its way to the disk
            off_t unsynced = 0;    // pushed since a sync was last asked for
            off_t onFile = start;  // the end of what left stdio's buffer
            std::unique_lock<std::mutex> lk(m);
            for (;;) {
                cv.wait(lk, [this] { return busy || stop; });
                if (!busy) return;
                lk.unlock();
                int err = std::fwrite(block.data(), 1, block.size(), fp) == block.size() ? 0 : (errno ? errno : EIO);
                if (!err && pushToDisk) {
                    // The block leaves stdio's buffer, and its writeback
                    // starts now rather than at the commit's fsync.
                    if (std::fflush(fp) != 0) {
                        err = errno ? errno : EIO;
                    } else {
                        const off_t n = static_cast<off_t>(block.size());
                        ::sync_file_range(::fileno(fp), pushed, n, SYNC_FILE_RANGE_WRITE);
                        pushed += n;
                        unsynced += n;
                    }
                }
                if (!err && written) {
                    if (!pushToDisk && std::fflush(fp) != 0) err = errno ? errno : EIO;
                    onFile += static_cast<off_t>(block.size());
                    if (!err) written(static_cast<long long>(onFile));
                }
                lk.lock();
                if (err && !error) error = err;
                if (unsynced >= kSyncEvery && syncFd >= 0) {
                    unsynced = 0;
                    syncWanted = true;
                }
                block.clear();
                busy = false;
                cv.notify_all();
            }
        });
        if (syncFd >= 0)
            syncer = std::thread([this] {
                std::unique_lock<std::mutex> lk(m);
                for (;;) {
                    cv.wait(lk, [this] { return syncWanted || stop; });
                    if (!syncWanted) return;
                    syncWanted = false;
                    lk.unlock();
                    ::fdatasync(syncFd);  // reports nothing (see above)
                    lk.lock();
                }
            });
    }
    void wait(std::unique_lock<std::mutex>& lk) { cv.wait(lk, [this] { return !busy; }); }
    ~Background() {
        {
            std::unique_lock<std::mutex> lk(m);
            wait(lk);
            stop = true;
            syncWanted = false;  // the commit syncs what is left
        }
        cv.notify_all();
        thread.join();
        if (syncer.joinable()) syncer.join();
        if (syncFd >= 0) ::close(syncFd);
    }
};

AtomicFile::AtomicFile() = default;
AtomicFile::~AtomicFile() { abandon(); }

void AtomicFile::writeInBackground(bool pushToDisk, std::function<void(long long)> written) {
    if (!fp_ || bg_) return;
    const off_t at = ::ftello(fp_);
    bg_ = std::make_unique<Background>(fp_, pushToDisk && at >= 0, at < 0 ? 0 : at, temp_, std::move(written));
}

void AtomicFile::waitForWrites() {
    if (!bg_) return;
    std::unique_lock<std::mutex> lk(bg_->m);
    bg_->wait(lk);
    // Copying the error on the caller's side means the thread never touches failed_ and error_; an
    // earlier failure keeps its message.
    if (bg_->error && !failed_) {
        failed_ = true;
        error_ = std::strerror(bg_->error);
    }
}

void AtomicFile::stopBackground() {
    waitForWrites();
    bg_.reset();
}

bool AtomicFile::open(const std::string& target, unsigned mode) {
    abandon();
    target_ = target;
    failed_ = false;
    error_.clear();
    // The name carries the writer's process id and the file its lock, so
    // that a later run can tell the leftover of a killed writer.
    int fd = createTempFile(target, temp_, 0600, &error_);
    if (fd < 0) return false;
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
    buf_.append(data);
    // Small pieces gather to 1 MB. With the thread running, a block's failure shows only at a
    // later flush or in commit().
    if (buf_.size() >= (1u << 20)) flushBuffer();
    return !failed_;
}

bool AtomicFile::flushBuffer() {
    if (!fp_ || buf_.empty()) return !failed_;
    if (bg_) {
        // The block before must be written first: blocks go in order.
        waitForWrites();
        {
            std::lock_guard<std::mutex> lk(bg_->m);
            // The swap hands the bytes over without a copy and brings back the emptied string.
            std::swap(buf_, bg_->block);
            bg_->busy = true;
        }
        bg_->cv.notify_all();
        buf_.clear();
        return !failed_;
    }
    if (std::fwrite(buf_.data(), 1, buf_.size(), fp_) != buf_.size()) {
        failed_ = true;
        error_ = std::strerror(errno);
    }
    buf_.clear();
    return !failed_;
}

bool AtomicFile::commit(bool noReplace) {
    if (!fp_) return false;
    // Each step needs the one before: the buffer goes out, the thread finishes with fp_, fflush
    // passes the bytes to the kernel and fsync to the disk. Renaming only after that means the
    // target never shows a half-written file.
    flushBuffer();
    stopBackground();
    bool ok = !failed_ && std::fflush(fp_) == 0 && ::fsync(::fileno(fp_)) == 0;
    if (!ok && error_.empty()) error_ = std::strerror(errno);
    // fclose runs even after a failure, to release the handle, but its own error counts only when
    // nothing failed earlier.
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
    // With the name cleared, abandon() has nothing left to unlink.
    temp_.clear();
    return ok;
}

void AtomicFile::abandon() {
    buf_.clear();
    // The thread writes through fp_ and must end before fclose.
    stopBackground();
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
    // The chain stops at the first failure, and the destructor of f then removes the temporary.
    // Empty data gives an empty file.
    bool ok = f.open(path, mode) && f.write(data) && f.commit();
    if (!ok && error) *error = f.error();
    return ok;
}

namespace {
// The thread of closeInBackground, started at its first use and stopped, the
// descriptors left closed, when the program ends.
class BackgroundCloser {
public:
    ~BackgroundCloser() {
        {
            std::lock_guard<std::mutex> lk(m_);
            stop_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    void add(int fd, const std::string& syncFolder) {
        {
            std::lock_guard<std::mutex> lk(m_);
            jobs_.push_back(Job{fd, syncFolder});
            if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        }
        cv_.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lk(m_);
        cv_.wait(lk, [this] { return jobs_.empty() && !busy_; });
    }

private:
    void run() {
        std::unique_lock<std::mutex> lk(m_);
        for (;;) {
            cv_.wait(lk, [this] { return stop_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            const Job job = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
            lk.unlock();
            if (job.fd >= 0) ::close(job.fd);
            if (!job.syncFolder.empty()) {
                int dir = ::open(job.syncFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (dir >= 0) {
                    ::fsync(dir);  // an extra sync: its outcome changes nothing
                    ::close(dir);
                }
            }
            lk.lock();
            busy_ = false;
            cv_.notify_all();
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    struct Job {
        int fd;
        std::string syncFolder;
    };
    std::deque<Job> jobs_;
    bool busy_ = false, stop_ = false;
    std::thread thread_;
};
BackgroundCloser& backgroundCloser() {
    static BackgroundCloser c;
    return c;
}
}  // namespace

void closeInBackground(int fd, const std::string& syncFolder) {
    if (fd >= 0 || !syncFolder.empty()) backgroundCloser().add(fd, syncFolder);
}

void waitForBackgroundCloses() { backgroundCloser().wait(); }

// Both names must be on one file system, as a hard link cannot cross to another. For a moment both
// exist. When link() fails, errno is left for the caller, and commit() reads it.
bool renameNoReplace(const std::string& from, const std::string& to) {
    // link() fails with EEXIST rather than replacing; then drop the old name.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

}  // namespace vq

namespace vq {
bool copyFileAtomic(const std::string& from, const std::string& to, unsigned mode, std::string* error) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    AtomicFile out;
    bool ok = out.open(to, mode);
    bool readFailed = false;
    if (ok) {
        // The kernel copies the bytes itself where it can; otherwise they go
        // through a buffer.
        int fd = ::fileno(out.handle());
        bool inKernel = true;
        for (;;) {
            ssize_t n = inKernel ? ::copy_file_range(in, nullptr, fd, nullptr, 1 << 30, 0) : -1;
            if (n > 0) continue;
            if (n == 0) break;
            if (errno == EINTR) continue;
            if (inKernel && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                             errno == EBADF)) {
                inKernel = false;
                break;
            }
            readFailed = true;
            break;
        }
        if (!inKernel) {
            std::string buf(1 << 20, '\0');
            while (ok) {
                ssize_t n = ::read(in, buf.data(), buf.size());
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) readFailed = true;
                if (n <= 0) break;
                ok = out.write(std::string_view(buf.data(), static_cast<std::size_t>(n)));
            }
        }
    }
    ::close(in);
    ok = ok && !readFailed && out.commit();
    if (!ok && error) *error = out.error().empty() ? "read error" : out.error();
    return ok;
}
namespace {
constexpr char kTempMark[] = ".vq";     // between the target's name and the process id
constexpr char kTempEnd[] = ".tmp";     // the last part of the name
constexpr std::size_t kTempRandom = 6;  // random letters and digits after the "-"
constexpr char kTempChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool isTempChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
}  // namespace

long tempFileOwner(const std::string& name) {
    // NAME ".vq" PID "-" XXXXXX ".tmp", NAME not empty, PID 1 to 9 digits.
    const std::size_t endLen = sizeof kTempEnd - 1, markLen = sizeof kTempMark - 1;
    if (name.size() < 1 + markLen + 1 + 1 + kTempRandom + endLen) return 0;
    if (name.compare(name.size() - endLen, endLen, kTempEnd) != 0) return 0;
    const std::size_t rnd = name.size() - endLen - kTempRandom;
    for (std::size_t i = rnd; i < rnd + kTempRandom; ++i)
        if (!isTempChar(name[i])) return 0;
    if (name[rnd - 1] != '-') return 0;
    std::size_t d = rnd - 1;  // one past the last digit of the process id
    std::size_t first = d;
    while (first > 0 && name[first - 1] >= '0' && name[first - 1] <= '9') --first;
    if (first == d || d - first > 9 || name[first] == '0') return 0;
    if (first < markLen + 1 || name.compare(first - markLen, markLen, kTempMark) != 0) return 0;
    long pid = 0;
    for (std::size_t i = first; i < d; ++i) pid = pid * 10 + (name[i] - '0');
    return pid;
}

namespace {
std::mutex& tempNameLock() {
    static std::mutex m;
    return m;
}
std::mt19937_64& tempNameRng() {
    static std::mt19937_64 rng{std::random_device{}() ^ static_cast<unsigned long long>(::getpid())};
    return rng;
}
}  // namespace

void setTempNameSeed(unsigned long long seed) {
    std::lock_guard<std::mutex> lk(tempNameLock());
    tempNameRng().seed(seed);
}

int createTempFile(const std::string& target, std::string& temp, unsigned mode, std::string* error) {
    std::mutex& m = tempNameLock();
    std::mt19937_64& rng = tempNameRng();
    const std::string stem = target + kTempMark + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = stem;
        {
            std::lock_guard<std::mutex> lk(m);
            for (std::size_t i = 0; i < kTempRandom; ++i) name += kTempChars[rng() % (sizeof kTempChars - 1)];
        }
        name += kTempEnd;
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
        if (fd < 0) {
            if (errno == EEXIST) continue;
            if (error) *error = std::strerror(errno);
            temp.clear();
            return -1;
        }
        ::flock(fd, LOCK_EX | LOCK_NB);
        temp = std::move(name);
        return fd;
    }
    if (error) *error = "no free temporary file name";
    temp.clear();
    return -1;
}

namespace {

// Signal 0 only tests for the process, and EPERM means it exists but may not be signalled. pid
// must be above 0, since kill takes 0 and negative numbers as groups.
bool processAlive(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }
}  // namespace

// On true the caller owns fd, and with it the lock, and must close it; on false fd is -1.
bool lockTempFile(const std::string& path, int& fd) {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    ::close(fd);
    fd = -1;
    return false;
}

int removeStaleTemps(const std::string& folder, std::vector<std::string>* removed) {
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d) return 0;
    int n = 0;
    const long self = static_cast<long>(::getpid());
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        long pid = tempFileOwner(name);
        if (pid <= 0 || pid == self || processAlive(pid)) continue;
        const std::string path = (folder.empty() ? std::string(".") : folder) + "/" + name;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // A writer holds its file locked; a file nobody holds is left over.
        int fd;
        if (!lockTempFile(path, fd)) continue;
        if (::unlink(path.c_str()) == 0) {
            ++n;
            if (removed) removed->push_back(path);
        }
        ::close(fd);
    }
    ::closedir(d);
    return n;
}

}  // namespace vq
