// Tag definitions and the configuration lists on the embedded database.
#include <gtest/gtest.h>

#include "editors/settings_model.h"
#include "editors/tag_defs.h"
#include "editors_env.h"

using Maintenance::LoadConfig;
using Maintenance::Tag;

// Works on the definitions seeded in the embedded database, where the settings form tests put in
// their own.
class TagDefsTest : public EditorDbTest {};

// Holds the property lists in the code and the seeded tag rows together. Tab, group and required
// mark must agree on both sides, so a change to one without the other fails here under the name of
// the property.
TEST_F(TagDefsTest, SeededDefinitionsCoverEveryPropertyOfTheSettingsForm) {
    Tag::setTags({});
    Tag::loadTagParameters();
    // Stays empty, because only the fixed descriptions of the properties are read and no values.
    ConfigParam::CCfgParam set;
    Maintenance::CategoryPractice practice(&set);
    Maintenance::CategoryOptional optional(&set);
    Maintenance::CategoryStandard standard(&set);
    Maintenance::CategoryTest test(&set);
    int n = 0;
    for (const Maintenance::Category* c :
         std::vector<const Maintenance::Category*>{&practice, &optional, &standard, &test}) {
        for (const auto& p : c->properties()) {
            ++n;
            Tag t = Tag::getTagParameters(p.name);
            // An unknown name yields a placeholder called "NULL" and no error, so comparing the
            // name is what catches a missing definition.
            EXPECT_EQ(t.getName(), p.name);
            EXPECT_EQ(t.getCategory(), c->tabName()) << p.name;
            EXPECT_EQ(t.getGroup(), p.group) << p.name;
            std::string disp = p.displayName;
            // Only the last two characters count: "component separator (usually *) *" is starred
            // because of its ending. The size check keeps the subtraction from wrapping around on
            // a very short name.
            bool starred = disp.size() > 2 && disp.compare(disp.size() - 2, 2, " *") == 0;
            EXPECT_EQ(t.isRequired(), starred) << p.name;
            // A tag that is not free-form can only be chosen from its list, so an empty list would
            // leave nothing to pick.
            if (!t.isFreeForm()) {
                EXPECT_FALSE(t.getValidValues().empty()) << p.name;
            }
        }
    }
    // Makes sure the loops really visited all 121 properties and did not pass on empty lists.
    EXPECT_EQ(n, 49 + 34 + 37 + 1);

    Tag sep = Tag::getTagParameters("ansicomponent");
    ASSERT_FALSE(sep.isFreeForm());
    ASSERT_EQ(sep.getValidValues().size(), 1u);
    EXPECT_EQ(sep.getValidValues()[0].getValue(), "*");
    EXPECT_EQ(sep.getValidValues()[0].getHumanReadableValue(), "Asterisk (*)");
    EXPECT_EQ(Tag::getTagParameters("billfiledir").getMaxLength(), 255);
    // Names are compared exactly: the definition is "npi".
    EXPECT_EQ(Tag::getTagParameters("NPI").getName(), "NULL");
}

TEST_F(TagDefsTest, ViewRowsBecomeDefinitions) {
    // Removes the tag rows only. The seeded categories and groups stay, and the new rows point to
    // them with id 1, which gives "Practice" and "1 General Settings" below.
    exec("DELETE FROM configtags");
    struct Row {
        const char* tag;
        vq::db::Param length, valkey;
        const char* mandatory;
        bool freeForm;
        int maxLength;
        bool required;
    };
    // A valkey that is null, empty or the text "NULL" makes a tag free-form, and any other key
    // makes it a list. Lists ignore the length, so the 7 of listYN reads as 0, as does a null or
    // empty length. Only the exact text "True" means required: "true" and "1" do not.
    const Row cases[] = {
        {"free0", vq::db::Param(""), vq::db::Param("NULL"), "True", true, 0, true},
        {"freeNull", vq::db::Param::null(), vq::db::Param::null(), "true", true, 0, false},
        {"free12", vq::db::Param("12"), vq::db::Param(""), "1", true, 12, false},
        {"listYN", vq::db::Param("7"), vq::db::Param("YN"), "False", false, 0, false},
        {"listNone", vq::db::Param::null(), vq::db::Param("NOVALUES"), "True", false, 0, true},
    };
    for (const auto& c : cases)
        exec("INSERT INTO configtags (tag, length, valkey, mandatory, categoryid, prompt, groupid) VALUES (?, ?, ?, ?, 1, ?, 1)",
             {c.tag, c.length, c.valkey, c.mandatory, std::string("prompt of ") + c.tag});
    Tag::loadTagParameters();
    for (const auto& c : cases) {
        Tag t = Tag::getTagParameters(c.tag);
        EXPECT_EQ(t.getName(), c.tag);
        EXPECT_EQ(t.isFreeForm(), c.freeForm) << c.tag;
        EXPECT_EQ(t.getMaxLength(), c.maxLength) << c.tag;
        EXPECT_EQ(t.isRequired(), c.required) << c.tag;
        EXPECT_EQ(t.getCategory(), "Practice") << c.tag;
        EXPECT_EQ(t.getGroup(), "1 General Settings") << c.tag;
        EXPECT_EQ(t.getPrompt(), std::string("prompt of ") + c.tag);
    }
    auto yn = Tag::getTagParameters("listYN").getValidValues();
    ASSERT_EQ(yn.size(), 2u);
    // Checked value by value, so the test does not depend on the order in which the list comes
    // back.
    for (const auto& v : yn) EXPECT_EQ(v.getHumanReadableValue(), (v.getValue() == "Y" ? "Yes (Y)" : "No (N)"));
    // A key without any values still makes a list, only an empty one. It does not turn the tag
    // into free text.
    EXPECT_TRUE(Tag::getTagParameters("listNone").getValidValues().empty());
    EXPECT_TRUE(Tag::getTagParameters("free12").getValidValues().empty());
}

