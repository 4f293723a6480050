#include "platform/clock.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace vq {

namespace {
std::function<std::time_t()>& clockFn() {
    static std::function<std::time_t()> fn;
    return fn;
}
}  // namespace

std::time_t now() {
    auto& fn = clockFn();
    return fn ? fn() : std::time(nullptr);
}

// Without TZ, the C library looks at /etc/localtime again on every mktime;
// naming the zone file once keeps that off the per-claim path.
void pinZoneOnce() {
    static const bool pinned = [] {
        if (!std::getenv("TZ")) ::setenv("TZ", ":/etc/localtime", 0);
        ::tzset();
        return true;
    }();
    (void)pinned;
}

namespace {
// Bumped whenever the time zone changes, so remembered conversions lapse.
unsigned& zoneGeneration() {
    static unsigned gen = 1;
    return gen;
}
}  // namespace

std::time_t makeTime(std::tm& tm) {
    pinZoneOnce();
    // Dates repeat from claim to claim and mktime is slow: the last
    // conversions are remembered per input (the normalised result with them).
    struct Entry {
        unsigned gen = 0;
        int in[7] = {};
        std::tm out{};
        std::time_t t = 0;
    };
    // Birth dates spread over decades: the table is large enough for the
    // dates of a whole billing file, and made only by a thread that asks.
    constexpr unsigned kSlots = 1u << 14;
    thread_local std::unique_ptr<Entry[]> cache;
    if (!cache) cache = std::make_unique<Entry[]>(kSlots);
    const int in[7] = {tm.tm_year, tm.tm_mon, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_isdst};
    unsigned h = 0;
    for (int v : in) h = h * 31u + static_cast<unsigned>(v);
    Entry& e = cache[(h ^ (h >> 13)) & (kSlots - 1)];
    const unsigned gen = zoneGeneration();
    if (e.gen == gen && std::equal(in, in + 7, e.in)) {
        tm = e.out;
        return e.t;
    }
    std::time_t t = ::mktime(&tm);
    e.gen = gen;
    std::copy(in, in + 7, e.in);
    e.out = tm;
    e.t = t;
    return t;
}

std::tm localTime(std::time_t t) {
    pinZoneOnce();
    std::tm tm{};
    ::localtime_r(&t, &tm);
    return tm;
}

void setClock(std::function<std::time_t()> fn) { clockFn() = std::move(fn); }

void setTimeZone(const char* tz) {
    if (tz) ::setenv("TZ", tz, 1);
    else ::unsetenv("TZ");
    ::tzset();
    ++zoneGeneration();
}

}  // namespace vq
