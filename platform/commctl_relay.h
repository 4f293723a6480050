// A thread that shuttles bytes between two descriptors: the serial port and
// the line a transfer program runs on. The control sees the traffic (the
// modem lights, a peer that has gone silent, a line that was closed).
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace vq {

class ByteRelay {
public:
    // Neither descriptor is owned. The relay ends when stop() is called, or
    // when b closes and what it sent has reached a. Bytes from a wait until
    // b has written something or hold has passed: a transfer program
    // flushes its input while it sets up its terminal, and would lose them.
    // watchFromA: a text looked for in the bytes from a, across reads
    // (the modem's word that the call ended); "" looks for nothing.
    ByteRelay(int a, int b, std::chrono::milliseconds hold = std::chrono::milliseconds(0), std::string watchFromA = "");
    ~ByteRelay();
    ByteRelay(const ByteRelay&) = delete;
    ByteRelay& operator=(const ByteRelay&) = delete;

    void stop();
    // The far end of a went away (end of file or an error reading it).
    bool aGone() const { return aGone_; }
    bool finished() const { return finished_; }
    // The watched text came from a.
    bool watchSeen() const { return watchSeen_; }
    // When a byte last came from a, or went to a.
    std::chrono::steady_clock::time_point lastFromA() const;
    std::chrono::steady_clock::time_point lastToA() const;
    // Waits until nothing has come from b for quiet (what a program wrote
    // before it ended is on its way to a), at most limit.
    void drain(std::chrono::milliseconds quiet, std::chrono::milliseconds limit);

private:
    void run();
    int a_, b_;
    std::chrono::milliseconds hold_;
    const std::string watch_;
    std::atomic<bool> watchSeen_{false};
    std::atomic<bool> stop_{false}, aGone_{false}, finished_{false};
    std::atomic<long long> fromA_{0}, toA_{0}, fromB_{0};
    std::atomic<bool> pendingToA_{false};
    std::thread thread_;
};

}  // namespace vq
