// The settings form model on the embedded configuration database, with a
// scripted prompter that records every box and answers from a queue.
#include <gtest/gtest.h>

#include <deque>

#include "config/db_backend.h"
#include "config/vqsql.h"
#include "editors/settings_form.h"
#include "platform/app_services.h"

using ConfigParam::CCfgParam;
using Maintenance::Form1;
using Maintenance::FormPrompter;

namespace {

// One question as the form asked it. Tests compare the preselected answer in dflt as well as the
// wording, because some questions must default to No.
struct Box {
    std::string text, caption;
    FormPrompter::Buttons buttons;
    int dflt;
};

// Stands in for the message boxes. Each box is recorded, and any box with more than an OK button
// takes its answer from the front of the queue, so a test queues only the real decisions, in the
// order the form asks them.
class ScriptedPrompter : public FormPrompter {
public:
    int ask(const std::string& text, const std::string& caption, Buttons b, int dflt) override {
        // Recorded before an answer is picked, so a question nobody scripted still shows up in
        // boxes.
        boxes.push_back({text, caption, b, dflt});
        if (b == OkOnly) return vq::ANSWER_OK;
        // ADD_FAILURE marks the test as failed but lets it run on, so an answer is still needed.
        // Tests that queue nothing thereby also prove that no question was asked.
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << text;
            return vq::ANSWER_CANCEL;
        }
        int a = answers.front();
        answers.pop_front();
        return a;
    }
    std::vector<std::string> captions() const {
        std::vector<std::string> v;
        for (const auto& b : boxes) v.push_back(b.caption);
        return v;
    }
    // Gives an empty text when nothing was shown, which lets a table of cases use "" for a silent
    // load.
    std::string last() const { return boxes.empty() ? "" : boxes.back().text; }
    // Grows over the whole test. Loops that check one case at a time clear it first.
    std::vector<Box> boxes;
    std::deque<int> answers;
};

// The stored data gives each test a known starting point: the pairs P1/INS1 and P2/INS2 exist,
// P1/INS2 and P2/INS1 do not, INS1 alone has an insurance record, and there is one system record.
class SettingsFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = std::make_unique<vqtest::DbBackend>();
        std::string ignored;
        // Discards a connection failure still noted from earlier, so that it cannot surface as an
        // extra box in this test.
        takeConnectionFailure(ignored);
        auto c = db->config();
        // NAME and RPTNAME become free-form tags, since both a NULL valkey and the text 'NULL'
        // mean no value list, while TEST gets one through its key. Only the exact spelling 'True'
        // makes a tag required, so TEST with 'true' may stay blank without stopping a save.
        c->execScript(
            // The test's own tag definitions in place of the seeded ones.
            "DELETE FROM configtags; DELETE FROM configgroup; DELETE FROM configcategory;"
            "INSERT INTO VqINS (Ins, Description) VALUES ('INS1', 'Blue'), ('INS2', 'Acme');"
            "INSERT INTO Practice (Practice, Description) VALUES ('P1', 'Clinic One'), ('P2', 'Clinic Two');"
            "INSERT INTO configcategory (categoryid, categorydescr) VALUES (1, 'Practice');"
            "INSERT INTO configgroup (groupid, groupdescr) VALUES (1, 'Names');"
            "INSERT INTO configtags (tag, length, valkey, mandatory, categoryid, prompt, groupid) VALUES"
            " ('NAME', 15, NULL, 'True', 1, 'Configuration name', 1),"
            " ('RPTNAME', 100, 'NULL', 'True', 1, 'Report name', 1),"
            " ('TEST', 1, 'TP', 'true', 1, 'Test flag', 1);");
        // A pair that passes a full save: both required tags are filled, and the blank TEST does
        // not count.
        save("c", "P1", "INS1", {{"NAME", "Clinic One", "c"}, {"RPTNAME", "R1", "c"}, {"TEST", "", "c"}});
        // A pair that fails a full save, with both required tags blank. POS is there to be edited
        // and then checked for having stayed 11.
        save("c", "P2", "INS2", {{"NAME", "", "c"}, {"RPTNAME", "", "c"}, {"POS", "11", "c"}});
        // The insurance level is keyed by insurance alone and the system level by neither, hence
        // the empty keys here and in the next call.
        save("i", "", "INS1", {{"SPECID", "005010", "i"}});
        save("s", "", "", {{"ONEBATCH", "NO", "s"}});
        // This flag is global and outlives a fixture, so it is put back for the test that checks
        // the refusal of a second form.
        Maintenance::bMaintOpen = false;
    }
    // Returns void because a failing ASSERT leaves the function with a bare return. It ends only
    // this helper, not the calling test.
    static void save(const std::string& level, const std::string& p, const std::string& i,
                     std::vector<ConfigParam::CfgRecord> recs) {
        CCfgParam s;
        s.load(level, p, i, std::move(recs));
        ASSERT_TRUE(s.saveToFile());
    }
    bool exists(const char* p, const char* i) { return lists.configExists(p, i); }
    // Reads through a new parameter set, so the answer comes from the database and not from the
    // form's unsaved working set.
    std::string stored(const char* p, const char* i, const char* tag) {
        CCfgParam s;
        s.loadFromFile(p, i);
        return s.getValue(tag);
    }
    // Opened on the pair, with nothing asked.
    void open(const char* practice = "P1", const char* ins = "INS1") {
        form.Form1_Load(practice, ins);
    }

    std::unique_ptr<vqtest::DbBackend> db;
    Maintenance::DbFormLists lists;
    ScriptedPrompter prompter;
    // Built from lists and prompter, so it has to be declared after both. All of these members are
    // constructed before SetUp creates the database.
    Form1 form{lists, prompter};
};

}  // namespace

