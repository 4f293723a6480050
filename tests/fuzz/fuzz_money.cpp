// The money and date parsers. What must hold: a parsed amount's two-decimal
// text parses back to the amount rounded to the cent and prints the same, or
// an amount beyond the range prints as the error text; a plain decimal
// rounded to cents as money is the text rounded on its digits; the tables
// read a value whole, as the money type does; a date the check accepts is a
// day of the calendar from 1970 on.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/checks.h"
#include "engine/state.h"
#include "fuzz/fuzz_env.h"
#include "platform/clock.h"
#include "platform/money.h"
#include "tables/strutil.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vq::Money;
    using vqfuzz::fail;
    const std::string text(reinterpret_cast<const char*>(data), size);

    Money m = Money::parse(text);
    std::string two = m.toString2();
    if (!m.valid()) {
        // Beyond the range: not a number, printed as the error text.
        if (two != Money::kOutOfRangeText) fail("an amount out of range prints as " + two);
    } else {
        Money back = Money::parse(two);
        if (back != m.rounded2()) fail("\"" + two + "\" does not parse back to the amount in cents");
        if (back.toString2() != two) fail("\"" + two + "\" does not print as itself");
    }
    // The tables read the whole value, never a cut of it.
    if (CStringToMoney(CString(text)) != Money::parse(text))
        fail("the tables read \"" + text + "\" as another amount");

    // A plain decimal: optional "-", digits, optionally "." and 1..4 digits.
    std::size_t i = text.size() && text[0] == '-' ? 1 : 0, dot = text.find('.');
    std::string whole = text.substr(i, dot == std::string::npos ? std::string::npos : dot - i);
    std::string frac = dot == std::string::npos ? "" : text.substr(dot + 1);
    auto digits = [](const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; };
    if (digits(whole) && whole.size() <= 12 && (dot == std::string::npos || digits(frac))) {
        // Rounded once from every digit, as the text rounding does.
        if (Money::parseCents(text).toString2() != vq::roundDecimalText2(text))
            fail("\"" + text + "\" rounds to " + vq::roundDecimalText2(text) + " on its digits but to " +
                 Money::parseCents(text).toString2() + " as money");
        if (frac.size() <= 4 && vq::roundDecimalText2(text) != two)
            fail("\"" + text + "\" rounds to " + vq::roundDecimalText2(text) + " on its digits but to " + two);
    }

    // Dates: one the check passes has a month, a day of that month and, at
    // twelve characters, an hour and minute.
    if ((size == 8 || size == 12) && digits(text)) {
        int before = iMinErr;
        if (validDateChk(CString(text)) == NO_ERR) {
            using namespace std::chrono;
            year_month_day d{year{std::stoi(text.substr(0, 4))}, month{static_cast<unsigned>(std::stoi(text.substr(4, 2)))},
                             day{static_cast<unsigned>(std::stoi(text.substr(6, 2)))}};
            if (!d.ok() || std::stoi(text.substr(0, 4)) < 1970) fail("the date check passed " + text);
            if (size == 12 && (std::stoi(text.substr(8, 2)) > 23 || std::stoi(text.substr(10, 2)) > 59))
                fail("the date check passed the time of " + text);
        } else if (iMinErr <= before) {
            fail("a failed date check counted no error: " + text);
        }
        iMinErr = 0;
    }
    return 0;
}