// A length that is not a number is an error in the data and is thrown to the caller. The table is
// replaced only when all rows have been read, so the old definitions survive the failed load.
TEST_F(TagDefsTest, BadLengthThrowsAndKeepsTheTable) {
    Tag::setTags({Tag("kept", false, "", "", "", 5)});
    exec("INSERT INTO configtags (tag, length, valkey, mandatory) VALUES ('bad', 'ten', NULL, 'False')");
    EXPECT_THROW(Tag::loadTagParameters(), vq::db::DbError);
    EXPECT_EQ(Tag::getTagParameters("kept").getMaxLength(), 5);
}

TEST_F(TagDefsTest, UnreachableDatabaseKeepsTheTable) {
    Tag::setTags({Tag("kept", false, "", "", "", 5)});
    db->pointAtUnreachable("pw");
    // No value at all means the read failed, which keeps it apart from a database that simply
    // holds no tags.
    EXPECT_FALSE(Tag::getTags().has_value());
    EXPECT_TRUE(connectionFailureNoted());
    // Does not throw, in contrast to a bad length: a lost connection is noted for later and the
    // old table stays in use.
    Tag::loadTagParameters();
    EXPECT_EQ(Tag::getTagParameters("kept").getName(), "kept");
    EXPECT_TRUE(connectionFailureNoted());
}

// Covers the ways a tag can drop out. X is empty but not required, SET has a value, and BLANK
// holds a single space, which counts as a value. A is empty and B has no record, so both are
// reported, in the reverse of their table order.
TEST(TagTable, RequiredEmptyTagsComeBackLastFoundFirst) {
    Tag::setTags({Tag("A", true, "", "", "", 5), Tag("X", false, "", "", ""), Tag("B", true, "", "", ""),
                  Tag("BLANK", true, "", "", "", 5), Tag("SET", true, "", "", "", 5)});
    ConfigParam::CCfgParam cfg;
    cfg.load("c", "P", "I", {{"A", "", "c"}, {"X", "", "c"}, {"BLANK", " ", "c"}, {"SET", "v", "c"}});
    auto found = Tag::checkRequiredValueTags(&cfg);  // B has no record at all: empty too
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].getName(), "B");
    EXPECT_EQ(found[1].getName(), "A");
}

TEST(TagTable, PlaceholderForUnknownNames) {
    Tag::setTags({Tag("npi", false, "Standard", "p", "g", 10)});
    for (const char* name : {"NPI", "Npi", "missing", ""}) {
        Tag t = Tag::getTagParameters(name);
        // The lookup is exact, so "NPI" does not find "npi". The placeholder is neither free-form
        // nor required and has no values, which leaves its name as the way to recognise it.
        EXPECT_EQ(t.getName(), "NULL") << name;
        EXPECT_FALSE(t.isFreeForm());
        EXPECT_FALSE(t.isRequired());
        EXPECT_TRUE(t.getValidValues().empty());
        EXPECT_EQ(t.getCategory(), "");
    }
    EXPECT_EQ(Tag::getTagParameters("npi").getMaxLength(), 10);
}

