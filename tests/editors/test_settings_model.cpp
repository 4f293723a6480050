// The settings model of the property grid: writability by level, display
// texts, how values reach the parameter set, drop-downs and the file picker.
#include <gtest/gtest.h>

#include "editors/settings_model.h"
#include "editors/tag_defs.h"

using ConfigParam::CCfgParam;
using Maintenance::Tag;

namespace {

// Replaces the static tag table with one tag of each kind: a value list, free text of up to 10
// characters, and free text with length 0. Tests that look up these tags must call it first,
// because other tests install tables of their own.
void defineTags() {
    Tag::setTags({
        Tag("useacceptassign", false, "Optional", "p", "g", {ValidValue("Y", "Yes (Y)"), ValidValue("N", "No (N)")}),
        Tag("name", true, "Practice", "p", "g", 10),
        Tag("loc", false, "Practice", "p", "g", 0),
    });
}

// Builds a set opened at one level whose three records all come from another. With "c" and "i",
// for example, a pair is open but its values are inherited from the insurance. The record names
// are in capitals while the tests ask in lower case, as the set finds tags regardless of case.
CCfgParam setAt(const std::string& level, const std::string& recordLevel, const std::string& value = "Y") {
    CCfgParam s;
    s.load(level, "P", "I", {{"USEACCEPTASSIGN", value, recordLevel}, {"NAME", "old", recordLevel}, {"LOC", "x", recordLevel}});
    return s;
}

}  // namespace

TEST(SettingsModel, WritabilityByLevel) {
    struct Case {
        const char* L;
        const char* R;  // "" = no record
        bool writable;
    };
    // The levels run from c (pair) over i (insurance) to s (system). A record is writable when its
    // level is the open one or a narrower one, so at "i" a c record may be changed but an s record
    // may not. A missing tag may be added except at "c". With no level open, only a missing tag
    // counts as writable.
    const Case cases[] = {
        {"c", "c", true},  {"c", "i", false}, {"c", "s", false}, {"c", "", false},
        {"i", "c", true},  {"i", "i", true},  {"i", "s", false}, {"i", "", true},
        {"s", "c", true},  {"s", "i", true},  {"s", "s", true},  {"s", "", true},
        {"", "c", false},  {"", "i", false},  {"", "s", false},  {"", "", true},
    };
    for (const auto& c : cases) {
        CCfgParam s;
        std::vector<ConfigParam::CfgRecord> recs;
        if (*c.R) recs.push_back({"TAG", "v", c.R});
        s.load(c.L, "P", "I", recs);
        EXPECT_EQ(Maintenance::isWritableIn(&s, "tag"), c.writable) << "L=" << c.L << " R=" << c.R;
        // The converter holds a plain static pointer, so it must be set to the set of the current
        // round and cleared once that set is gone.
        Maintenance::ValueConverter::config_param = &s;
        EXPECT_EQ(Maintenance::ValueConverter::isWritable("tag"), c.writable);
    }
    Maintenance::ValueConverter::config_param = nullptr;
}

TEST(SettingsModel, DisplayTextsByLevel) {
    defineTags();
    struct Case {
        const char* L;
        const char* R;
        const char* stored;
        const char* shown;
    };
    // A value inherited from a wider level is shown with that level in front, and one from the
    // open level without. Stored values are matched to the list exactly, so "Y" becomes "Yes (Y)"
    // but "y" stays as it is.
    const Case cases[] = {
        {"c", "c", "Y", "Yes (Y)"},
        {"c", "i", "Y", "(Insurance) Yes (Y)"},
        {"c", "s", "N", "(System) No (N)"},
        {"c", "c", "y", "y"},  // no entry in that case: shown as stored
        {"i", "c", "", ""},
    };
    for (const auto& c : cases) {
        CCfgParam s = setAt(c.L, c.R, c.stored);
        Maintenance::CategoryOptional opt(&s);
        EXPECT_EQ(opt.getValue("useacceptassign"), c.shown) << c.L << c.R << c.stored;
    }
    CCfgParam s = setAt("c", "c");
    Maintenance::CategoryOptional opt(&s);
    EXPECT_EQ(opt.getValue("notthere"), "(System) ");  // nothing stored, and level c may not add it
}

TEST(SettingsModel, DropDownEntries) {
    defineTags();
    // An insurance record seen from the pair level is not writable, so the list offers only the
    // entry that says it is overridden.
    CCfgParam s = setAt("c", "i");
    Maintenance::ValueConverter::config_param = &s;
    EXPECT_EQ(Maintenance::ValueConverter::GetStandardValues("useacceptassign"),
              (std::vector<std::string>{Maintenance::kOverriddenEntry}));
    // Assigns into the same object, so the pointer held by the converter stays valid and sees the
    // new records.
    s = setAt("c", "c");
    // The empty entry at the end lets the user clear a value. A free-form tag such as "name" has
    // no values to offer and gets that entry alone.
    EXPECT_EQ(Maintenance::ValueConverter::GetStandardValues("useacceptassign"),
              (std::vector<std::string>{"Yes (Y)", "No (N)", ""}));
    EXPECT_EQ(Maintenance::ValueConverter::GetStandardValues("name"), (std::vector<std::string>{""}));
    EXPECT_TRUE(Maintenance::ValueConverter::GetStandardValuesExclusive());
    Maintenance::ValueConverter::config_param = nullptr;
}

