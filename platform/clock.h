// The one source of "now" for the program. Tests pin the clock and the time
// zone so dates in reports and file names are reproducible.
#pragma once

#include <ctime>
#include <functional>

namespace vq {

std::time_t now();
// The local broken-down time of t in the program's time zone.
std::tm localTime(std::time_t t);

// mktime in the program's time zone.
std::time_t makeTime(std::tm& tm);

// Pins "now" to a fixed value (or a function); pass nullptr to restore.
void setClock(std::function<std::time_t()> fn);
// Sets the time zone (a TZ value such as "UTC" or "America/New_York").
void setTimeZone(const char* tz);

}  // namespace vq