class LoadConfigTest : public EditorDbTest {
protected:
    // Each odd row has a purpose: the blanks after 'Zed' test trimming, the two practices called
    // 'Same' test a lookup by an ambiguous name, and 'GONE' is an insurance that VqINS does not
    // know.
    void seedLists() {
        exec("INSERT INTO VqINS (Ins, Description) VALUES ('I1', 'Zed  '), ('I2', 'Acme'), ('I3', 'Blue')");
        exec("INSERT INTO Practice (Practice, Description) VALUES ('P1', 'Same'), ('P2', 'Same'), ('P3', 'Alpha')");
        exec("INSERT INTO configvalues (Practice, Ins) VALUES ('P1', 'I1'), ('P1', 'I2'), ('P2', 'I3'), ('P1', 'GONE')");
    }
};

TEST_F(LoadConfigTest, ListsComeTrimmedAndInTheirOrder) {
    seedLists();
    LoadConfig lc;
    lc.load();
    EXPECT_EQ(lc.getLevels().size(), 3u);
    EXPECT_EQ(lc.getLevelKeyByName("Insurance override"), "I");
    // Sorted by name and not by key, with the trailing blanks of "Zed" removed.
    EXPECT_EQ(lc.getInsurances(), (std::vector<Maintenance::KeyName>{{"I2", "Acme"}, {"I3", "Blue"}, {"I1", "Zed"}}));
    // Fatal, because the elements at index 0 and 1 are read below.
    ASSERT_EQ(lc.getPractices().size(), 3u);
    EXPECT_EQ(lc.getPractices()[0].key, "P3");
    // An insurance missing from VqINS gives no entry.
    EXPECT_EQ(lc.getInsforPractices(),
              (std::vector<Maintenance::PracticeIns>{{"P1", "I2", "Acme"}, {"P2", "I3", "Blue"}, {"P1", "I1", "Zed"}}));

    struct Lookup {
        std::string got, want;
    };
    const std::string firstSame = lc.getPractices()[1].key;  // whichever the query listed first
    // Lookups by name and by key are both exact in case and answer an empty text when nothing
    // matches. A name that occurs twice gives the key of its first entry in the list.
    for (const auto& l : {Lookup{lc.getPracticeKeyByName("Same"), firstSame}, Lookup{lc.getPracticeKeyByName("same"), ""},
                          Lookup{lc.getInsuranceKeyByName("Zed"), "I1"}, Lookup{lc.getInsuranceNameByKey("i1"), ""},
                          Lookup{lc.getInsuranceNameByKey("I1"), "Zed"}, Lookup{lc.getLevelNameByKey("C"), "Configuration"},
                          Lookup{lc.getLevelNameByKey("c"), ""}, Lookup{lc.getPracticeNameByKey("P3"), "Alpha"}})
        EXPECT_EQ(l.got, l.want);
}

TEST_F(LoadConfigTest, ConfigExistsAndLastInsurance) {
    seedLists();
    LoadConfig lc;
    lc.load();
    EXPECT_TRUE(lc.configExists("P1", "I2"));
    EXPECT_FALSE(lc.configExists("P2", "I2"));
    EXPECT_TRUE(lc.setLastIns("P2", "I3"));
    EXPECT_EQ(rows("SELECT lastIns FROM Practice WHERE Practice = 'P2'"), (vq::db::Rows{{"I3"}}));
    // True is returned only if a practice was updated. An unknown one gives false, and the next
    // query shows that no other row was touched.
    EXPECT_FALSE(lc.setLastIns("NOPE", "I3"));
    EXPECT_EQ(rows("SELECT Practice FROM Practice WHERE lastIns IS NOT NULL"), (vq::db::Rows{{"P2"}}));
    // Keys are bound, never pasted into the statement.
    EXPECT_FALSE(lc.setLastIns("x' OR '1'='1", "I1"));
    // Pasted into the statement, that key would have made the condition true for each row and set
    // all three practices to I1. The count of 0 shows that it was compared as plain text.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM Practice WHERE lastIns = 'I1'"), (vq::db::Rows{{"0"}}));
}

TEST_F(LoadConfigTest, UnreachableDatabaseKeepsTheLists) {
    seedLists();
    LoadConfig lc;
    lc.load();
    db->pointAtUnreachable("pw");
    // A failed reload keeps the lists from the first load, so the names stay available while the
    // database is away.
    lc.load();
    EXPECT_TRUE(connectionFailureNoted());
    EXPECT_EQ(lc.getInsurances().size(), 3u);
    // P1/I2 is still in the kept lists, yet the answer is false: this check asks the database and
    // treats a failure as not found.
    EXPECT_FALSE(lc.configExists("P1", "I2"));
    EXPECT_FALSE(lc.setLastIns("P1", "I2"));

    // An object that was never loaded has empty lists, and its lookups answer an empty text just
    // as for an unknown name.
    LoadConfig never;
    EXPECT_TRUE(never.getPractices().empty());
    EXPECT_EQ(never.getPracticeKeyByName("Alpha"), "");
}
