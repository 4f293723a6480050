// The insurance-defaults dialog model on real "insDefault.ctl" files.
#include <gtest/gtest.h>

#include "editors/insdefault_dialog.h"
#include "support/testenv.h"

namespace {

// Drives the EditInsDefaults model through its window handlers and compares the working table, the
// table as loaded and the file on disk. The Dialog helper writes a file into its own temporary
// folder and calls InitializeParam before OnInitDialog; a test then chooses an insurance or
// version, changes values, and saves, resets or closes. In this default content BS803 has all
// three values, while 13202 has no NPIREF row, so both stored and absent values are covered.
const char* const kFile =
    "// defaults\r\n\r\nSYSTEM, VERSIONSETTING: SET10\r\nBS803, NPI: Y\r\nBS803, NPINM109: N\r\nBS803, NPIREF: T\r\n"
    "13202, NPI: N\r\n13202, NPINM109: Y\r\n";

struct Dialog {
    explicit Dialog(const std::string& content = kFile) {
        path = dir.write("insDefault.ctl", content);
        dlg.InitializeParam(CString(path));
        dlg.OnInitDialog();
    }
    // Looks for a listed entry that starts with the id and a colon; the colon keeps "BS80" from
    // matching "BS803: ...". When none matches, the text is passed on unchanged, as if typed into
    // the box.
    void choose(const char* ins) {
        for (const auto& e : EditInsDefaults::insuranceEntries())
            if (e.rfind(std::string(ins) + ":", 0) == 0) return dlg.OnSelchangeChooseIns(CString(e));
        dlg.OnSelchangeChooseIns(CString(ins));
    }
    // Members are destroyed in reverse order, so dlg goes first, while the folder and the log
    // capture still exist.
    vqtest::TempDir dir;
    vqtest::LogCapture log;
    std::string path;
    EditInsDefaults dlg;
};

// Returns the first entry that starts with the code. A result of -1 equals the model's "nothing
// selected", so a code absent from the list would act as an empty selection.
int versionIndex(const char* code) {
    const auto& v = EditInsDefaults::versionEntries();
    for (std::size_t i = 0; i < v.size(); ++i)
        if (v[i].rfind(code, 0) == 0) return static_cast<int>(i);
    return -1;
}

}  // namespace

TEST(InsDefaultsDialog, OpeningShowsTitleAndStoredVersion) {
    Dialog d;
    EXPECT_EQ(d.dlg.title(), "Insurance Default Parameter File - " + d.path);
    EXPECT_EQ(d.dlg.currentVersion(), "SET10");
    EXPECT_EQ(d.dlg.versionSelection(), versionIndex("SET10"));
    EXPECT_EQ(d.dlg.chosenInsurance(), "");
    EXPECT_FALSE(d.dlg.changed());
    EXPECT_EQ(d.dlg.closingQuestion(), "");
}

TEST(InsDefaultsDialog, ChoosingAnInsuranceShowsItsValues) {
    struct Case {
        const char* entry;
        const char* id;
        bool npi, nm109;
        const char* ref;
    };
    for (Case c : {Case{"BS803", "BS803", true, false, "T"}, Case{"13202", "13202", false, true, ""},
                   Case{"CARECORE", "CARECORE", false, false, ""},
                   // typed text: kept as the file reads it back
                   Case{" bs803 : mine", "BS803", true, false, "T"},
                   // without a colon, or with an id that would split the line: nothing
                   Case{"BS803 typed", "", false, false, ""}, Case{"A,B: x", "", false, false, ""},
                   Case{"A//B: x", "", false, false, ""}}) {
        Dialog d;
        d.choose(c.entry);
        EXPECT_EQ(d.dlg.chosenInsurance(), c.id) << c.entry;
        // Refused text leaves no insurance chosen, so there are no values to compare.
        if (*c.id == 0) continue;
        EXPECT_EQ(d.dlg.npiChecked(), c.npi) << c.entry;
        EXPECT_EQ(d.dlg.nm109Checked(), c.nm109) << c.entry;
        EXPECT_EQ(d.dlg.npiRefText(), c.ref) << c.entry;
    }
}

