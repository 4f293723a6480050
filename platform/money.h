// Exact money: a count of ten-thousandths (the precision database money
// carries), parsed exactly from text. Sums, comparisons and splits of
// amounts use this type so binary floating point never moves a cent.
//
// An amount beyond the range of the type is not a number: it never wraps.
// It stays not a number through every sum and difference, compares neither
// less nor greater than anything, and prints as an error text, so a check
// on the element or on a total reports it.
#pragma once

#include <cstdint>
#include <climits>
#include <string>
#include <string_view>

namespace vq {

class Money {
public:
    constexpr Money() = default;
    static constexpr Money fromUnits(std::int64_t u) { Money m; m.u_ = u; return m; }
    static Money fromCents(std::int64_t c) {
        std::int64_t u;
        return __builtin_mul_overflow(c, std::int64_t{100}, &u) ? invalid() : fromUnits(u);
    }
    // The amount that is not a number.
    static constexpr Money invalid() { return fromUnits(kInvalidUnits); }
    // Reads a number the way atof reads one (leading blanks, sign, digits,
    // a point, digits; stops at the first other character, so "12,50" is
    // 12 and "$5" is 0), every digit of it however long. Digits past the
    // fourth decimal are rounded half away from zero. No number gives 0; a
    // number beyond the range gives the amount that is not a number.
    static Money parse(std::string_view text);
    // The whole text (blanks around it allowed) is one money text as the
    // database's money conversion reads it: a number as parse reads it,
    // with a "$" before the digits (after or before the sign) and ","
    // anywhere among the whole digits, which are ignored ("$1,234.50" is
    // 1234.50). True and the amount, or false (a word, trailing characters,
    // no digits). An amount beyond the range answers true and not a number.
    static bool read(std::string_view text, Money& out);
    // Reads as parse does, rounded once to cents from every digit given
    // (parse then toString2 would round twice: 0.124999 would give 0.13).
    static Money parseCents(std::string_view text);
    // The decimal value the double prints as in shortest form, exactly.
    static Money fromDouble(double d);

    std::int64_t units() const { return u_; }
    bool valid() const { return u_ != kInvalidUnits; }
    double toDouble() const;
    // Two decimals, rounded half away from zero, no thousands separator;
    // kOutOfRangeText for the amount that is not a number.
    std::string toString2() const;
    // The amount toString2 prints: rounded to cents, half away from zero.
    Money rounded2() const;
    bool isZero() const { return u_ == 0; }

    Money& operator+=(Money o) { return *this = *this + o; }
    Money& operator-=(Money o) { return *this = *this - o; }
    friend Money operator+(Money a, Money b) {
        std::int64_t u;
        if (!a.valid() || !b.valid() || __builtin_add_overflow(a.u_, b.u_, &u)) return invalid();
        return fromUnits(u);
    }
    friend Money operator-(Money a, Money b) {
        std::int64_t u;
        if (!a.valid() || !b.valid() || __builtin_sub_overflow(a.u_, b.u_, &u)) return invalid();
        return fromUnits(u);
    }
    friend Money operator-(Money a) { return a.valid() ? fromUnits(-a.u_) : a; }
    friend bool operator==(Money a, Money b) { return a.u_ == b.u_; }
    friend bool operator!=(Money a, Money b) { return a.u_ != b.u_; }
    // Like a floating-point NaN, not a number is neither less nor greater.
    friend bool operator<(Money a, Money b) { return a.valid() && b.valid() && a.u_ < b.u_; }
    friend bool operator>(Money a, Money b) { return a.valid() && b.valid() && a.u_ > b.u_; }
    friend bool operator<=(Money a, Money b) { return a.valid() && b.valid() && a.u_ <= b.u_; }
    friend bool operator>=(Money a, Money b) { return a.valid() && b.valid() && a.u_ >= b.u_; }

    // What the amount that is not a number prints as: an error text that
    // the keyword check reports and no numeric check accepts.
    static constexpr const char* kOutOfRangeText = "Error amount out of range";

private:
    // The one value of the type no number reads as (the range is symmetric
    // around 0 without it).
    static constexpr std::int64_t kInvalidUnits = INT64_MIN;
    std::int64_t u_ = 0;
};

// Formats the decimal text of a number (digits, optional "-" and ".")
// with two decimals rounded half away from zero.
std::string roundDecimalText2(std::string_view text);

}  // namespace vq
