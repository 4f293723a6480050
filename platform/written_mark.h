// How much of a file being written is on file, for a reader that follows
// its writer: the reader reads only bytes the writer has written whole,
// waits at the mark for more, and learns where the file ends or that the
// writer failed (then every read fails, also one after the end was known).
#pragma once

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace vq {

class WrittenMark {
public:
    WrittenMark() = default;
    WrittenMark(const WrittenMark&) = delete;
    WrittenMark& operator=(const WrittenMark&) = delete;
    ~WrittenMark() {
        if (fd_ >= 0) ::close(fd_);
    }

    // Writer: a descriptor that reads the file, handed to the reader.
    void publish(int readFd) {
        {
            std::lock_guard<std::mutex> lk(m_);
            if (fd_ >= 0) ::close(fd_);
            fd_ = readFd;
            published_ = true;
        }
        cv_.notify_all();
    }
    // Writer: the file holds its first `written` bytes.
    void advance(long long written) {
        {
            std::lock_guard<std::mutex> lk(m_);
            if (written > written_) written_ = written;
        }
        cv_.notify_all();
    }
    // Writer: the file is whole at size bytes.
    void finish(long long size) {
        {
            std::lock_guard<std::mutex> lk(m_);
            written_ = size;
            ended_ = true;
        }
        cv_.notify_all();
    }
    // Writer: the file is not to be read on, whatever was written.
    void fail() {
        {
            std::lock_guard<std::mutex> lk(m_);
            failed_.store(true, std::memory_order_relaxed);
            published_ = true;
        }
        cv_.notify_all();
    }

    // Reader: the descriptor, waited for; -1 when the writer failed first.
    // It is the caller's from here on.
    int takeReader() {
        std::unique_lock<std::mutex> lk(m_);
        cv_.wait(lk, [&] { return published_; });
        const int fd = failed() ? -1 : fd_;
        if (fd < 0 && fd_ >= 0) ::close(fd_);
        fd_ = -1;
        return fd;
    }
    // Reader: waits until more than `at` bytes are on file, or the end or a
    // failure is known. The bytes on file (`at` itself: the end), or -1.
    long long waitBeyond(long long at) {
        std::unique_lock<std::mutex> lk(m_);
        if (!(failed() || ended_ || written_ > at)) ++waits_;
        cv_.wait(lk, [&] { return failed() || ended_ || written_ > at; });
        if (failed()) return -1;
        return written_ > at ? written_ : at;
    }
    bool failed() const { return failed_.load(std::memory_order_relaxed); }
    // How often a reader had caught up with the writer and waited.
    int waits() {
        std::lock_guard<std::mutex> lk(m_);
        return waits_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int fd_ = -1;
    bool published_ = false, ended_ = false;
    long long written_ = 0;
    int waits_ = 0;
    std::atomic<bool> failed_{false};
};

}  // namespace vq
