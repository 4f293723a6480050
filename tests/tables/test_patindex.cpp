/*
 * Holds the pattern lookups to the answer of a plain in-order scan: the lowest row number that
 * matches, or -1. The scan helpers compare row by row with procCodeIsEqual, and the two index
 * tests feed the same rows to an index and require equal answers. The last test goes through the
 * loaders instead, from a written control file to firstMatch on the global tables. Those tables
 * are shared state, so it clears them before and after use.
 */
#include <gtest/gtest.h>

#include "support/testenv.h"
#include "tables/patindex.h"
#include "tables/reftables.h"
#include "tables/strutil.h"

namespace {

using Parts = vq::PartsIndex::Parts;

// The first row that matches, found the slow way the index must agree with.
int scanFirst(const std::vector<CString>& patterns, const CString& value) {
    for (std::size_t i = 0; i < patterns.size(); ++i)
        if (procCodeIsEqual(value, patterns[i])) return static_cast<int>(i);
    return -1;
}

int scanFirstParts(const std::vector<Parts>& rows, const Parts& keys, int n) {
    // Only the first n parts take part, so rows that differ in a later part count as equal here
    // and the earlier one is returned.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        bool all = true;
        for (int i = 0; i < n && all; ++i) all = procCodeIsEqual(keys[i], rows[r][i]);
        if (all) return static_cast<int>(r);
    }
    return -1;
}

}  // namespace

TEST(PatternIndex, AgreesWithAnInOrderScan) {
    // Literal rows before, between and after wildcard rows; a repeated
    // literal; an empty pattern; "*" and "?" inside values.
    const std::vector<CString> patterns = {"99213", "992*", "99213", "A?C", "", "*", "ABC", "9921?", "X*Y"};
    const CString values[] = {"99213", "99214", "9921", "992", "ABC", "AXC", "", "XY", "XQQY", "Q", "*", "?", "A*C"};
    // The same table without the catch-all, so misses are seen too.
    const std::vector<CString> noStar = [&] { auto t = patterns; t.erase(t.begin() + 5); return t; }();
    for (const auto* table : {&patterns, &noStar}) {
        vq::PatternIndex idx;
        for (std::size_t i = 0; i < table->size(); ++i) idx.add(static_cast<int>(i), (*table)[i]);
        for (const CString& v : values) EXPECT_EQ(idx.first(v), scanFirst(*table, v)) << "value '" << v.str() << "'";
    }
    vq::PatternIndex empty;
    EXPECT_EQ(empty.first("99213"), -1);
}

TEST(PartsIndex, AgreesWithAnInOrderScanForEveryKeyCount) {
    const std::vector<Parts> rows = {
        {"P1", "99213", "", "", ""},   {"*", "99213", "", "", ""},   {"P1", "99213", "25", "", ""},
        {"P2", "9921?", "", "", ""},   {"P2", "99214", "", "", ""},  {"P1", "*", "*", "*", "*"},
        {"P1A", "", "", "", ""},       {"P", "1A", "", "", ""},      {"", "", "", "", ""},
    };
    vq::PartsIndex idx;
    for (std::size_t r = 0; r < rows.size(); ++r) idx.add(static_cast<int>(r), rows[r]);
    // "P1A" with an empty second part and "P" with "1A" give the same text when glued together, so
    // they show that the parts are kept apart. "P2", "99214" with two parts must give row 3,
    // "9921?", and not the literal row 4 behind it.
    const Parts keys[] = {
        {"P1", "99213", "", "", ""}, {"P2", "99214", "", "", ""}, {"P2", "99215", "", "", ""},
        {"P3", "99213", "", "", ""}, {"P1", "99213", "25", "", ""}, {"P1A", "", "", "", ""},
        {"P", "1A", "", "", ""},     {"", "", "", "", ""},          {"P9", "X", "Y", "Z", "W"},
    };
    for (const Parts& k : keys)
        for (int n = 1; n <= vq::PartsIndex::kParts; ++n)
            EXPECT_EQ(idx.first(k, n), scanFirstParts(rows, k, n)) << k[0].str() << "-" << k[1].str() << " n=" << n;
    // A key count of zero, or one above the five parts, matches nothing.
    EXPECT_EQ(idx.first(keys[0], 0), -1);
    EXPECT_EQ(idx.first(keys[0], 6), -1);
}

TEST(PatternIndex, LoadersBuildAndReplaceTheirIndexes) {
    vqtest::TempDir dir;
    clearRefTables();
    auto write = [&](const char* sec, const std::string& lines) {
        return CString(dir.write("t.ctl", std::string("<START_") + sec + ">\n" + lines + "<END_" + sec + ">\n"));
    };
    loadProcedureTbl(write("PROCEDURE_CTL", "992*,A\n99213,B\n"));
    // "992*" is row 0 and matches too, so it wins over the exact row 1.
    EXPECT_EQ(stProcTbl.firstMatch("99213"), 0);
    loadProcedureTbl(write("PROCEDURE_CTL", "99213,B\n"));
    EXPECT_EQ(stProcTbl.firstMatch("99214"), -1);  // the old wildcard row is gone with its table
    EXPECT_EQ(stProcTbl.firstMatch("99213"), 0);

    loadPayTbl(write("PAY_CTL", "BC01-99213,45.00,36.00\n*-99213,40.00,30.00\n"));
    EXPECT_EQ(stPayTbl.firstMatch({"BC01", "99213", "", "", ""}, 2), 0);
    EXPECT_EQ(stPayTbl.firstMatch({"AE02", "99213", "", "", ""}, 2), 1);
    loadPayorIDTbl(write("PAYOR_ID_CTL", "BC*,BL,CI\n"));
    EXPECT_EQ(stPayorIDDefTbl.firstMatch("BC01WC"), 0);
    loadCPTInfoTbl(write("CPT_INFO_CTL", "J3490\n"));
    EXPECT_EQ(stCPTInfoDefTbl.firstMatch("J3490"), 0);
    clearRefTables();
    // An index that outlived its rows would still answer 0 here, a row number with nothing behind
    // it.
    EXPECT_EQ(stProcTbl.firstMatch("99213"), -1);
    EXPECT_EQ(stPayTbl.firstMatch({"BC01", "99213", "", "", ""}, 2), -1);
    EXPECT_EQ(stPayorIDDefTbl.firstMatch("BC01WC"), -1);
    EXPECT_EQ(stCPTInfoDefTbl.firstMatch("J3490"), -1);
}
