/*
 * Moves file output and batch handling off the caller's thread. A file's bytes gather in a block
 * that only the caller touches; a full block is queued, written by one thread and recycled for
 * later use, and for files with writeback a second thread syncs the data now and then. Errors are
 * kept in the file under the shared mutex and come back from finish() and close(), not from the
 * write that caused them. BatchThread passes filled buffers to a handler through the same kind of
 * bounded queue. Each class uses one condition variable for all its waits, hence notify_all and a
 * predicate on every wait.
 */
#include "platform/async_out.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vq {

// ---------------------------------------------------------------- AsyncFileBuf

bool AsyncFileBuf::open(const std::string& path, bool writeback) {
    return adopt(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666), writeback);
}

bool AsyncFileBuf::adopt(int fd, bool writeback) {
    // Finishes the previous file first: once it returns, no queued block or sync refers to this
    // object, so the fields below can be reset without the lock.
    close();
    fd_ = fd;
    if (fd_ < 0) return false;
    writeback_ = writeback;
    written_ = 0;
    unsynced_ = 0;
    error_ = 0;
    takeBlock();
    return true;
}

void AsyncFileBuf::takeBlock() {
    // block_ is null after a hand-over but still held after close(), so reopening uses it again.
    if (!block_) block_ = writer_.freeBlock();
    setp(block_.get(), block_.get() + OutputThread::kBlock);
}

void AsyncFileBuf::handOver() {
    std::size_t n = static_cast<std::size_t>(pptr() - pbase());
    if (n == 0) return;
    writer_.push(this, std::move(block_), n);
    takeBlock();
}

char* AsyncFileBuf::room(std::size_t n) {
    // The pptr() test matters for n == 0 on a file never opened, where 0 >= 0 holds with no block
    // behind it.
    if (static_cast<std::size_t>(epptr() - pptr()) >= n && pptr()) return pptr();
    if (fd_ < 0 || n > OutputThread::kBlock) return nullptr;
    handOver();
    return pptr();
}

