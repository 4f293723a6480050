#include "platform/money.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace vq {

Money Money::parse(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r' ||
                            t[i] == '\v' || t[i] == '\f'))
        ++i;
    bool neg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
    std::int64_t whole = 0;
    bool any = false;
    // An amount saturates at the largest whole number whose ten-thousandths
    // fit, so its two-decimal text still reads back as itself.
    constexpr std::int64_t kMaxWhole = (INT64_MAX - 10000) / 10000;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
        int d = t[i] - '0';
        whole = whole > (kMaxWhole - d) / 10 ? kMaxWhole : whole * 10 + d;
        ++i;
        any = true;
    }
    std::int64_t frac = 0;
    int fd = 0;
    bool roundUp = false;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            if (fd < 4) {
                frac = frac * 10 + (t[i] - '0');
                ++fd;
            } else if (fd == 4) {
                roundUp = t[i] >= '5';
                ++fd;
            }
            ++i;
            any = true;
        }
    }
    if (!any) return Money();
    while (fd < 4) {
        frac *= 10;
        ++fd;
    }
    std::int64_t u = whole * 10000 + frac + (roundUp ? 1 : 0);
    if (u > kMaxWhole * 10000) u = kMaxWhole * 10000;
    return fromUnits(neg ? -u : u);
}

Money Money::fromDouble(double d) {
    if (!std::isfinite(d)) return Money();
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    if (r.ec != std::errc()) return Money();
    return parse(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

std::string Money::toString2() const {
    std::int64_t a = u_ < 0 ? -u_ : u_;
    std::int64_t cents = a / 100 + ((a % 100) >= 50 ? 1 : 0);
    std::string out;
    if (u_ < 0 && cents != 0) out += '-';
    out += std::to_string(cents / 100);
    out += '.';
    out += static_cast<char>('0' + (cents % 100) / 10);
    out += static_cast<char>('0' + cents % 10);
    return out;
}

std::string roundDecimalText2(std::string_view t) {
    // Rounds on the digits themselves, so no intermediate precision can
    // carry a 5 upward twice.
    std::size_t i = 0;
    bool neg = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
    std::string digits;  // whole part and two decimals, no point
    std::size_t j = i;
    while (j < t.size() && t[j] >= '0' && t[j] <= '9') digits += t[j++];
    if (digits.empty()) digits = "0";
    int dec = 0;
    bool up = false;
    if (j < t.size() && t[j] == '.') {
        ++j;
        while (j < t.size() && t[j] >= '0' && t[j] <= '9') {
            if (dec < 2) digits += t[j];
            else if (dec == 2) up = t[j] >= '5';
            ++dec;
            ++j;
        }
    }
    for (; dec < 2; ++dec) digits += '0';
    if (up) {
        int k = static_cast<int>(digits.size()) - 1;
        while (k >= 0 && digits[static_cast<std::size_t>(k)] == '9') digits[static_cast<std::size_t>(k--)] = '0';
        if (k < 0) digits.insert(digits.begin(), '1');
        else ++digits[static_cast<std::size_t>(k)];
    }
    std::size_t nz = digits.find_first_not_of('0');
    std::string whole = digits.substr(0, digits.size() - 2);
    std::size_t w = whole.find_first_not_of('0');
    whole = w == std::string::npos ? "0" : whole.substr(w);
    bool zero = nz == std::string::npos;
    return (neg && !zero ? "-" : "") + whole + "." + digits.substr(digits.size() - 2);
}

}  // namespace vq