TEST_F(SettingsFormTest, OpensOnTheSelectedPairAtFullLevel) {
    open();
    EXPECT_TRUE(prompter.boxes.empty()) << prompter.last();
    EXPECT_EQ(form.levelNames(), (std::vector<std::string>{"Configuration", "Insurance override", "System override"}));
    // Sorted by description, not by key: Acme is INS2 at index 0 and Blue is INS1 at index 1. The
    // index arguments in the other tests depend on this order.
    EXPECT_EQ(form.insuranceNames(), (std::vector<std::string>{"Acme", "Blue"}));
    // The copy lists start with "no copy", so their indexes are one higher than in the plain
    // lists. Clinic One is 1 here but 0 as the target practice.
    EXPECT_EQ(form.copyPracticeNames(), (std::vector<std::string>{"no copy", "Clinic One", "Clinic Two"}));
    EXPECT_EQ(form.levelIndex(), 0);
    EXPECT_EQ(form.insuranceIndex(), 1);
    EXPECT_EQ(form.practiceIndex(), 0);
    EXPECT_EQ(form.copyInsuranceIndex(), 0);
    EXPECT_EQ(form.config_param.getCurrentLevel(), "c");
    EXPECT_EQ(form.config_param.getValue("NAME"), "Clinic One");
    // The pair P1/INS1 stores no SPECID. The value comes from the insurance record of INS1, so a
    // full-level load also brings in the wider levels.
    EXPECT_EQ(form.config_param.getValue("SPECID"), "005010");
    ASSERT_NE(form.configAtLoad(), nullptr);
    EXPECT_FALSE(form.unsaved());
    EXPECT_TRUE(form.closingTheForm());
}

TEST_F(SettingsFormTest, OpeningLoadsTheTagTableThePropertyGridReads) {
    // The tag table is static and may still be filled from another test. Emptying it first proves
    // that opening the form loads it.
    Maintenance::Tag::setTags({});
    open();
    // The definitions of this database: lengths and free-form flags, so the
    // grid's lists and length limit apply.
    ASSERT_TRUE(Maintenance::Tag::tagsLoaded());
    EXPECT_EQ(Maintenance::Tag::getTagParameters("NAME").getMaxLength(), 15);
    EXPECT_TRUE(Maintenance::Tag::getTagParameters("RPTNAME").isFreeForm());
    EXPECT_FALSE(Maintenance::Tag::getTagParameters("TEST").isFreeForm());
    EXPECT_EQ(Maintenance::Tag::getTagParameters("TEST").getName(), "TEST");
}

