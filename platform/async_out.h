// Output files written by a background thread. The caller formats into 1 MB
// blocks as with any ostream; each full block goes through a bounded queue
// to one writer thread, which writes the blocks of every file in the order
// they were handed over. Memory stays bounded (the queue holds a few blocks;
// a caller that gets ahead waits), and the caller's thread never waits on
// the disk while the queue has room.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/charbuf.h"

namespace vq {

class OutputThread;

class AsyncFileBuf : public std::streambuf {
public:
    explicit AsyncFileBuf(OutputThread& writer) : writer_(writer) {}
    ~AsyncFileBuf() override { close(); }
    AsyncFileBuf(const AsyncFileBuf&) = delete;
    AsyncFileBuf& operator=(const AsyncFileBuf&) = delete;

    // Creates or truncates path (mode 0666 less the umask, as an ofstream
    // does). With writeback, written blocks are sent on to the disk as they
    // go, so that a later fsync has little left to wait for.
    bool open(const std::string& path, bool writeback = false);
    // Takes over fd, a file open for writing (closed by close()).
    bool adopt(int fd, bool writeback = false);
    bool isOpen() const { return fd_ >= 0; }
    // Hands over what is buffered and waits until all of it is written;
    // false when any write of this file failed.
    bool finish();
    // finish(), then closes the file; false when anything failed. With
    // durable, the data is on the disk before the file is closed.
    bool close(bool durable = false);
    bool failed() const;

    // Room for n more bytes straight in the block being filled, handing the
    // block over first when it has less; nullptr when the file is not open
    // or n is more than a block. Write through the pointer, then hand the
    // end of what was written to commit().
    char* room(std::size_t n);
    void commit(char* end) { pbump(static_cast<int>(end - pptr())); }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override { return finish() ? 0 : -1; }

private:
    friend class OutputThread;
    void handOver();
    void takeBlock();

    OutputThread& writer_;
    int fd_ = -1;
    bool writeback_ = false;
    long long written_ = 0;   // bytes written so far (writer thread)
    long long unsynced_ = 0;  // bytes written since a sync was last asked for (writer thread)
    int pending_ = 0;         // blocks queued and not yet written (under the writer's lock)
    bool syncing_ = false;    // a sync of the file asked for and not yet done (under the writer's lock)
    int error_ = 0;           // first errno of a failed write or sync (under the writer's lock)
    std::unique_ptr<char[]> block_;
};

// The writer thread and its queue, shared by the files of one run, and a
// thread that syncs the files written with writeback as they grow: every
// kSyncEvery bytes of one such file it syncs that file's data, so the file
// system commits what was allocated for it then rather than all at once in
// the sync at the end (which then has little left: the commit's cost grows
// with what it holds). A failed sync counts as a failed write of the file.
class OutputThread {
public:
    explicit OutputThread(int maxQueued = 8);
    ~OutputThread();
    OutputThread(const OutputThread&) = delete;
    OutputThread& operator=(const OutputThread&) = delete;

private:
    friend class AsyncFileBuf;
    static constexpr std::size_t kBlock = 1 << 20;
    static constexpr long long kSyncEvery = 8ll << 20;
    struct Job {
        AsyncFileBuf* file;
        std::unique_ptr<char[]> data;
        std::size_t len;
    };
    void push(AsyncFileBuf* file, std::unique_ptr<char[]> data, std::size_t len);
    std::unique_ptr<char[]> freeBlock();
    // Waits until every block of file is written and no sync of it is
    // under way or asked for.
    void waitFor(AsyncFileBuf* file);
    void run();
    void runSyncs();

    std::mutex m_;
    std::condition_variable changed_;
    std::deque<Job> queue_;
    std::deque<AsyncFileBuf*> syncs_;  // files to sync, each at most once
    std::vector<std::unique_ptr<char[]>> spare_;
    std::size_t maxQueued_;
    bool stop_ = false;
    std::thread thread_, syncThread_;
};

// A thread of its own that runs a handler over batches of bytes, in the
// order they were filled. The caller writes records into buffer() and calls
// ended() after each; a full batch goes over through a queue of a few
// batches (a caller that gets ahead waits), so memory stays bounded. The
// handler sees whole batches only, so a record never spans two.
class BatchThread {
public:
    using Handler = std::function<void(const CharBuf&)>;
    explicit BatchThread(Handler handler, std::size_t batch = 64 << 10, std::size_t maxQueued = 4);
    ~BatchThread() { finish(); }
    BatchThread(const BatchThread&) = delete;
    BatchThread& operator=(const BatchThread&) = delete;

    CharBuf& buffer() { return cur_; }
    void ended() {
        if (cur_.size() >= batch_) handOver();
    }
    // Hands over what is left, waits until the handler has run over all of
    // it, then stops the thread. False when the handler threw: it is given
    // nothing after that.
    bool finish();

private:
    void handOver();
    void run();

    Handler handler_;
    const std::size_t batch_, maxQueued_;
    CharBuf cur_;  // the caller's
    std::mutex m_;
    std::condition_variable changed_;
    std::deque<CharBuf> queue_;
    std::vector<CharBuf> spare_;
    bool stop_ = false;
    bool failed_ = false;  // the thread's until it is joined
    std::thread thread_;
};

// Pieces of the records callers write into a BatchThread's batches: a
// number as four bytes, and bytes after their count; BatchRecords reads them
// back in the same order on the thread.
inline char* putBatchNumber(char* d, std::size_t v) {
    const auto n = static_cast<std::uint32_t>(v);
    std::memcpy(d, &n, sizeof n);
    return d + sizeof n;
}
struct BatchRecords {
    const char* p;
    std::size_t number() {
        std::uint32_t n;
        std::memcpy(&n, p, sizeof n);
        p += sizeof n;
        return n;
    }
    std::string_view bytes() {
        const std::size_t n = number();
        const std::string_view t(p, n);
        p += n;
        return t;
    }
};

// An ostream over an AsyncFileBuf.
class AsyncOFStream : public std::ostream {
public:
    explicit AsyncOFStream(OutputThread& writer) : std::ostream(nullptr), buf_(writer) { rdbuf(&buf_); }
    bool open(const std::string& path, bool writeback = false) {
        clear();
        bool ok = buf_.open(path, writeback);
        if (!ok) setstate(std::ios::failbit);
        return ok;
    }
    bool adopt(int fd, bool writeback = false) {
        clear();
        bool ok = buf_.adopt(fd, writeback);
        if (!ok) setstate(std::ios::failbit);
        return ok;
    }
    bool is_open() const { return buf_.isOpen(); }
    // AsyncFileBuf::room and commit, for writers that format in place.
    char* room(std::size_t n) { return buf_.room(n); }
    void commit(char* end) { buf_.commit(end); }
    void close(bool durable = false) {
        if (buf_.isOpen() && !buf_.close(durable)) setstate(std::ios::badbit);
    }

private:
    AsyncFileBuf buf_;
};

}  // namespace vq
