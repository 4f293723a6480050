/*
 * Converts between text, numbers and amounts, matches text against wildcard patterns, and pads or
 * trims fields in place. The int and double readers look at the first 20 characters only and give
 * 0 when no number starts there, while amounts go through vq::Money with their whole text. The
 * pattern functions all feed wildcardMatch and differ in its two switches. No state is kept here,
 * but processNewLineField reads the claim-variable table and fmtDate the clock.
 */
#include "tables/strutil.h"

#include <charconv>
#include <cmath>
#include <climits>
#include <cstring>

#include "platform/clock.h"
#include "tables/varsub.h"

namespace {
std::string_view first20(const CString& t) { return t.view().substr(0, 20); }
bool isCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

// Reads like atoi: blanks, one sign, then digits up to the first other character, so "12AB" is 12
// and "AB" is 0. Values outside int are clamped.
int CStringToInt(CString text) {
    std::string_view s = first20(text);
    std::size_t i = 0;
    while (i < s.size() && isCSpace(s[i])) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    long long v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        v = v * 10 + (s[i] - '0');
        // Capped in the loop because 20 digits can overflow long long. The cap is one above
        // INT_MAX so that "-2147483648" still comes out exactly.
        if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
        ++i;
    }
    if (neg) v = -v;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    return static_cast<int>(v);
}

double CStringToDouble(CString text) {
    std::string_view s = first20(text);
    std::size_t i = 0;
    while (i < s.size() && isCSpace(s[i])) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    // One sign only, as atof reads it: "--5" and "+-5" are not numbers.
    if (i >= s.size() || !((s[i] >= '0' && s[i] <= '9') || s[i] == '.')) return 0.0;
    double v = 0;
    // The test above also keeps out "inf" and "nan", which from_chars would accept.
    auto r = std::from_chars(s.data() + i, s.data() + s.size(), v, std::chars_format::general);
    if (r.ec != std::errc()) {
        // from_chars refuses ".5"; atof does not.
        if (i < s.size() && s[i] == '.') {
            std::string t = "0" + std::string(s.substr(i));
            r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
            if (r.ec != std::errc()) v = 0;
        } else {
            // A number out of range, such as "1e999", gives 0 and not infinity.
            v = 0;
        }
    }
    return neg ? -v : v;
}

vq::Money CStringToMoney(const CString& text) { return vq::Money::parse(text.view()); }

vq::Money moneyTextToMoney(const CString& text) {
    vq::Money m;
    return vq::Money::read(text.view(), m) ? m : CStringToMoney(text);
}

CString IntToCString(int value) {
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    // to_chars writes no terminating zero, so the length must be passed along.
    return CString(buf, static_cast<std::size_t>(r.ptr - buf));
}

CString doubleToCString(double value) {
    if (!std::isfinite(value)) return CString("0.00");
    // The shortest text that reads back as this double, rounded decimally.
    char buf[400];
    // 1.005 is stored as slightly less, but its shortest text is "1.005", so the rounding step
    // sees the half. 400 characters hold even the longest double in fixed form.
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (r.ec != std::errc()) return CString("0.00");
    return CString(vq::roundDecimalText2(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf))));
}
CString doubleToCString(vq::Money value) { return CString(value.toString2()); }

bool IsNumeric(char c) { return c >= '0' && c <= '9'; }

namespace vq {
bool wildcardMatch(std::string_view v, std::string_view p, bool question, bool ignoreCase) {
    // Classic greedy matcher: remember the last star and retry from one
    // character further on a mismatch. Linear space, no recursion.
    std::size_t vi = 0, pi = 0, starP = std::string_view::npos, starV = 0;
    auto eq = [&](char a, char b) { return ignoreCase ? asciiUpper(a) == asciiUpper(b) : a == b; };
    while (vi < v.size()) {
        // Tested before equality, so a "*" in the pattern is a wildcard even where the value holds
        // a "*" too.
        if (pi < p.size() && p[pi] == '*') {
            starP = pi++;
            starV = vi;
        } else if (pi < p.size() && ((question && p[pi] == '?') || eq(p[pi], v[vi]))) {
            ++pi;
            ++vi;
        } else if (starP != std::string_view::npos) {
            // Lets the last star take one more character. For "ABAC" against "A*C" the star grows
            // from "" to "B" to "BA", then "C" fits. Earlier stars never need another try.
            pi = starP + 1;
            vi = ++starV;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    // The match is anchored: pattern left over after trailing stars means failure, so an empty
    // value matches only "" or a run of stars.
    return pi == p.size();
}
}  // namespace vq

bool matchWithStars(CString value, CString pattern) {
    return vq::wildcardMatch(value.view(), pattern.view(), false, true);
}

CString fmtDate(std::time_t) {
    std::tm tm = vq::localTime(vq::now());
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d %02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min);
    return CString(buf);
}

bool procCodeIsEqual(CString value, CString pattern) {
    return vq::wildcardMatch(value.view(), pattern.view(), true, false);
}

bool procCodeIsEqualHelper(CString value, CString pattern, int vpos, int ppos) {
    // A position equal to the length is allowed and leaves an empty rest; beyond it substr would
    // throw.
    if (vpos < 0 || ppos < 0 || vpos > value.GetLength() || ppos > pattern.GetLength()) return false;
    return vq::wildcardMatch(value.view().substr(static_cast<std::size_t>(vpos)),
                             pattern.view().substr(static_cast<std::size_t>(ppos)), true, false);
}

void fillSpace(CString& s, int n) {
    if (s.GetLength() < n) s += CString(static_cast<std::size_t>(n - s.GetLength()), ' ');
    else if (s.GetLength() > n) s = s.Left(n);
}

void fillZeroes(CString& s, int n) {
    // Cutting keeps the left end: with n = 3, "7" becomes "007" but "12345" becomes "123".
    if (s.GetLength() < n) s = CString(static_cast<std::size_t>(n - s.GetLength()), '0') + s;
    else if (s.GetLength() > n) s = s.Left(n);
}

void removeLeadingZero(CString& s) {
    if (s.IsEmpty()) return;
    int i = 0;
    while (i < s.GetLength() && s[i] == '0') ++i;
    // "00120" becomes "120". Zeros before a decimal point go as well, so "0.50" becomes ".50".
    s = i == s.GetLength() ? CString("0") : s.Mid(i);
}

bool IsValNumeric(CString s) {
    // Signs, blanks and commas fail here, so "-5" does not count as numeric.
    for (int i = 0; i < s.GetLength(); ++i)
        if (!IsNumeric(s[i]) && s[i] != '.') return false;
    // Digits beyond the range of an amount are not a number either.
    return vq::Money::parse(s.view()).valid();
}

// The value changes only when it is, as a whole, the name of a held variable.
void processNewLineField(CString& value, CString type) {
    if (!type.IsEmpty() && (type[0] == 'V' || type[0] == 'v')) doVarSub(value);
}