TEST(InsDefaultsDialog, CheckBoxesToggleAndAddMissingRows) {
    Dialog d;
    d.dlg.OnNpi();  // no insurance chosen: nothing changes
    d.dlg.OnNm109();
    d.dlg.OnSelchangeNpiref(CString(EditInsDefaults::npiRefEntries()[0]));
    EXPECT_FALSE(d.dlg.changed());

    d.choose("CARECORE");
    d.dlg.OnNpi();
    EXPECT_TRUE(d.dlg.npiChecked());
    // CARECORE has no row in the file: the first click adds one with Y, and the second sets it to
    // N rather than removing it.
    EXPECT_EQ(d.dlg.working().getVal("CARECORE", "NPI"), "Y");
    d.dlg.OnNpi();
    EXPECT_FALSE(d.dlg.npiChecked());
    EXPECT_EQ(d.dlg.working().getVal("CARECORE", "NPI"), "N");
    d.dlg.OnNm109();
    EXPECT_TRUE(d.dlg.nm109Checked());
    // The list text carries a description; what is stored is the "T" before the colon.
    d.dlg.OnSelchangeNpiref(CString("T: NPI and Tax ID - no Legacy "));
    EXPECT_EQ(d.dlg.working().getVal("CARECORE", "NPIREF"), "T");
    EXPECT_EQ(d.dlg.npiRefText(), "T");
    EXPECT_TRUE(d.dlg.changed());
    EXPECT_EQ(d.dlg.asLoaded().getVal("CARECORE", "NPI"), "");  // only the working table
}

TEST(InsDefaultsDialog, GuardKeepsTheInsuranceWhileChangesAreUnsaved) {
    Dialog d;
    EXPECT_FALSE(d.dlg.OnSetfocusChooseIns());
    d.dlg.OnKillfocusVersion(versionIndex("SET11"));  // a change, but no insurance chosen
    EXPECT_FALSE(d.dlg.OnSetfocusChooseIns());
    d.choose("BS803");
    d.dlg.OnNpi();
    EXPECT_TRUE(d.dlg.OnSetfocusChooseIns());
    EXPECT_EQ(d.dlg.messageLine(), "You must save, reset or cancel first before changing the insurance.");
    // Reset drops the changes and also clears the chosen insurance, so the guard lets the user
    // pick again.
    d.dlg.OnReturnToOrigParam();
    EXPECT_FALSE(d.dlg.changed());
    EXPECT_FALSE(d.dlg.OnSetfocusChooseIns());
    EXPECT_EQ(d.dlg.insuranceText(), "");
}

TEST(InsDefaultsDialog, VersionIsStoredOnLeavingAndShownAfterSave) {
    Dialog d;
    d.dlg.OnKillfocusVersion(versionIndex("SET09"));
    EXPECT_EQ(d.dlg.working().getVal("SYSTEM", "VERSIONSETTING"), "SET09");
    EXPECT_EQ(d.dlg.versionSelection(), versionIndex("SET09"));
    // The current version follows the last load or save, not the working table, so it stays SET10
    // until SaveCfgParam succeeds.
    EXPECT_EQ(d.dlg.currentVersion(), "SET10");
    ASSERT_TRUE(d.dlg.SaveCfgParam());
    EXPECT_EQ(d.dlg.currentVersion(), "SET09");
    EXPECT_FALSE(d.dlg.changed());
    // A separate table reads the file back, which shows that the new version reached the disk and
    // that the untouched BS803 row survived the rewrite.
    CCfgInsDefault back;
    back.loadFromFile(CString(d.path));
    EXPECT_EQ(back.getVal("SYSTEM", "VERSIONSETTING"), "SET09");
    EXPECT_EQ(back.getVal("BS803", "NPIREF"), "T");
}

