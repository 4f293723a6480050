// Exact money: a count of ten-thousandths (the precision database money
// carries), parsed exactly from text. Sums, comparisons and splits of
// amounts use this type so binary floating point never moves a cent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vq {

class Money {
public:
    constexpr Money() = default;
    static constexpr Money fromUnits(std::int64_t u) { Money m; m.u_ = u; return m; }
    static Money fromCents(std::int64_t c) { return fromUnits(c * 100); }
    // Reads a number the way atof reads one (leading blanks, sign, digits,
    // a point, digits; stops at the first other character). Digits past the
    // fourth decimal are rounded half away from zero. No number gives 0.
    static Money parse(std::string_view text);
    // The decimal value the double prints as in shortest form, exactly.
    static Money fromDouble(double d);

    std::int64_t units() const { return u_; }
    double toDouble() const { return static_cast<double>(u_) / 10000.0; }
    // Two decimals, rounded half away from zero, no thousands separator.
    std::string toString2() const;
    bool isZero() const { return u_ == 0; }

    Money& operator+=(Money o) { u_ += o.u_; return *this; }
    Money& operator-=(Money o) { u_ -= o.u_; return *this; }
    friend Money operator+(Money a, Money b) { return fromUnits(a.u_ + b.u_); }
    friend Money operator-(Money a, Money b) { return fromUnits(a.u_ - b.u_); }
    friend Money operator-(Money a) { return fromUnits(-a.u_); }
    friend bool operator==(Money a, Money b) { return a.u_ == b.u_; }
    friend bool operator!=(Money a, Money b) { return a.u_ != b.u_; }
    friend bool operator<(Money a, Money b) { return a.u_ < b.u_; }
    friend bool operator>(Money a, Money b) { return a.u_ > b.u_; }
    friend bool operator<=(Money a, Money b) { return a.u_ <= b.u_; }
    friend bool operator>=(Money a, Money b) { return a.u_ >= b.u_; }

private:
    std::int64_t u_ = 0;
};

// Formats the decimal text of a number (digits, optional "-" and ".")
// with two decimals rounded half away from zero.
std::string roundDecimalText2(std::string_view text);

}  // namespace vq