// Both keys are known but the pair has no stored configuration. The form then tells the user and
// stays empty, without a snapshot in configAtLoad.
TEST_F(SettingsFormTest, NewPairShowsItsMessageAndAnEmptyGrid) {
    open("P1", "INS2");
    ASSERT_EQ(prompter.boxes.size(), 1u);
    EXPECT_EQ(prompter.last(),
              "This is a new practice ins combination. Please enter an insurance and practice to copy from");
    EXPECT_EQ(prompter.boxes[0].caption, "Load Parameters");
    EXPECT_EQ(form.config_param.count(), 0);
    EXPECT_EQ(form.configAtLoad(), nullptr);
}

TEST_F(SettingsFormTest, LevelEnablesItsSelectors) {
    open();
    struct Case {
        int level;
        bool ins, prac, copyIns, copyPrac;
    };
    // Full level comes last, after the system level has switched everything off, so the case shows
    // that the selectors are enabled again and not merely left as they were.
    for (Case c : {Case{1, true, false, false, false}, Case{2, false, false, false, false},
                   Case{0, true, true, true, true}}) {
        form.comboBox1_SelectedIndexChanged(c.level);
        EXPECT_EQ(form.insuranceEnabled(), c.ins) << c.level;
        EXPECT_EQ(form.practiceEnabled(), c.prac) << c.level;
        EXPECT_EQ(form.copyInsuranceEnabled(), c.copyIns) << c.level;
        EXPECT_EQ(form.copyPracticeEnabled(), c.copyPrac) << c.level;
    }
    EXPECT_STREQ(Form1::tabCategory(Form1::TabStandard), "Standard");
}

TEST_F(SettingsFormTest, LoadByLevelAndMissingChoices) {
    struct Case {
        int level, ins, prac, copyIns, copyPrac;
        const char* message;  // "" when it loads
        const char* loadedLevel;
    };
    // An index of -1 means no selection. The first cases show that a missing level, insurance or
    // practice gets its own message, and that the insurance level needs no practice and the system
    // level needs neither. In the last two, only one half of the copy source is chosen: copy
    // insurance 2 is Blue, but copy practice 0 is still "no copy".
    for (Case c : {Case{-1, 1, 0, 0, 0, "Please select a level.", ""},
                   Case{0, -1, 0, 0, 0, "Please select an insurance.", ""},
                   Case{0, 1, -1, 0, 0, "Please select a practice.", ""},
                   Case{1, -1, -1, 0, 0, "Please select an insurance.", ""},
                   Case{1, 1, -1, 0, 0, "", "i"},
                   Case{1, 0, -1, 0, 0, "There is no data currently available.", ""},
                   Case{2, -1, -1, 0, 0, "", "s"},
                   Case{0, 1, 0, 2, 0, "Please select a practice to copy from.", ""},
                   Case{0, 1, 0, 0, 1, "Please select an insurance to copy from.", ""}}) {
        lists.load();
        Form1 f{lists, prompter};  // a fresh form: nothing loaded yet
        prompter.boxes.clear();
        f.comboBox1_SelectedIndexChanged(c.level);
        f.selectInsurance(c.ins);
        f.selectPractice(c.prac);
        f.selectCopyInsurance(c.copyIns);
        f.selectCopyPractice(c.copyPrac);
        f.loadButton_Click();
        EXPECT_EQ(prompter.last(), c.message) << c.level << "/" << c.ins;
        // An empty loadedLevel marks a refused load, which must leave the new form's set empty.
        if (*c.loadedLevel) EXPECT_EQ(f.config_param.getCurrentLevel(), c.loadedLevel);
        else EXPECT_EQ(f.config_param.count(), 0) << c.message;
    }
}

