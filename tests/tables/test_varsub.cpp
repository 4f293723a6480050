/*
 * Checks storing, replacing, look-up and whole-text substitution of "<NAME>value" entries. The
 * tests share the global stVarSubTbl, so each resets it before adding its own.
 */
#include <gtest/gtest.h>

#include "support/testenv.h"
#include "tables/varsub.h"

namespace {
void add(const char* t) {
    CString s(t);
    addVarSubEntry(s);
}
}  // namespace

TEST(ClaimVariables, StoreReplaceAndRead) {
    stVarSubTbl.reset();
    add("<PATREL>18");
    EXPECT_EQ(getVarValue("<PATREL>"), "18");
    add("<PATREL> 19 ");
    EXPECT_EQ(getVarValue("<PATREL>"), "19");  // a replaced value is trimmed
    add("<NEW> x ");
    EXPECT_EQ(stVarSubTbl.value[1], " x ");  // a new one keeps its blanks
    // An entry must begin with "<" and have a closing ">"; these four add nothing, so the count
    // stays at two.
    for (const char* ignored : {" <A>1", "A>1", "<A1", ""}) add(ignored);
    EXPECT_EQ(stVarSubTbl.count, 2);
    add("<EMPTY>");
    CString v("<EMPTY>");
    doVarSub(v);
    EXPECT_EQ(v, "");
}

TEST(ClaimVariables, SubstitutionIsWholeTextOnly) {
    stVarSubTbl.reset();
    add("<PATREL>self");
    for (const char* unchanged : {"<patrel>", "<PATREL> ", "X<PATREL>"}) {
        CString v(unchanged);
        doVarSub(v);
        EXPECT_EQ(v, unchanged);
    }
    CString v("<PATREL>");
    doVarSub(v);
    EXPECT_EQ(v, "SELF");
    EXPECT_EQ(getVarValue("<NONE>"), "NOT FOUND");
    EXPECT_EQ(getVarValueN("<NONE>"), "");
    // Values read back in upper case, so this one equals the "NOT FOUND" that getVarValue gives
    // for a missing name, and getVarValueN turns it into empty text.
    add("<ODD>not found");
    EXPECT_EQ(getVarValueN("<ODD>"), "");
    stVarSubTbl.reset();
    EXPECT_EQ(getVarValue("<PATREL>"), "NOT FOUND");
}

TEST(ClaimVariables, CapacityIsKeptAndLogged) {
    stVarSubTbl.reset();
    vqtest::LogCapture log;
    // V0 to V999 fill the table; V1000 to V1004 are dropped, leaving five log lines.
    for (int i = 0; i < 1005; ++i) add(("<V" + std::to_string(i) + ">x").c_str());
    EXPECT_EQ(stVarSubTbl.count, 1000);
    EXPECT_EQ(log.lines.size(), 5u);
    add("<V3>changed");  // an existing name still changes
    EXPECT_EQ(getVarValue("<V3>"), "CHANGED");
    stVarSubTbl.reset();
}