TEST(SettingsModel, SetValue) {
    defineTags();
    struct Case {
        const char* what;
        const char* L;
        const char* R;
        const char* tag;
        const char* typed;
        bool stored;
        const char* value;  // stored afterwards (as getValue of the set)
        std::vector<std::string> messages;
    };
    const std::string err = Maintenance::kSetValueError;
    // A refused entry leaves the old value in place, "Y" or "old". Text that is too long is still
    // stored, but cut and with a message: the 11 characters of "0123456789A" become the first 10.
    // With a length of 0 nothing is left, so "abc" is stored as empty.
    const Case cases[] = {
        {"display text becomes its value", "c", "c", "useacceptassign", "No (N)", true, "N", {}},
        {"empty entry stores empty", "c", "c", "useacceptassign", "", true, "", {}},
        {"unknown text passes unchanged", "c", "c", "useacceptassign", "maybe", true, "maybe", {}},
        {"overridden entry refused silently", "c", "i", "useacceptassign", Maintenance::kOverriddenEntry, false, "Y", {}},
        {"fits", "c", "c", "name", "0123456789", true, "0123456789", {}},
        {"cut to the maximum", "c", "c", "name", "0123456789A", true, "0123456789",
         {"The maximum value length for this tag is 10"}},
        {"no length means empty", "c", "c", "loc", "abc", true, "", {"The maximum value length for this tag is 0"}},
        {"insurance level takes a pair value", "i", "c", "name", "new", true, "new", {}},
        {"system record not writable at i", "i", "s", "name", "new", false, "old", {}},
    };
    for (const auto& c : cases) {
        CCfgParam s = setAt(c.L, c.R);
        // One category object serves for all tags, even those defined for another tab, since
        // setValue goes by the tag name.
        Maintenance::CategoryPractice cat(&s);
        auto r = cat.setValue(c.tag, c.typed);
        EXPECT_EQ(r.stored, c.stored) << c.what;
        EXPECT_EQ(r.messages, c.messages) << c.what;
        EXPECT_EQ(s.getValue(c.tag), c.value) << c.what;
        if (c.stored) {
            // A stored value takes the level of the open set. Writing "new" over a c record at the
            // insurance level turns it into an i record.
            EXPECT_EQ(s.getLevel(c.tag), c.L) << c.what;
        }
    }

    // Nothing loaded: a tag without a record counts as writable, and the set
    // refuses it.
    CCfgParam empty;
    Maintenance::CategoryTest test(&empty);
    auto r = test.setValue("test", "T");
    EXPECT_FALSE(r.stored);
    // The writability check lets the tag through here, so this message comes from the set's own
    // refusal, unlike the silent refusals in the table above.
    EXPECT_EQ(r.messages, (std::vector<std::string>{err}));
    EXPECT_EQ(empty.count(), 0);
}

// These sizes are also added up in the test of the seeded definitions, so a new property means
// changing both places and adding a definition.
TEST(SettingsModel, PropertiesOfEachTab) {
    CCfgParam s;
    Maintenance::CategoryPractice p(&s);
    Maintenance::CategoryOptional o(&s);
    Maintenance::CategoryStandard st(&s);
    Maintenance::CategoryTest t(&s);
    EXPECT_EQ(p.properties().size(), 49u);
    EXPECT_EQ(o.properties().size(), 34u);
    EXPECT_EQ(st.properties().size(), 37u);
    EXPECT_EQ(t.properties().size(), 1u);
    ASSERT_NE(st.property("ansicomponent"), nullptr);
    // The " *" at the very end marks a required tag. The asterisk in the brackets is part of the
    // label.
    EXPECT_STREQ(st.property("ansicomponent")->displayName, "component separator (usually *) *");
    // The trailing blank is deliberate in this check: it makes a group of its own, different from
    // "System Control" below, and the seeded definition has to carry the same blank.
    EXPECT_STREQ(st.property("ICD10_Start")->group, "System Control ");
    EXPECT_STREQ(st.property("errctl")->group, "System Control");
    EXPECT_EQ(o.property("sqlpass")->mark, Maintenance::PropertyMark::Masked);
    EXPECT_EQ(o.property("paytbl")->mark, Maintenance::PropertyMark::File);
    EXPECT_EQ(p.property("factbl")->mark, Maintenance::PropertyMark::TableFile);
    // Property names are compared exactly, unlike tag names in a parameter set.
    EXPECT_EQ(p.property("FACTBL"), nullptr);
}

TEST(SettingsModel, ListPropertyWithFreeFormDefinitionIsTyped) {
    Tag::setTags({Tag("instype", false, "Standard", "p", "g", 20), Tag("test", false, "Test", "p", "Test",
                                                                       {ValidValue("T", "Test (T)")})});
    CCfgParam s;
    Maintenance::CategoryStandard st(&s);
    Maintenance::CategoryTest t(&s);
    // The tag definition has a say in how a property is edited: a free-form definition makes it
    // typed text, while one with values, as for "test", keeps the list.
    EXPECT_EQ(Maintenance::effectiveMark(*st.property("instype")), Maintenance::PropertyMark::Text);
    EXPECT_EQ(Maintenance::effectiveMark(*t.property("test")), Maintenance::PropertyMark::List);
    // No definition for this tag is in the table set above, and the property is then typed as
    // well.
    EXPECT_EQ(Maintenance::effectiveMark(*st.property("provtbl")), Maintenance::PropertyMark::Text);
}

TEST(SettingsModel, TableFilePickerAnswersTheBareName) {
    using FileNameEditorNamespace::FileNameEditorOverride;
    EXPECT_EQ(FileNameEditorOverride::EditValue(std::string("/home/u/tables/pay.tbl"), "old.tbl"), "pay.tbl");
    EXPECT_EQ(FileNameEditorOverride::EditValue(std::string("pay.tbl"), "old.tbl"), "pay.tbl");
    // Without a chosen file the old value comes back unchanged, so leaving the picker does not
    // clear the setting.
    EXPECT_EQ(FileNameEditorOverride::EditValue(std::nullopt, "old.tbl"), "old.tbl");
}