// Copying over a stored pair needs consent, and the question preselects No. Refusing abandons the
// whole load, so the form still holds P1/INS1 although the selectors now point to P2/INS2.
TEST_F(SettingsFormTest, CopyOntoAnExistingPairAnsweredNoKeepsTheWorkingSet) {
    open();
    form.selectPractice(1);      // target P2
    form.selectInsurance(0);     // INS2: P2/INS2 exists
    form.selectCopyPractice(1);  // from P1
    form.selectCopyInsurance(2); // INS1
    prompter.answers = {vq::ANSWER_NO};
    form.loadButton_Click();
    // Fatal on purpose: back() on an empty vector is undefined, so the test must stop here if
    // nothing was asked.
    ASSERT_FALSE(prompter.boxes.empty());
    EXPECT_EQ(prompter.boxes.back().caption, "Configuration already exists");
    EXPECT_EQ(prompter.boxes.back().dflt, vq::ANSWER_NO);
    EXPECT_EQ(form.config_param.getCurrentPractice(), "P1");
    EXPECT_EQ(form.config_param.getCurrentInsurance(), "INS1");
}

// A copy puts the values of P1/INS1 into the working set under the target's keys but writes
// nothing. It does not count as an unsaved change either, so closing drops it without a question,
// and only saveAction creates P2/INS1.
TEST_F(SettingsFormTest, CopyIsStoredOnlyBySave) {
    open();
    form.selectPractice(1);      // target P2 / INS1, which does not exist
    form.selectCopyPractice(1);  // from P1 / INS1
    form.selectCopyInsurance(2);
    form.loadButton_Click();
    EXPECT_TRUE(prompter.boxes.empty()) << prompter.last();
    EXPECT_EQ(form.config_param.getCurrentPractice(), "P2");
    EXPECT_EQ(form.config_param.getValue("NAME"), "Clinic One");
    EXPECT_FALSE(form.unsaved());
    EXPECT_TRUE(form.closingTheForm());  // asks nothing
    EXPECT_FALSE(exists("P2", "INS1"));

    EXPECT_TRUE(form.saveAction());
    EXPECT_EQ(prompter.last(), "Configuration successfully saved.");
    EXPECT_EQ(stored("P2", "INS1", "NAME"), "Clinic One");
    // The source pair must survive the save under the new keys.
    EXPECT_EQ(stored("P1", "INS1", "NAME"), "Clinic One");
}

TEST_F(SettingsFormTest, RequiredBlanksStopAFullSaveOnly) {
    open("P2", "INS2");
    ASSERT_TRUE(prompter.boxes.empty()) << prompter.last();
    // Gives the form an unsaved change, so the test can tell a refused save from one that wrote
    // some of the values.
    form.config_param.setVal("POS", "22");
    EXPECT_FALSE(form.saveAction());
    EXPECT_EQ(prompter.boxes.back().caption, "Configuration Save");
    // Report name is listed before Configuration name because checkRequiredValueTags returns the
    // last one found first. TEST is missing from the list since its 'true' does not make it
    // required.
    EXPECT_EQ(prompter.last(),
              "The following tags are required but are blank:\n\n"
              "- Report name \n\t(Practice Tab / Names Group)\n\n"
              "- Configuration name \n\t(Practice Tab / Names Group)\n\n");
    EXPECT_EQ(stored("P2", "INS2", "POS"), "11");
    EXPECT_TRUE(form.unsaved());

    // The same blanks at the insurance level do not stop the save.
    form.comboBox1_SelectedIndexChanged(1);
    form.selectInsurance(1);  // INS1
    prompter.answers = {vq::ANSWER_NO};  // drop the unsaved full-level change
    form.loadButton_Click();
    ASSERT_EQ(form.config_param.getCurrentLevel(), "i");
    EXPECT_TRUE(form.saveAction());
    EXPECT_EQ(prompter.last(), "Configuration successfully saved.");
}