AsyncFileBuf::int_type AsyncFileBuf::overflow(int_type c) {
    if (fd_ < 0) return traits_type::eof();
    handOver();
    // Called with eof there is no character to store, and not_eof turns it into a value that means
    // success.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

// For example, 1,500,000 bytes into an empty block copy 1,048,576, hand that block over, then copy
// 451,424. A block filled exactly stays here until the next write or finish().
std::streamsize AsyncFileBuf::xsputn(const char* s, std::streamsize n) {
    if (fd_ < 0) return 0;
    std::streamsize done = 0;
    while (done < n) {
        std::streamsize room = epptr() - pptr();
        if (room == 0) {
            handOver();
            continue;
        }
        std::streamsize take = std::min(room, n - done);
        std::memcpy(pptr(), s + done, static_cast<std::size_t>(take));
        pbump(static_cast<int>(take));
        done += take;
    }
    return n;
}

bool AsyncFileBuf::finish() {
    if (fd_ < 0) return false;
    handOver();
    writer_.waitFor(this);
    return !failed();
}

bool AsyncFileBuf::failed() const {
    std::lock_guard<std::mutex> lock(writer_.m_);
    return error_ != 0;
}

bool AsyncFileBuf::close(bool durable) {
    if (fd_ < 0) return true;
    bool ok = finish();
    // The sync comes after finish(), since blocks still queued would not be covered by it.
    if (ok && durable && ::fsync(fd_) != 0) ok = false;
    if (::close(fd_) != 0) ok = false;
    fd_ = -1;
    // With no put area, later output goes to overflow() or xsputn(), which refuse it while fd_ is
    // negative.
    setp(nullptr, nullptr);
    return ok;
}

// ---------------------------------------------------------------- OutputThread

OutputThread::OutputThread(int maxQueued)
    : maxQueued_(static_cast<std::size_t>(maxQueued < 1 ? 1 : maxQueued)),
      thread_([this] { run(); }),
      syncThread_([this] { runSyncs(); }) {}

// The writer drains its queue before it leaves. Files must be closed before this runs, because
// their close() uses this object's mutex and threads.
OutputThread::~OutputThread() {
    {
        std::lock_guard<std::mutex> lock(m_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
    syncThread_.join();
}

std::unique_ptr<char[]> OutputThread::freeBlock() {
    {
        std::lock_guard<std::mutex> lock(m_);
        if (!spare_.empty()) {
            auto b = std::move(spare_.back());
            spare_.pop_back();
            return b;
        }
    }
    return std::unique_ptr<char[]>(new char[kBlock]);
}

void OutputThread::push(AsyncFileBuf* file, std::unique_ptr<char[]> data, std::size_t len) {
    std::unique_lock<std::mutex> lock(m_);
    // maxQueued_ is at least 1; with 0 this wait could not end.
    changed_.wait(lock, [&] { return queue_.size() < maxQueued_; });
    queue_.push_back(Job{file, std::move(data), len});
    // Counted under the same lock as the push, so waitFor() cannot miss a queued block.
    ++file->pending_;
    lock.unlock();
    changed_.notify_all();
}

void OutputThread::waitFor(AsyncFileBuf* file) {
    std::unique_lock<std::mutex> lock(m_);
    changed_.wait(lock, [&] { return file->pending_ == 0 && !file->syncing_; });
}

void OutputThread::run() {
    for (;;) {
        std::unique_lock<std::mutex> lock(m_);
        changed_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) return;
        Job job = std::move(queue_.front());
        queue_.pop_front();
        AsyncFileBuf* f = job.file;
        bool skip = f->error_ != 0;  // after a failed write nothing more goes to that file
        lock.unlock();
        changed_.notify_all();

        int err = 0;
        if (!skip) {
            const char* p = job.data.get();
            std::size_t left = job.len;
            while (left > 0) {
                // write() may take only part of the block: if it takes 600,000 of 1,048,576 bytes,
                // the loop goes on with 448,576.
                ssize_t n = ::write(f->fd_, p, left);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    // A return of 0 sets no errno, so it is recorded as EIO rather than retried
                    // forever.
                    err = n < 0 ? errno : EIO;
                    break;
                }
                p += n;
                left -= static_cast<std::size_t>(n);
            }
            if (!err && f->writeback_)
                ::sync_file_range(f->fd_, f->written_, static_cast<off_t>(job.len), SYNC_FILE_RANGE_WRITE);
            f->written_ += static_cast<long long>(job.len);
            f->unsynced_ += static_cast<long long>(job.len);
        }

        lock.lock();
        if (err && f->error_ == 0) f->error_ = err;
        // Due after 8 full blocks. While a sync is under way unsynced_ keeps growing, and syncing_
        // keeps the file from being listed twice.
        if (!err && !skip && f->writeback_ && f->unsynced_ >= kSyncEvery && !f->syncing_) {
            f->unsynced_ = 0;
            f->syncing_ = true;
            syncs_.push_back(f);
        }
        // Lowered in the same locked section that sets syncing_, so close() cannot slip in between
        // and close the descriptor before the sync. After the unlock f may be gone and must not be
        // used.
        --f->pending_;
        if (spare_.size() < maxQueued_ + 4) spare_.push_back(std::move(job.data));
        lock.unlock();
        changed_.notify_all();
    }
}

void OutputThread::runSyncs() {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
        changed_.wait(lock, [&] { return stop_ || !syncs_.empty(); });
        if (syncs_.empty()) return;
        AsyncFileBuf* f = syncs_.front();
        syncs_.pop_front();
        lock.unlock();
        // The file stays open until this is done: closing waits for it. Its
        // outcome is the file's: an error reported here is not reported
        // again by the sync at the end.
        int err = ::fdatasync(f->fd_) == 0 ? 0 : errno;
        lock.lock();
        // Setting error_ also makes the writer skip the file's remaining blocks.
        if (err && f->error_ == 0) f->error_ = err;
        f->syncing_ = false;
        changed_.notify_all();
    }
}

// ---------------------------------------------------------------- BatchThread

BatchThread::BatchThread(Handler handler, std::size_t batch, std::size_t maxQueued)
    : handler_(std::move(handler)), batch_(batch), maxQueued_(maxQueued < 1 ? 1 : maxQueued), thread_([this] { run(); }) {}

void BatchThread::handOver() {
    if (cur_.size() == 0) return;
    std::unique_lock<std::mutex> lock(m_);
    changed_.wait(lock, [&] { return queue_.size() < maxQueued_; });
    queue_.push_back(std::move(cur_));
    cur_ = CharBuf();
    if (!spare_.empty()) {
        cur_ = std::move(spare_.back());
        spare_.pop_back();
    }
    // Spare batches come back with their old bytes still in them.
    cur_.clear();
    lock.unlock();
    changed_.notify_all();
}

bool BatchThread::finish() {
    // Already joined: a repeated call, such as the destructor's, returns the same result.
    if (!thread_.joinable()) return !failed_;
    handOver();
    {
        std::lock_guard<std::mutex> lock(m_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
    return !failed_;
}

void BatchThread::run() {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
        changed_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (queue_.empty()) return;
        CharBuf batch = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        changed_.notify_all();
        // After a failure batches are still taken off the queue, so a caller waiting in handOver()
        // goes on. An exception leaving the thread would end the program.
        if (!failed_) {
            try {
                handler_(batch);
            } catch (...) {
                failed_ = true;
            }
        }
        lock.lock();
        if (spare_.size() < maxQueued_) spare_.push_back(std::move(batch));
    }
}

}  // namespace vq
