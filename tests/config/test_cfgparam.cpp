/*
 * Exercises the parameter set in memory, with no database. Tests fill a set through load, then
 * read it back by tag, change it under the level rules, or copy and compare it. The one test that
 * touches disk turns a tag-value file into records without going through a set. Levels rank c, i,
 * s from lowest to highest.
 */
#include <gtest/gtest.h>

#include "config/cfgparam.h"
#include "support/testenv.h"

using ConfigParam::CCfgParam;
using ConfigParam::CfgRecord;

namespace {
// Practice and insurance are fixed at PRAC1 and INS1, so a test varies only level and records.
CCfgParam make(const char* level, std::vector<CfgRecord> recs) {
    CCfgParam p;
    p.load(level, "PRAC1", "INS1", std::move(recs));
    return p;
}
}  // namespace

TEST(ParameterSet, LookupsIgnoreTagCaseAndFirstRecordWins) {
    CCfgParam p = make("c", {{"name", "abc", "C"}, {"NAME", "second", "c"}});
    EXPECT_EQ(p.getVal("name"), "ABC");
    EXPECT_EQ(p.getValNoCaseChange("NAME"), "abc");
    EXPECT_EQ(p.getVal("NEVER"), "");
    EXPECT_EQ(p.getLevel("Name"), "c");
    EXPECT_TRUE(p.validateName());
    EXPECT_FALSE(p.validateRecName());
}

// A set may change a record at or below its own level, and the record then takes the set's level:
// i over c gives i, while c over i returns -1 and leaves value and level alone.
TEST(ParameterSet, LevelRulesOfChanges) {
    struct Case { const char* setLevel; const char* recLevel; bool changed; const char* after; };
    const Case cases[] = {
        {"c", "c", true, "c"},  {"c", "i", false, "i"}, {"c", "s", false, "s"},
        {"i", "c", true, "i"},  {"i", "i", true, "i"},  {"i", "s", false, "s"},
        {"s", "c", true, "s"},  {"s", "i", true, "s"},  {"s", "s", true, "s"},
    };
    for (const Case& c : cases) {
        CCfgParam p = make(c.setLevel, {{"TAG", "old", c.recLevel}});
        EXPECT_EQ(p.setVal("tag", "new"), c.changed ? 0 : -1) << c.setLevel << "/" << c.recLevel;
        EXPECT_EQ(p.getValNoCaseChange("TAG"), c.changed ? "new" : "old");
        EXPECT_EQ(p.getLevel("TAG"), c.after);
    }
    // setVal never adds a record: an unknown tag returns -1 and the count stays 1.
    CCfgParam p = make("c", {{"A", "1", "c"}});
    EXPECT_EQ(p.setVal("MISSING", "x"), -1);
    EXPECT_EQ(p.count(), 1);
}

// The i record is refused to a c set, but the scan goes on and changes the c record behind it, so
// the call still returns 0.
TEST(ParameterSet, RefusalKeepsScanningDuplicates) {
    CCfgParam p = make("c", {{"T", "first", "i"}, {"T", "second", "c"}});
    EXPECT_EQ(p.setVal("T", "new"), 0);
    EXPECT_EQ(p.records()[1].value, "new");
    EXPECT_EQ(p.getValNoCaseChange("T"), "first");  // reads answer from the first
}

TEST(ParameterSet, CopyCompareResetAndMatch) {
    CCfgParam a = make("c", {{"A", "1", "c"}, {"B", "2", "c"}});
    CCfgParam b = make("c", {{"B", "2", "c"}, {"A", "1", "c"}});
    // The same records in another order make the sets unequal.
    EXPECT_TRUE(a != b);
    CCfgParam c;
    c = a;
    EXPECT_TRUE(c.configMatch(&a));
    auto d = a.makeCopy();
    EXPECT_FALSE(*d != a);
    // Self-assignment must not empty the records before copying them.
    c = c;
    EXPECT_EQ(c.count(), 2);
    // The arguments run level, insurance, practice, unlike load, and the level matches in either
    // case.
    EXPECT_TRUE(a.matchConfigControl("C", "INS1", "PRAC1"));
    EXPECT_FALSE(a.matchConfigControl("C", "INS2", "PRAC1"));
    a.reset();
    EXPECT_EQ(a.getCurrentLevel(), "");
    EXPECT_EQ(a.getCurrentPractice(), "PRAC1");
    EXPECT_EQ(a.count(), 0);
    CCfgParam s = make("s", {});
    // At level s the insurance and practice are ignored.
    EXPECT_TRUE(s.matchConfigControl("S", "whatever", "other"));
}

TEST(ParameterSet, TagValueFileFiller) {
    vqtest::TempDir d;
    std::string f = d.write("p.cfg", "// demo\r\nname: Demo Practice \r\n\r\nANSILINEEND: ~\nno colon line\n");
    std::vector<CfgRecord> recs;
    ASSERT_TRUE(vq::readTagValueFile(f, "c", recs));
    // The comment, the blank line and the line without a colon add nothing, leaving NAME and
    // ANSILINEEND.
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].tag, "NAME");
    EXPECT_EQ(recs[0].value, "Demo Practice");
    EXPECT_FALSE(vq::readTagValueFile(d.file("none.cfg"), "c", recs));
}

TEST(CfgParam, FormsReadTheStoredValueAndTheLevelByTheirNames) {
    ConfigParam::CCfgParam p;
    p.load("c", "P", "I", {{"name", "abc", "c"}, {"SQLPASS", "Pw", "I"}, {"NAME", "second", "s"}});
    EXPECT_EQ(p.getVal("name"), "ABC");
    EXPECT_EQ(p.getValManaged("name"), "abc");
    EXPECT_EQ(p.getTagLevel("Name"), "c") << "the first record answers";
    EXPECT_EQ(p.getValManaged("SqlPass"), "Pw");
    EXPECT_EQ(p.getTagLevel("SQLPASS"), "i");
    EXPECT_EQ(p.getValManaged("NEVER"), "");
    EXPECT_EQ(p.getTagLevel("NEVER"), "");
}