TEST_F(SettingsFormTest, ChangedSelectionsAnsweredNoLetsAClosingGoOnWithoutSaving) {
    open();
    form.config_param.setVal("NAME", "Edited");
    form.selectInsurance(0);  // another insurance chosen than the one loaded
    // Yes agrees to save, but the chosen insurance differs from the loaded one, so a second
    // question follows. No to that one skips the save and still lets the form close.
    prompter.answers = {vq::ANSWER_YES, vq::ANSWER_NO};
    EXPECT_TRUE(form.closingTheForm());
    ASSERT_EQ(prompter.boxes.size(), 2u);
    EXPECT_EQ(prompter.boxes[0].caption, "Changes made but not saved");
    EXPECT_EQ(prompter.boxes[0].text, "You have made changes Do you want to save your changes first? \n");
    EXPECT_EQ(prompter.boxes[1].caption, "Changed selections");
    // The text names the pair that was loaded, Blue for Clinic One, and not the newly selected
    // Acme, because the loaded pair is where the changes would go.
    EXPECT_EQ(prompter.boxes[1].text,
              "You have changed your selected configuration, practice and insurance. \n Do you want to save your "
              "changes to Blue for Clinic One at  level?");
    EXPECT_EQ(stored("P1", "INS1", "NAME"), "Clinic One");
}

TEST_F(SettingsFormTest, ClosingWithUnsavedChanges) {
    struct Case {
        int answer;
        bool closes;
        const char* storedName;
    };
    // Yes must come last: it stores "Edited", after which the other two cases could no longer
    // expect "Clinic One" in the database.
    for (Case c : {Case{vq::ANSWER_NO, true, "Clinic One"}, Case{vq::ANSWER_CANCEL, false, "Clinic One"},
                   Case{vq::ANSWER_YES, true, "Edited"}}) {
        prompter.boxes.clear();
        // A new form for each answer, since a cancelled closing leaves the edit in the old one.
        Form1 f{lists, prompter};
        f.Form1_Load("P1", "INS1");
        f.config_param.setVal("NAME", "Edited");
        prompter.answers = {c.answer};
        EXPECT_EQ(f.closingTheForm(), c.closes) << c.answer;
        EXPECT_EQ(stored("P1", "INS1", "NAME"), c.storedName) << c.answer;
        EXPECT_EQ(prompter.boxes[0].caption, "Changes made but not saved");
    }
}

TEST_F(SettingsFormTest, FailedSaveShowsTheConnectionAndKeepsTheChanges) {
    open();
    form.config_param.setVal("NAME", "Edited");
    // Cut off only after the form has opened, so that the lists and the pair are loaded and saving
    // is the step that fails.
    db->pointAtUnreachable("secret");
    EXPECT_FALSE(form.saveAction());
    EXPECT_EQ(prompter.captions(), (std::vector<std::string>{"Connection Error", "Configuration Save"}));
    EXPECT_EQ(prompter.last(),
              "There was an error saving the configuration. Please contact your system administrator.");
    // The edit stays marked as unsaved, so the user can try again once the database is back.
    EXPECT_TRUE(form.unsaved());
}

TEST_F(SettingsFormTest, UnreachableDatabaseLeavesTheListsEmpty) {
    db->pointAtUnreachable("secret");
    open();
    // The failure is reported, but opening still goes on to the load. With no level names there is
    // no level to select, and the load stops at its first check.
    EXPECT_EQ(prompter.captions(),
              (std::vector<std::string>{"Connection Error", "Connection Error", "Load Parameters"}));
    EXPECT_EQ(prompter.last(), "Please select a level.");
    EXPECT_TRUE(form.levelNames().empty());
}

// The first call takes the global flag, the second is refused with a message, and endMaintenance
// releases it. Each successful begin is paired with an end, so the flag is free when the test
// finishes.
TEST_F(SettingsFormTest, SecondFormIsRefused) {
    EXPECT_TRUE(Maintenance::beginMaintenance(prompter));
    EXPECT_FALSE(Maintenance::beginMaintenance(prompter));
    EXPECT_EQ(prompter.last(), "Maintenance Screen is already open");
    EXPECT_EQ(prompter.boxes.back().caption, "Maintenance Screen Message");
    Maintenance::endMaintenance();
    EXPECT_TRUE(Maintenance::beginMaintenance(prompter));
    Maintenance::endMaintenance();
}
