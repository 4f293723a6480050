// The parameter dialog model on the embedded configuration database.
#include <gtest/gtest.h>

#include <filesystem>

#include "config/db_backend.h"
#include "config/vqsql.h"
#include "editors/param_editor.h"
#include "tables/globals.h"

using ConfigParam::CCfgParam;

namespace {

// Every test starts with one stored set for the pair P1/INS1 in a new embedded database. The
// dialog is not opened here: a test calls open() itself, so it can change the stored set first.
class ParamEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = std::make_unique<vqtest::DbBackend>();
        std::string ignored;
        takeConnectionFailure(ignored);
        CCfgParam s;
        // PROCTBL, BILLFILEDIR and SENTBYVARNOQUISTE have a record with an empty value, while TEST
        // has no record at all. The tests rely on that difference: an empty record can take a
        // default or an edit, a missing one refuses both.
        s.load("c", "P1", "INS1",
               {{"NAME", "Clinic One", "c"},
                {"PROCTBL", "", "c"},
                {"BILLFILEDIR", "", "c"},
                {"SENTBYVARNOQUISTE", "", "c"},
                {"USEPRIMPAYORID", "Y", "c"},
                {"RATEMATCH1", "<CPT>", "c"}});
        // A fatal failure in SetUp keeps the test body from running, so no test works on a
        // half-stored set.
        ASSERT_TRUE(s.saveToFile());
        // The dialog gets its pair from these two globals; open() passes nothing but the file name
        // for the title.
        sSelectedPractice = "P1";
        sSelectedInsurance = "INS1";
    }
    // Assigning a fresh CEditCfg drops all unsaved edits, so a test may call this repeatedly and
    // start from the stored set each time.
    void open() {
        ed = CEditCfg();
        ed.InitializeParam("demo.cfg");
        ed.OnInitDialog();
    }
    // Reads through a new CCfgParam, so it shows what the database holds and not what the editor
    // has in its working set.
    std::string stored(const char* tag) {
        CCfgParam s;
        s.loadFromFile("P1", "INS1");
        return s.getValue(tag);
    }

    std::unique_ptr<vqtest::DbBackend> db;
    CEditCfg ed;
};

}  // namespace

TEST_F(ParamEditorTest, OpensOnTheSelectedPairWithDefaults) {
    open();
    EXPECT_EQ(ed.title(), "Configuration Parameter File - demo.cfg");
    // The box shows upper case; the stored value remains "Clinic One".
    EXPECT_EQ(ed.shownText(1045), "CLINIC ONE");
    EXPECT_EQ(ed.shownText(1101), "<CPT>");
    EXPECT_TRUE(ed.isChecked(1077));
    // TEST has no record: unchecked, and the default P is not added.
    EXPECT_FALSE(ed.isChecked(1071));
    EXPECT_FALSE(ed.working().doesTagExist("TEST"));
    // An empty flag with a record takes its default, which is no change of
    // the user's: closing does not ask and "Save" writes nothing.
    EXPECT_EQ(ed.working().getValue("SENTBYVARNOQUISTE"), "N");
    EXPECT_EQ(ed.asLoaded().getValue("SENTBYVARNOQUISTE"), "");
    EXPECT_FALSE(ed.changed());
    EXPECT_EQ(ed.closingQuestion(), "");
    ASSERT_TRUE(ed.OnSaveCfg());
    EXPECT_EQ(stored("SENTBYVARNOQUISTE"), "");
}

TEST_F(ParamEditorTest, AStoredValueLongerThanItsBoxIsKeptUnlessEdited) {
    CCfgParam s;
    s.loadFromFile("P1", "INS1");
    const std::string longName = "Demo Family Practice";  // 20 characters in a 15-character box
    ASSERT_EQ(s.setVal("NAME", CString(longName)), 0);
    ASSERT_TRUE(s.saveToFile());
    open();
    EXPECT_EQ(ed.shownText(1045), "DEMO FAMILY PRACTICE");
    ed.OnKillFocus(1045, "DEMO FAMILY PRACTICE");  // left as shown
    EXPECT_EQ(ed.working().getValue("NAME"), longName);
    EXPECT_FALSE(ed.changed());
    // Shortened: stored as edited; never longer than what was there.
    ed.OnKillFocus(1045, "Demo Family Practic");
    EXPECT_EQ(ed.working().getValue("NAME"), "Demo Family Practic");
    // The limit follows the value now held: 29 typed characters are cut to 19, the length left by
    // the previous edit, and not to the box's 15 or the original 20.
    ed.OnKillFocus(1045, "Demo Family Practice and more");
    EXPECT_EQ(ed.working().getValue("NAME"), "Demo Family Practic");
}

TEST_F(ParamEditorTest, LeavingAFieldStoresWhatWasTyped) {
    struct Case {
        int id;
        const char* typed;
        const char* stored;
        const char* shown;
    };
    // The second case types 20 letters and keeps 15, ending at "o": the stored "Clinic One" is
    // shorter than the box, so the box width is the limit here.
    for (Case c : {Case{1045, "abc", "abc", "ABC"},
                   Case{1045, "abcdefghijklmnopqrst", "abcdefghijklmno", "ABCDEFGHIJKLMNO"},
                   // left as shown: the stored mixed case stays
                   Case{1045, "CLINIC ONE", "Clinic One", "CLINIC ONE"},
                   Case{1101, "<mod1>", "<mod1>", "<MOD1>"},
                   // a tag the set does not hold is refused
                   Case{1094, "Report", "", ""}}) {
        // Reopened for each case because nothing is saved: the third case needs "Clinic One" back
        // after two edits of the same field.
        open();
        const auto* ctl = CEditCfg::control(c.id);
        ASSERT_NE(ctl, nullptr);
        ed.OnKillFocus(c.id, c.typed);
        EXPECT_EQ(ed.working().getValue(ctl->tag), c.stored) << c.typed;
        EXPECT_EQ(ed.shownText(c.id), c.shown) << c.typed;
    }
}

