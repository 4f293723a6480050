/*
 * Pins the text helpers of the tables folder: number and money conversion, the two wildcard
 * matchers, the date stamp, line-end lengths and padding. Most tests run a small table of input
 * and expected result and print the input on a mismatch, so a new case is one more row. The locale
 * and date tests change state of the whole process (locale, LOCPATH, clock, time zone) before they
 * call the helpers, which makes the order of their steps matter.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/testenv.h"

#include "platform/clock.h"
#include "tables/globals.h"
#include "tables/strutil.h"

TEST(Numbers, ConversionsLookAtFirstTwentyCharacters) {
    EXPECT_EQ(CStringToInt("  42abc"), 42);
    EXPECT_EQ(CStringToInt("abc"), 0);
    // The 15 stands at characters 23 and 24, beyond the twenty that are read, so only zeros count;
    // a full read would give 15.
    EXPECT_EQ(CStringToInt(std::string(22, '0') + "15"), 0);
    EXPECT_EQ(CStringToInt("-7"), -7);
    EXPECT_DOUBLE_EQ(CStringToDouble("12.345"), 12.345);
    EXPECT_DOUBLE_EQ(CStringToDouble(" -.5x"), -0.5);
    EXPECT_EQ(doubleToCString(CStringToDouble("12.345")), "12.35");
    EXPECT_EQ(doubleToCString(0.0), "0.00");
    EXPECT_EQ(doubleToCString(-3.0), "-3.00");
    EXPECT_EQ(IntToCString(-15), "-15");
}

TEST(Numbers, OneSignOnlyAsTheCConversionReadsIt) {
    // A second sign, or a blank after the sign, leaves no number and gives 0, while text after the
    // digits only ends the number: "5-" is 5.
    struct Case {
        const char* text;
        double value;
    } cases[] = {{"--5", 0}, {"+-5", 0}, {"-+5", 0}, {"++5", 0}, {"- 5", 0}, {"-", 0},
                 {"+5", 5},  {"-5", -5}, {" -5.25", -5.25}, {"+.5", 0.5}, {"-.", 0}, {"5-", 5}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(CStringToDouble(c.text), c.value) << c.text;
    EXPECT_EQ(CStringToInt("--5"), 0);
    EXPECT_EQ(CStringToInt("+-5"), 0);
}

// Amounts of the billing file read as the C conversion reads a number, from
// every digit; the "$" and thousands "," of money text belong to amounts
// typed into the practice system.
TEST(Numbers, AmountsReadWholeAndMoneyTextOnlyWhereTyped) {
    // The same text goes through both readers. In "12,50" the comma ends the billing number at 12,
    // but the typed reader drops it and gets 1250; a leading "$" leaves the billing reader with
    // 0.00.
    struct Case {
        const char* text;
        const char* billing;  // CStringToMoney
        const char* typed;    // moneyTextToMoney
    } cases[] = {
        {"12,50", "12.00", "1250.00"},
        {"12.50", "12.50", "12.50"},
        {"$1,040.00", "0.00", "1040.00"},
        {"$1,000,000,000,000,000", "0.00", "Error amount out of range"},
        {"$1,234,567,890,123.45", "0.00", "1234567890123.45"},
        {"1234567890123.455", "1234567890123.46", "1234567890123.46"},
        {"100000000000000000000", "Error amount out of range", "Error amount out of range"},
        {"45 USD", "45.00", "45.00"},
        {"", "0.00", "0.00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CStringToMoney(c.text).toString2(), c.billing) << c.text;
        EXPECT_EQ(moneyTextToMoney(c.text).toString2(), c.typed) << c.text;
    }
}

namespace {

// Compiles a locale from the system's locale sources (package "locales")
// into folder; false when localedef cannot run or fails.
bool makeLocale(const std::string& folder, const char* input, const char* name) {
    std::string out = folder + "/" + name;
    std::vector<std::string> args = {"localedef", "-i", input, "-f", "UTF-8", out};
    // These pointers borrow the buffers of args, so args must stay unchanged until the spawn; the
    // null entry ends the list.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    // The error comes back as the return value, not in errno. Where a missing program shows only
    // as a failed child, the check for LC_NUMERIC below catches it.
    int rc = posix_spawnp(&pid, "localedef", &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // localedef answers 1 for warnings; the locale is there all the same.
    return std::filesystem::exists(out + "/LC_NUMERIC");
}

}  // namespace

TEST(Numbers, IndependentOfTheProcessLocale) {
    // The test makes the locales it needs: a decimal comma (German) and a
    // decimal comma with a blank for thousands (French).
    vqtest::TempDir dir;
    const bool made = makeLocale(dir.path(), "de_DE", "de_DE.UTF-8") && makeLocale(dir.path(), "fr_FR", "fr_FR.UTF-8");
    // Both outcomes leave the test here, before LOCPATH or the locale is touched. Under CI a
    // missing localedef is a failure, so the test cannot drop out there unnoticed.
    if (!made) {
        const char* ci = std::getenv("CI");
        if (ci && std::string(ci) == "true") FAIL() << "localedef cannot make de_DE.UTF-8 (package locales)";
        GTEST_SKIP() << "localedef cannot make de_DE.UTF-8 here (package locales)";
    }
    const char* prevPath = std::getenv("LOCPATH");
    // Copied because the setenv below may invalidate the pointer from getenv; the same goes for
    // the setlocale result, which a later setlocale may overwrite.
    std::string savedPath = prevPath ? prevPath : "";
    const char* prev = std::setlocale(LC_ALL, nullptr);
    std::string saved = prev ? prev : "C";
    ::setenv("LOCPATH", dir.path().c_str(), 1);
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(std::setlocale(LC_ALL, name), nullptr);
        // The locale is in force: the C library reads and writes a comma.
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");
        // With a decimal comma in force atof stops at the point, hence 12 and not 12.5.
        EXPECT_DOUBLE_EQ(std::atof("12.50"), 12.0);
        char c[16];
        std::snprintf(c, sizeof c, "%.2f", 12.5);
        EXPECT_STREQ(c, "12,50");
        // The program's conversions are not moved by it.
        EXPECT_DOUBLE_EQ(CStringToDouble("12.50"), 12.5);
        EXPECT_DOUBLE_EQ(CStringToDouble("-0.75"), -0.75);
        EXPECT_EQ(doubleToCString(12.5), "12.50");
        EXPECT_EQ(doubleToCString(-1234567.891), "-1234567.89");
        EXPECT_EQ(CStringToInt("1234"), 1234);
        EXPECT_EQ(IntToCString(-1234567), "-1234567");
    }
    std::setlocale(LC_ALL, saved.c_str());
    // prevPath is only tested for null here; the text comes from the copy.
    if (prevPath) ::setenv("LOCPATH", savedPath.c_str(), 1);
    else ::unsetenv("LOCPATH");
}

TEST(MatchWithStars, Table) {
    // Letter case is ignored, a star also matches nothing, and "?" is an ordinary character: "A?C"
    // matches itself but not "ABC".
    struct Case { const char* value; const char* pattern; bool match; };
    const Case cases[] = {
        {"", "*", true},      {"", "**", true},      {"", "*A", false},   {"ABC", "a*c", true},
        {"ABC", "A?C", false}, {"A?C", "A?C", true},  {"99213", "9*", true}, {"X9", "9*", false},
        {"bA", "*A", true},    {"abc", "ABC", true},  {"ABCD", "ABC", false}, {"", "", true},
        {"A", "", false},      {"AXBXC", "A*B*C", true}, {"AXBX", "A*B*C", false},
    };
    for (const Case& c : cases) EXPECT_EQ(matchWithStars(c.value, c.pattern), c.match) << c.value << " ~ " << c.pattern;
}

TEST(MatchWithStars, NoExponentialBacktracking) {
    // A classic killer for naive recursion: many stars and a near miss.
    std::string value(2000, 'A');
    std::string pattern;
    // The value holds no B, so the match must fail, but a naive matcher would first try every way
    // to spread 40 A's over 2000.
    for (int i = 0; i < 40; ++i) pattern += "*A";
    pattern += "B";
    EXPECT_FALSE(matchWithStars(CString(value), CString(pattern)));
}

TEST(FmtDate, EightDigitDateThenTime) {
    vq::setTimeZone("UTC");
    vq::setClock([] { return std::time_t(1797777120); });  // 2026-12-20 14:32 UTC
    EXPECT_EQ(fmtDate(), "20261220 14:32");
    // Midnight on the 9th shows that day, hour and minute keep their leading zeros.
    vq::setClock([] { return std::time_t(1796774400); });  // 2026-12-09 00:00 UTC
    EXPECT_EQ(fmtDate(), "20261209 00:00");
    vq::setClock(nullptr);
}

TEST(Globals, LineEnds) {
    EXPECT_EQ(iHtmlEOLlen, 7);
    EXPECT_EQ(iEOLlen, 2);
}

TEST(ProcCodeIsEqual, Table) {
    // Unlike matchWithStars, letter case counts and "?" stands for exactly one character: "9921?"
    // takes 99213 but neither 9921 nor 992134.
    struct Case { const char* value; const char* pattern; bool match; };
    const Case cases[] = {
        {"A", "**", true},     {"", "?", false},     {"ABC", "A*C*", true}, {"99213", "99*", true},
        {"A99", "99*", false}, {"99213", "9921?", true}, {"9921", "9921?", false}, {"992134", "9921?", false},
        {"", "", true},        {"X", "", false},     {"", "*", true},       {"abc", "ABC", false},
    };
    for (const Case& c : cases) EXPECT_EQ(procCodeIsEqual(c.value, c.pattern), c.match) << c.value << " ~ " << c.pattern;
}

TEST(ProcCodeIsEqual, HelperMatchesFromGivenPositions) {
    // Starting at 2 in both texts skips "XX" and "AB", leaving 99213 against "9921?".
    EXPECT_TRUE(procCodeIsEqualHelper("XX99213", "AB9921?", 2, 2));
    EXPECT_TRUE(procCodeIsEqualHelper("ABC", "*", 3, 0));  // the used-up value against a star
    EXPECT_FALSE(procCodeIsEqualHelper("ABC", "?", 3, 0));
    // Positions outside the value, 4 or -1 for three characters, give no match.
    EXPECT_FALSE(procCodeIsEqualHelper("ABC", "ABC", 4, 0));
    EXPECT_FALSE(procCodeIsEqualHelper("ABC", "ABC", -1, 0));
}

TEST(PaddingHelpers, Table) {
    CString a("ZZ");
    fillSpace(a, 15);
    EXPECT_EQ(a, "ZZ" + std::string(13, ' '));
    CString b("1234567");
    // The width is exact: a longer text is cut to its first five characters, a shorter one gets
    // zeros in front.
    fillZeroes(b, 5);
    EXPECT_EQ(b, "12345");
    CString c("42");
    fillZeroes(c, 5);
    EXPECT_EQ(c, "00042");
    // One zero is kept when there is nothing else, and empty text stays empty.
    for (auto [in, out] : std::vector<std::pair<const char*, const char*>>{{"000120", "120"}, {"0000", "0"}, {"", ""}}) {
        CString s(in);
        removeLeadingZero(s);
        EXPECT_EQ(s, out);
    }
    EXPECT_TRUE(IsValNumeric("12.50"));
    // Empty text passes as numeric, so a caller that needs a digit must test for it separately;
    // signs and commas do not pass.
    EXPECT_TRUE(IsValNumeric(""));
    EXPECT_FALSE(IsValNumeric("-3"));
    EXPECT_FALSE(IsValNumeric("1,000"));
}
