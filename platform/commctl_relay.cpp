/*
 * Carries bytes both ways between two descriptors on a thread of its own, with one buffer per
 * direction and a poll loop that moves whatever is ready. The owner's thread follows the loop
 * through atomics: time stamps, flags, and the stop request. Once b has ended, the loop lives on
 * until its last bytes are written to a or a is gone; drain lets the owner wait for that before
 * stop.
 */
#include "platform/commctl_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

namespace vq {

namespace {
using Clock = std::chrono::steady_clock;
// Times are kept as plain tick counts so that an atomic long long can share them between the
// threads.
long long stamp() { return Clock::now().time_since_epoch().count(); }
Clock::time_point fromStamp(long long s) { return Clock::time_point(Clock::duration(s)); }
void nonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }
// A socket whose program has ended must not raise SIGPIPE in this process.
ssize_t put(int fd, const std::string& data) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    // A serial port or pseudo-terminal is no socket: send fails there with ENOTSOCK and the bytes
    // go out through write.
    if (n < 0 && errno == ENOTSOCK) n = ::write(fd, data.data(), data.size());
    return n;
}
}  // namespace

ByteRelay::ByteRelay(int a, int b, std::chrono::milliseconds hold, std::string watchFromA)
    : a_(a), b_(b), hold_(hold), watch_(std::move(watchFromA)) {
    nonBlocking(a_);
    nonBlocking(b_);
    // Stamped before the thread starts, so silence is counted from the relay's creation and not
    // from the clock's zero.
    fromA_ = toA_ = fromB_ = stamp();
    thread_ = std::thread([this] { run(); });
}

ByteRelay::~ByteRelay() { stop(); }

// The loop notices the flag within about one 20 ms poll wait. Bytes still buffered are dropped, so
// drain has to come first where they matter.
void ByteRelay::stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

Clock::time_point ByteRelay::lastFromA() const { return fromStamp(fromA_); }
Clock::time_point ByteRelay::lastToA() const { return fromStamp(toA_); }

void ByteRelay::drain(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
    auto end = Clock::now() + limit;
    while (Clock::now() < end && !finished_ &&
           (pendingToA_ || Clock::now() - fromStamp(fromB_) < quiet))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void ByteRelay::run() {
    std::string toB, toA;  // read, not yet written
    std::string tail;      // the last bytes from a, for the watched text
    bool bOpen = true;
    bool holding = hold_.count() > 0;
    auto holdEnd = Clock::now() + hold_;
    char buf[8192];
    while (!stop_) {
        if (holding && Clock::now() >= holdEnd) holding = false;
        if (!bOpen && toA.empty()) break;
        pollfd p[2] = {{a_, 0, 0}, {b_, 0, 0}};
        // Input is asked for only while fewer than 8192 bytes wait for the other side, so a slow
        // line holds the sender back.
        if (!aGone_ && toB.size() < sizeof buf) p[0].events |= POLLIN;
        if (!toA.empty()) p[0].events |= POLLOUT;
        if (bOpen && toA.size() < sizeof buf) p[1].events |= POLLIN;
        if (bOpen && !toB.empty() && !holding) p[1].events |= POLLOUT;
        if (::poll(p, 2, 20) < 0 && errno != EINTR) break;
        if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = ::read(a_, buf, sizeof buf);
            if (n > 0) {
                toB.append(buf, static_cast<std::size_t>(n));
                fromA_ = stamp();
                if (!watch_.empty() && !watchSeen_) {
                    tail.append(buf, static_cast<std::size_t>(n));
                    if (tail.find(watch_) != std::string::npos) watchSeen_ = true;
                    // Keeps one byte less than the watched text, enough to find it split across
                    // reads: for "NO CARRIER" (10 bytes) the last 9 stay.
                    if (tail.size() >= watch_.size()) tail.erase(0, tail.size() - (watch_.size() - 1));
                }
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                aGone_ = true;
                toA.clear();
            }
        }
        if (bOpen && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            ssize_t n = ::read(b_, buf, sizeof buf);
            if (n > 0) {
                toA.append(buf, static_cast<std::size_t>(n));
                fromB_ = stamp();
                // Output from b shows that its program is running, so the held bytes may go before
                // the time is up.
                holding = false;
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) bOpen = false;  // the program has ended
        }
        if (!toA.empty() && !aGone_) {
            ssize_t n = put(a_, toA);
            if (n > 0) {
                toA.erase(0, static_cast<std::size_t>(n));
                toA_ = stamp();
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                aGone_ = true;
            }
        }
        if (aGone_) toA.clear();
        pendingToA_ = !toA.empty();
        if (bOpen && !toB.empty() && !holding) {
            ssize_t n = put(b_, toB);
            if (n > 0) toB.erase(0, static_cast<std::size_t>(n));
            else if (n < 0 && errno != EAGAIN && errno != EINTR) bOpen = false;
        }
    }
    finished_ = true;
}

}  // namespace vq
