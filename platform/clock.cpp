#include "platform/clock.h"

#include <cstdlib>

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

std::time_t makeTime(std::tm& tm) {
    pinZoneOnce();
    return ::mktime(&tm);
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
}

}  // namespace vq