TEST_F(ParamEditorTest, CheckBoxesToggle) {
    open();
    ed.OnClicked(1077);
    EXPECT_FALSE(ed.isChecked(1077));
    EXPECT_EQ(ed.working().getValue("USEPRIMPAYORID"), "N");
    ed.OnClicked(1077);
    EXPECT_EQ(ed.working().getValue("USEPRIMPAYORID"), "Y");
    ed.OnClicked(1071);  // no TEST record: refused, stays unchecked
    EXPECT_FALSE(ed.isChecked(1071));
    // Opening already turned the empty flag into its default N, so a single click gives Y.
    ed.OnClicked(1056);
    EXPECT_TRUE(ed.isChecked(1056));
    EXPECT_EQ(ed.working().getValue("SENTBYVARNOQUISTE"), "Y");
}

TEST_F(ParamEditorTest, BrowsingForTablesAndFolders) {
    open();
    std::string cfg = db->dir.file("config");
    // PROCTBL is empty, so the start is the default name RATE.TBL in the given folder. That folder
    // must exist after the call.
    EXPECT_EQ(ed.tableBrowseStart(1091, CString(cfg)), CString(cfg + "/RATE.TBL"));
    EXPECT_TRUE(std::filesystem::is_directory(cfg));
    // Only the file name is stored, without its folder; the next start joins it to the folder
    // passed in again.
    ed.OnTableFileChosen(1091, CString(cfg + "/MyRates.tbl"));
    EXPECT_EQ(ed.working().getValue("PROCTBL"), "MyRates.tbl");
    EXPECT_EQ(ed.tableBrowseStart(1091, CString(cfg)), CString(cfg + "/MyRates.tbl"));

    // The picker starts on the folder named, made nowhere: a relative name
    // is taken from the picker's base.
    std::string bills = db->dir.file("lytec/bills");
    // The text box 1036 and the browse button 1079 work on the same value, BILLFILEDIR.
    ed.OnKillFocus(1036, CString(bills));
    // The typed path is absolute, so the base "elsewhere/" plays no part in the result.
    EXPECT_EQ(ed.folderBrowseStart(1079, CString(db->dir.file("elsewhere/"))), CString(bills));
    EXPECT_FALSE(std::filesystem::exists(db->dir.file("lytec")));
    ed.OnKillFocus(1036, "Lytec/Bills");
    EXPECT_EQ(ed.folderBrowseStart(1079, CString(db->dir.path() + "/")), CString(db->dir.file("Lytec/Bills")));
    EXPECT_FALSE(std::filesystem::exists(db->dir.file("Lytec")));
    // A relative name must not create a folder under the process's working directory either.
    EXPECT_FALSE(std::filesystem::exists("Lytec"));
    // Unlike a chosen table, a chosen folder is stored with its full path.
    ed.OnFolderChosen(1079, CString(db->dir.file("other")));
    EXPECT_EQ(ed.working().getValue("BILLFILEDIR"), db->dir.file("other"));
}

TEST_F(ParamEditorTest, SaveStoresTheWorkingSet) {
    open();
    ed.OnKillFocus(1045, "Clinic Two");
    ASSERT_TRUE(ed.OnSaveCfg());
    EXPECT_EQ(stored("NAME"), "Clinic Two");
    EXPECT_EQ(stored("SENTBYVARNOQUISTE"), "N");  // the defaults go with a real change
    EXPECT_EQ(ed.closingQuestion(), "");
    ed.OnKillFocus(1045, "Clinic Three");
    // Goes back to the last saved set, not to the one loaded at opening: "Clinic Three" gives way
    // to "Clinic Two", not to "Clinic One".
    ed.OnReturnToOrigParam();
    EXPECT_EQ(ed.shownText(1045), "CLINIC TWO");
    EXPECT_EQ(ed.closingQuestion(), "");
}

TEST_F(ParamEditorTest, ClosingAsksUnlessCancelled) {
    open();
    ed.OnKillFocus(1045, "Changed");
    EXPECT_EQ(ed.closingQuestion(),
              "Some of the values have changed since last save to file.\r\nWould you like to save to file before exit?");
    // False is the answer No: the window may close and the edit stays out of the database.
    EXPECT_TRUE(ed.DestroyWindow(false));
    EXPECT_EQ(stored("NAME"), "Clinic One");
    ed.OnCancel();
    EXPECT_EQ(ed.closingQuestion(), "");
}

TEST_F(ParamEditorTest, FailedSaveKeepsTheChangesUnsaved) {
    open();
    ed.OnKillFocus(1045, "Lost?");
    // Done after opening and editing, so that the save is the step that fails. The text passed
    // here must not turn up in the error message.
    db->pointAtUnreachable("secret");
    EXPECT_FALSE(ed.OnSaveCfg());
    EXPECT_NE(ed.connectionError(), "");
    EXPECT_EQ(ed.connectionError().find("secret"), std::string::npos);
    EXPECT_NE(ed.closingQuestion(), "");
    // True asks for a save before closing. As that save fails, the window refuses to close and the
    // edit is not lost.
    EXPECT_FALSE(ed.DestroyWindow(true));
}