TEST(InsDefaultsDialog, LeavingTheVersionListWithoutAnEntryKeepsTheStoredVersion) {
    struct Case {
        const char* file;
        const char* stored;
        int shown;
    };
    // Both files give selection -1, for different reasons: SET12 is stored but not in the list,
    // and the second file has no version row.
    for (Case c : {Case{"SYSTEM, VERSIONSETTING: SET12\r\n", "SET12", -1}, Case{"BS803, NPI: Y\r\n", "", -1}}) {
        Dialog d(c.file);
        EXPECT_EQ(d.dlg.versionSelection(), c.shown) << c.file;
        // Leaving with no entry must not overwrite SET12 with an empty value, nor add a version
        // row where there was none.
        d.dlg.OnKillfocusVersion(-1);
        EXPECT_EQ(d.dlg.working().getVal("SYSTEM", "VERSIONSETTING"), c.stored) << c.file;
        EXPECT_FALSE(d.dlg.changed()) << c.file;
    }
}

TEST(InsDefaultsDialog, ClosingAsksOnlyAfterOkWithChanges) {
    {
        Dialog d;
        d.dlg.OnKillfocusVersion(versionIndex("SET05"));
        EXPECT_EQ(d.dlg.closingQuestion(),
                  "Some of the values have changed since last save to file.\r\nWould you like to save to file before exit?");
        // Answering No still lets the window close; the change stays in memory and the file keeps
        // its bytes.
        EXPECT_TRUE(d.dlg.DestroyWindow(false));
        EXPECT_EQ(vqtest::readFile(d.path), kFile);
    }
    {
        Dialog d;
        d.dlg.OnKillfocusVersion(versionIndex("SET05"));
        // Cancel outranks the answer: even DestroyWindow(true) writes nothing afterwards.
        d.dlg.OnCancel();
        EXPECT_EQ(d.dlg.closingQuestion(), "");
        EXPECT_TRUE(d.dlg.DestroyWindow(true));
        EXPECT_EQ(vqtest::readFile(d.path), kFile);
    }
    {
        Dialog d;
        d.dlg.OnKillfocusVersion(versionIndex("SET05"));
        EXPECT_TRUE(d.dlg.DestroyWindow(true));
        EXPECT_NE(vqtest::readFile(d.path).find("SYSTEM, VERSIONSETTING: SET05"), std::string::npos);
    }
}

TEST(InsDefaultsDialog, FailedSaveKeepsTheChangesUnsaved) {
    Dialog d;
    // This second model is the one under test; d supplies the temporary folder and the log
    // capture.
    EditInsDefaults dlg;
    // The parent folder does not exist, so loading finds no version and saving cannot create the
    // file.
    std::string missing = d.dir.file("no-such-folder/insDefault.ctl");
    dlg.InitializeParam(CString(missing));
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.versionSelection(), -1);
    dlg.OnKillfocusVersion(versionIndex("SET11"));
    EXPECT_FALSE(dlg.SaveCfgParam());
    EXPECT_TRUE(dlg.changed());
    EXPECT_NE(dlg.messageLine(), "");
    EXPECT_FALSE(dlg.DestroyWindow(true));  // the view keeps the dialog open
    EXPECT_FALSE(vqtest::exists(missing));
}

TEST(InsDefaultsDialog, FullTableShowsWhatIsStored) {
    std::string rows;
    // The ids run I0, I1 and so on, so BS803 is not among them and its first click needs a new
    // row. The table is already full at kSlots - 1 entries.
    for (int i = 0; i < CCfgInsDefault::kSlots - 1; ++i) rows += "I" + std::to_string(i) + ", NPI: Y\r\n";
    Dialog d(rows);
    ASSERT_EQ(d.dlg.working().getTotalEntries(), CCfgInsDefault::kSlots - 1);
    d.choose("BS803");
    d.dlg.OnNpi();
    // The box shows the table's content, not the click: with no room for the row it stays
    // unchecked and a message is set.
    EXPECT_FALSE(d.dlg.npiChecked());
    EXPECT_FALSE(d.dlg.changed());
    EXPECT_NE(d.dlg.messageLine(), "");
}
