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

std::tm localTime(std::time_t t) {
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
