#include "platform/money.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace vq {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads one number or money text from position i on; i ends after it.
// false when no digit was read (out is 0 then).
// The usual amount, the whole text from i on: 1 to 14 digits, then
// optionally a point and up to four digits. Read straight to units (no
// rounding or range test can apply); false for any other text.
bool readPlainAmount(std::string_view t, std::size_t& i, Money& out) {
    std::size_t k = i, n = t.size();
    std::int64_t whole = 0;
    while (k < n && isDigit(t[k]) && k - i < 15) {
        whole = whole * 10 + (t[k] - '0');
        ++k;
    }
    std::size_t digits = k - i;
    if (digits == 0 || digits > 14) return false;
    std::int64_t frac = 0, scale = 10000;
    if (k < n && t[k] == '.') {
        std::size_t first = ++k;
        while (k < n && isDigit(t[k]) && k - first < 4) {
            frac = frac * 10 + (t[k] - '0');
            scale /= 10;
            ++k;
        }
    }
    if (k != n) return false;
    out = Money::fromUnits(whole * 10000 + frac * scale);
    i = k;
    return true;
}

// moneyText: the database's money conversion ("$" and thousands ","); else
// a number as atof reads it.
bool readNumber(std::string_view t, std::size_t& i, Money& out, int places = 4, bool moneyText = false) {
    if (places == 4 && readPlainAmount(t, i, out)) return true;
    out = Money();
    while (i < t.size() && isBlank(t[i])) ++i;
    std::size_t start = i;
    bool neg = false, dollar = false, sign = false;
    // "-$5", "$-5" and "$5" as the database's money conversion reads them.
    for (int k = 0; k < 2 && i < t.size(); ++k) {
        if (!sign && (t[i] == '+' || t[i] == '-')) {
            neg = t[i++] == '-';
            sign = true;
        } else if (moneyText && !dollar && t[i] == '$') {
            ++i;
            dollar = true;
        } else {
            break;
        }
    }
    // Whole units and ten-thousandths in 128 bits: no text of any length can
    // wrap them before the range test.
    // The whole units stay within 64 bits: past the range only "big" counts.
    std::uint64_t whole = 0;
    bool any = false, big = false;
    const __int128 kBig = static_cast<__int128>(INT64_MAX);
    constexpr std::uint64_t kSafe = (static_cast<std::uint64_t>(INT64_MAX) - 9) / 10;
    while (i < t.size() && (isDigit(t[i]) || (moneyText && t[i] == ',' && (dollar || any)))) {
        if (t[i] != ',') {
            unsigned digit = static_cast<unsigned>(t[i] - '0');
            if (big) {
            } else if (whole <= kSafe) {
                whole = whole * 10 + digit;
            } else {
                __int128 w = static_cast<__int128>(whole) * 10 + digit;
                if (w > kBig) big = true;
                else whole = static_cast<std::uint64_t>(w);
            }
            any = true;
        }
        ++i;
    }
    std::int64_t frac = 0;
    int fd = 0;
    bool roundUp = false;
    if (i < t.size() && t[i] == '.') {
        std::size_t point = i++;
        bool fracDigits = false;
        while (i < t.size() && isDigit(t[i])) {
            if (fd < places) {
                frac = frac * 10 + (t[i] - '0');
                ++fd;
            } else if (fd == places) {
                roundUp = t[i] >= '5';
                ++fd;
            }
            ++i;
            fracDigits = true;
        }
        if (!any && !fracDigits) i = point;
        any = any || fracDigits;
    }
    if (!any) {
        i = start;
        return false;
    }
    for (int k = fd < places ? fd : places; k < 4; ++k) frac *= 10;
    std::int64_t step = 1;
    for (int k = places; k < 4; ++k) step *= 10;
    __int128 u = static_cast<__int128>(whole) * 10000 + frac + (roundUp ? step : 0);
    if (big || u > kBig) {
        out = Money::invalid();
        return true;
    }
    std::int64_t v = static_cast<std::int64_t>(u);
    out = Money::fromUnits(neg ? -v : v);
    return true;
}

}  // namespace

Money Money::parse(std::string_view t) {
    std::size_t i = 0;
    Money m;
    readNumber(t, i, m);
    return m;
}

Money Money::parseCents(std::string_view t) {
    std::size_t i = 0;
    Money m;
    readNumber(t, i, m, 2);
    return m;
}

bool Money::read(std::string_view t, Money& out) {
    std::size_t i = 0;
    if (!readNumber(t, i, out, 4, true)) return false;
    while (i < t.size() && isBlank(t[i])) ++i;
    if (i == t.size()) return true;
    out = Money();
    return false;
}

double Money::toDouble() const {
    return valid() ? static_cast<double>(u_) / 10000.0 : std::numeric_limits<double>::quiet_NaN();
}

Money Money::fromDouble(double d) {
    if (!std::isfinite(d)) return invalid();
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    if (r.ec != std::errc()) return invalid();
    return parse(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

Money Money::rounded2() const {
    if (!valid()) return *this;
    std::int64_t a = u_ < 0 ? -u_ : u_;
    std::int64_t cents = a / 100 + ((a % 100) >= 50 ? 1 : 0);
    return fromCents(u_ < 0 ? -cents : cents);
}

std::string Money::toString2() const {
    if (!valid()) return kOutOfRangeText;
    std::int64_t a = u_ < 0 ? -u_ : u_;
    std::int64_t cents = a / 100 + ((a % 100) >= 50 ? 1 : 0);
    // Digits from the end of a buffer, then one string.
    char buf[32];
    char* p = buf + sizeof buf;
    *--p = static_cast<char>('0' + cents % 10);
    *--p = static_cast<char>('0' + (cents % 100) / 10);
    *--p = '.';
    std::int64_t whole = cents / 100;
    do {
        *--p = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    if (u_ < 0 && cents != 0) *--p = '-';
    return std::string(p, static_cast<std::size_t>(buf + sizeof buf - p));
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
