// The practice selection model and the practice and NoNPI grids on the
// embedded database, and the new-parameter-file name.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "editors/nonpi_form.h"
#include "editors/practice_forms.h"
#include "editors_env.h"
#include "tables/globals.h"

using Varnoquiste::EditNoNPI;
using Varnoquiste::EditPractice;
using Varnoquiste::GridTable;
using Varnoquiste::SelectPractice;

// P1 is configured for I1 and I2, P2 for I2 and I3. The shared I2 lets a test change the practice
// and keep the insurance, while I1 and I3 each belong to one practice only.
class PracticeFormsTest : public EditorDbTest {
protected:
    void SetUp() override {
        // The base fixture goes first, since the exec calls below need its database.
        EditorDbTest::SetUp();
        // The descriptions do not sort like the keys: Blue (I3) comes before Zed (I2). A list
        // ordered by key would therefore fail the tests.
        exec("INSERT INTO VqINS (Ins, Description) VALUES ('I1', 'Acme'), ('I2', 'Zed'), ('I3', 'Blue')");
        exec("INSERT INTO Practice (Practice, Description, practiceFolder, sqlCatalog) VALUES "
             "('P1', 'Alpha', 'alpha', 'CatA'), ('P2', 'Beta', 'beta', NULL)");
        exec("INSERT INTO configvalues (Practice, Ins) VALUES ('P1', 'I1'), ('P1', 'I2'), ('P2', 'I2'), ('P2', 'I3')");
        exec("INSERT INTO practicesources (practice_source) VALUES ('CatZ'), ('CatB')");
        sSelectedPractice = "P1";
        sSelectedInsurance = "I2";
    }
};

TEST_F(PracticeFormsTest, OpeningSelectsThePairInForce) {
    SelectPractice f;
    f.SelectPractice_Load();
    EXPECT_EQ(f.practiceEntries(), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(f.practiceSelection(), 0);
    EXPECT_EQ(f.insuranceEntries(), (std::vector<std::string>{"Acme", "Zed"}));
    EXPECT_EQ(f.insuranceSelection(), 1);
    EXPECT_EQ(f.getPractice(), "P1");
    EXPECT_EQ(f.getInsurance(), "I2");
    EXPECT_FALSE(f.cancelNeedsQuestion());
    // OK records the insurance as the practice's lastIns even when the pair has not changed; the
    // inserted rows set no lastIns.
    f.OKButton_Click();
    EXPECT_EQ(sSelectedPractice, "P1");
    EXPECT_EQ(sSelectedInsurance, "I2");
    EXPECT_EQ(rows("SELECT lastIns FROM Practice WHERE Practice = 'P1'"), (vq::db::Rows{{"I2"}}));
}

TEST_F(PracticeFormsTest, ChoosingAnotherPractice) {
    SelectPractice f;
    f.SelectPractice_Load();
    // Choosing a practice refills the insurance list, so indexes taken from the earlier list no
    // longer apply: 1 is still Zed here, but 0 has become Blue instead of Acme.
    f.practSelectedIndexChanged(1);  // Beta: its insurances only, by description
    EXPECT_EQ(f.getPractice(), "P2");
    EXPECT_EQ(f.insuranceEntries(), (std::vector<std::string>{"Blue", "Zed"}));
    EXPECT_EQ(f.insuranceSelection(), 1);  // the insurance in force stays chosen
    EXPECT_EQ(f.getInsurance(), "I2");
    // The choice now differs from the pair in force. The globals change only with OK, as the next
    // check shows.
    EXPECT_TRUE(f.cancelNeedsQuestion());
    // Cancel answered No: the view closes; nothing was stored.
    EXPECT_EQ(sSelectedPractice, "P1");

    f.insSelectedIndexChanged(0);
    EXPECT_EQ(f.getInsurance(), "I3");
    f.OKButton_Click();  // what Yes to the question does too
    EXPECT_EQ(sSelectedPractice, "P2");
    EXPECT_EQ(sSelectedInsurance, "I3");
    EXPECT_FALSE(f.cancelNeedsQuestion());
    EXPECT_EQ(rows("SELECT lastIns FROM Practice WHERE Practice = 'P2'"), (vq::db::Rows{{"I3"}}));
}

TEST_F(PracticeFormsTest, PracticeWithoutTheInsuranceKeepsItsKey) {
    sSelectedInsurance = "I1";
    SelectPractice f;
    f.SelectPractice_Load();
    f.practSelectedIndexChanged(1);  // P2 has no configuration for I1
    // No entry is selected, yet getInsurance still gives the old key. A caller must not take a
    // non-empty key as proof that the practice has that insurance.
    EXPECT_EQ(f.insuranceSelection(), -1);
    EXPECT_EQ(f.getInsurance(), "I1");
}

TEST_F(PracticeFormsTest, OkWithoutAConfiguredInsuranceIsRefused) {
    sSelectedInsurance = "I1";
    SelectPractice f;
    f.SelectPractice_Load();
    f.practSelectedIndexChanged(1);  // P2 has no configuration for I1
    // The refusal leaves both globals and lastIns untouched, so the pair in force cannot become
    // P2/I1, which has no configuration.
    EXPECT_FALSE(f.OKButton_Click());
    EXPECT_EQ(sSelectedPractice, "P1");
    EXPECT_EQ(sSelectedInsurance, "I1");
    EXPECT_EQ(rows("SELECT lastIns FROM Practice WHERE Practice = 'P2'"), (vq::db::Rows{{""}}));
    // Index 0 is Blue (I3), which P2 does have, so the same form can now be accepted without
    // loading it again.
    f.insSelectedIndexChanged(0);
    EXPECT_TRUE(f.OKButton_Click());
    EXPECT_EQ(sSelectedPractice, "P2");
}

TEST_F(PracticeFormsTest, KeysAreCheckedBeforeASaveInTheProgramsWords) {
    struct Case {
        const char* key;
        const char* message;  // "" when stored
    };
    // The case that stores must stay last. The others count on two loaded practices: the added row
    // is then "Row 3" and the table count stays 2. The key " p1 " is trimmed and then matches P1
    // regardless of case.
    for (const Case& c : {Case{"   ", "Row 3 has no Practice: please enter one."},
                          Case{" p1 ", "The Practice \"p1\" is already in the table: each row needs its own."},
                          Case{"KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK",
                               "is too long: at most 50 characters."},
                          Case{"  P7  ", ""}}) {
        SCOPED_TRACE(c.key);
        EditPractice f;
        ASSERT_TRUE(f.EditPractice_Load());
        std::size_t n = f.grid().addRow();
        f.grid().setCell(n, 0, c.key);
        f.grid().setCell(n, 1, "New");
        // An empty message marks the case that is expected to be stored.
        if (*c.message) {
            try {
                f.savePractice();
                // Reached only when the save did not throw. ADD_FAILURE records the failure and
                // goes on to the count below.
                ADD_FAILURE() << "stored";
            } catch (const vq::db::DbError& e) {
                // Looks for a part of the text, because the entry for the long key gives only the
                // end of its message.
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            }
            EXPECT_EQ(rows("SELECT COUNT(*) FROM Practice"), (vq::db::Rows{{"2"}}));
        } else {
            f.savePractice();
            // The key typed with blanks around it is stored as plain P7.
            EXPECT_EQ(rows("SELECT Practice FROM Practice WHERE Description = 'New'"), (vq::db::Rows{{"P7"}}));
        }
    }
}

TEST_F(PracticeFormsTest, UnreachableDatabaseKeepsThePairInForce) {
    // Cut off before the form loads, so both lists stay empty and OK has no choice to put into the
    // globals.
    db->pointAtUnreachable("pw");
    SelectPractice f;
    f.SelectPractice_Load();
    EXPECT_TRUE(f.practiceEntries().empty());
    EXPECT_TRUE(f.insuranceEntries().empty());
    f.OKButton_Click();
    EXPECT_EQ(sSelectedPractice, "P1");
    EXPECT_EQ(sSelectedInsurance, "I2");
}

TEST_F(PracticeFormsTest, PracticeGridKeysAndChoices) {
    EditPractice f;
    ASSERT_TRUE(f.EditPractice_Load());
    GridTable& g = f.grid();
    ASSERT_EQ(g.rowCount(), 2u);
    // This order gives the cell numbers used below: 0 is the key, 1 the description, 4 sqlCatalog,
    // 5 noCrossover and 6 defaultPractice.
    EXPECT_EQ(g.columns(), (std::vector<std::string>{"Practice", "Description", "practiceFolder", "npi", "sqlCatalog",
                                                     "noCrossover", "defaultPractice"}));
    EXPECT_EQ(EditPractice::headers()[2], "Folder");
    // The choices join the catalogs in practicesources with CatA, which only practice P1 names,
    // and come sorted although CatZ was inserted before CatB.
    EXPECT_EQ(f.sqlCatalogChoices(), (std::vector<Varnoquiste::Choice>{{"CatA", "CatA"}, {"CatB", "CatB"}, {"CatZ", "CatZ"}}));
    EXPECT_EQ(f.yesNoChoices().size(), 2u);
    // Existing keys cannot be edited; empty combo cells show their default.
    EXPECT_FALSE(g.setCell(0, 0, "PX"));
    EXPECT_EQ(g.cell(0, 0), "P1");
    EXPECT_EQ(f.displayText(0, 5), "N");
    EXPECT_EQ(f.displayText(1, 4), "");
    EXPECT_EQ(f.displayText(0, 4), "CatA");

    ASSERT_TRUE(g.setCell(0, 1, "Alpha Clinic"));
    // The key of an added row can be typed until the row is saved; after that it is fixed like a
    // loaded one.
    std::size_t n = g.addRow();
    EXPECT_TRUE(g.setCell(n, 0, "P3"));
    EXPECT_TRUE(g.setCell(n, 1, "Gamma"));
    EXPECT_TRUE(g.setCell(n, 6, "Y"));
    EXPECT_EQ(f.displayText(n, 6), "Yes");
    f.savePractice();
    // The N shown for an empty noCrossover is for display only: the column is still NULL in all
    // three rows after the save.
    EXPECT_EQ(rows("SELECT Practice, Description, noCrossover IS NULL, defaultPractice FROM Practice ORDER BY Practice"),
              (vq::db::Rows{{"P1", "Alpha Clinic", "1", ""}, {"P2", "Beta", "1", ""}, {"P3", "Gamma", "1", "Y"}}));
    EXPECT_FALSE(g.hasChanges());
    EXPECT_FALSE(g.setCell(n, 0, "P4"));  // saved: its key is fixed now

    ASSERT_TRUE(f.reload());
    ASSERT_EQ(f.grid().rowCount(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(f.grid().isReadOnly(i, 0));
}

TEST_F(PracticeFormsTest, FailedApplyStoresNothingAndKeepsTheEdits) {
    EditPractice f;
    ASSERT_TRUE(f.EditPractice_Load());
    GridTable& g = f.grid();
    // A valid edit in the same save as a bad row. It must not reach the table on its own, but it
    // has to stay in the grid so the user can correct the key and save again.
    g.setCell(1, 1, "Beta changed");
    std::size_t n = g.addRow();
    g.setCell(n, 0, "p1");  // the key of an existing practice, in another case
    EXPECT_THROW(f.savePractice(), vq::db::DbError);
    EXPECT_EQ(rows("SELECT Description FROM Practice WHERE Practice = 'P2'"), (vq::db::Rows{{"Beta"}}));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM Practice"), (vq::db::Rows{{"2"}}));
    EXPECT_EQ(g.cell(1, 1), "Beta changed");
    EXPECT_TRUE(g.hasChanges());

    // A new row without a key is refused by the table, not stored as "".
    g.setCell(n, 0, "P9");
    std::size_t blank = g.addRow();
    g.setCell(blank, 1, "no key");
    EXPECT_THROW(f.savePractice(), vq::db::DbError);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM Practice"), (vq::db::Rows{{"2"}}));
}

TEST_F(PracticeFormsTest, GridsReportAnUnreachableDatabase) {
    db->pointAtUnreachable("secret-pw");
    EditPractice p;
    EXPECT_FALSE(p.EditPractice_Load());
    EXPECT_EQ(p.grid().rowCount(), 0u);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(p.connectionError().rfind("There was a connection problem. Error: ", 0), 0u);
    EXPECT_EQ(p.connectionError().find("secret-pw"), std::string::npos);
    // A lost connection has its own exception type here, where a bad key gives a DbError.
    EXPECT_THROW(p.savePractice(), VqConnectionError);

    EditNoNPI n;
    EXPECT_FALSE(n.EditFile_Load());
    EXPECT_EQ(n.connectionMessage().rfind("There was an error of There was a connection problem. Error: ", 0), 0u);
    const std::string tail = "connecting to VQSQL. Please try again";
    // Compares the last tail.size() characters, since the text between prefix and tail is the
    // driver's and may vary.
    EXPECT_EQ(n.connectionMessage().substr(n.connectionMessage().size() - tail.size()), tail);
    EXPECT_FALSE(n.connectionBox().empty());
}

TEST_F(PracticeFormsTest, NoNpiGrid) {
    // The column name desc is quoted because it is a reserved word in SQL.
    exec("INSERT INTO validvalues (valkey, value, \"desc\") VALUES ('NONPISCHEDULE', 'S2', 'Second')");
    exec("INSERT INTO no_npi (schedule, medicaid_id, description) VALUES (NULL, 'M1', 'one'), ('S2', 'M2', 'two')");
    EditNoNPI f;
    ASSERT_TRUE(f.EditFile_Load());
    GridTable& g = f.grid();
    ASSERT_EQ(g.rowCount(), 2u);
    EXPECT_EQ(EditNoNPI::headers(), (std::vector<std::string>{"schedule", "medicaid_id", "description"}));
    // One schedule was inserted and two choices are offered. A row whose schedule is NULL is shown
    // as DEFAULT.
    EXPECT_EQ(f.scheduleChoices().size(), 2u);
    EXPECT_EQ(f.displayText(0, 0), "DEFAULT");
    EXPECT_EQ(f.displayText(1, 0), "Second");
    EXPECT_TRUE(g.setCell(0, 0, "S2"));
    // The schedule of the new row is left alone, to see what an untouched cell stores.
    std::size_t n = g.addRow();
    g.setCell(n, 1, "M3");
    g.setCell(n, 2, "three");
    f.saveFile();
    EXPECT_EQ(rows("SELECT schedule, medicaid_id, description IS NULL FROM no_npi ORDER BY medicaid_id"),
              (vq::db::Rows{{"S2", "M1", "0"}, {"S2", "M2", "0"}, {"", "M3", "0"}}));
    // rows() gives NULL as an empty string, so the check above cannot tell the two apart. This one
    // proves that the untouched schedule was stored as NULL.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM no_npi WHERE schedule IS NULL"), (vq::db::Rows{{"1"}}));

    // Every cell is editable: a loaded row's medicaid id changes in place.
    EXPECT_FALSE(g.isReadOnly(0, 1));
    // The blanks around the id are not stored: the table gets M9.
    ASSERT_TRUE(g.setCell(0, 1, " M9 "));
    f.saveFile();
    EXPECT_EQ(rows("SELECT medicaid_id FROM no_npi ORDER BY medicaid_id"), (vq::db::Rows{{"M2"}, {"M3"}, {"M9"}}));
    // Differs from the stored M2 only in case and still counts as the same key.
    ASSERT_TRUE(g.setCell(0, 1, "m2"));  // taken
    EXPECT_THROW(f.saveFile(), vq::db::DbError);
}

// Medicaid ids exchanged between rows are saved: a swap, a rotation of
// three, a key given up by one row and taken by a new one. A key that a row
// the grid does not show holds is refused in the program's words, and
// nothing of that save is stored.
TEST_F(PracticeFormsTest, NoNpiGridExchangesKeysBetweenRows) {
    // The descriptions name the rows, so the checks can follow a row while its key moves.
    exec("INSERT INTO no_npi (schedule, medicaid_id, description) VALUES ('S', 'A', 'one'), ('S', 'B', 'two'), "
         "('S', 'C', 'three')");
    EditNoNPI f;
    ASSERT_TRUE(f.EditFile_Load());
    GridTable& g = f.grid();
    // Finds a row by its key, so the test does not depend on the order of loading. An unknown key
    // gives rowCount(), which the assertion below catches before the value is used as an index.
    auto rowOf = [&](const std::string& key) {
        for (std::size_t i = 0; i < g.rowCount(); ++i)
            if (g.cell(i, 1) == key) return i;
        return g.rowCount();
    };
    // Looked up once, before any key changes. The indexes stay good because a save leaves the rows
    // in their places.
    const std::size_t one = rowOf("A"), two = rowOf("B"), three = rowOf("C");
    ASSERT_LT(std::max({one, two, three}), g.rowCount());
    auto stored = [&] { return rows("SELECT medicaid_id, description FROM no_npi ORDER BY medicaid_id"); };

    // The swap.
    g.setCell(one, 1, "B");
    g.setCell(two, 1, "A");
    ASSERT_NO_THROW(f.saveFile());
    EXPECT_EQ(stored(), (vq::db::Rows{{"A", "two"}, {"B", "one"}, {"C", "three"}}));
    // A rotation, and the key the last row gives up taken by a new row.
    g.setCell(one, 1, "C");
    g.setCell(two, 1, "B");
    g.setCell(three, 1, "D");
    g.setCell(one, 2, "one again");
    std::size_t added = g.addRow();
    g.setCell(added, 1, "A");
    g.setCell(added, 2, "four");
    ASSERT_NO_THROW(f.saveFile());
    EXPECT_EQ(stored(), (vq::db::Rows{{"A", "four"}, {"B", "two"}, {"C", "one again"}, {"D", "three"}}));

    // Another user's row holds the key typed: the program's message, nothing stored.
    exec("INSERT INTO no_npi (schedule, medicaid_id, description) VALUES ('S', 'E', 'theirs')");
    const vq::db::Rows before = stored();
    // A valid change beside the bad one; the comparison with the earlier rows shows that it was
    // not stored either.
    g.setCell(rowOf("B"), 2, "changed");
    // The typed "e" clashes with the stored "E", and the message repeats it as typed.
    g.setCell(rowOf("D"), 1, "e");
    try {
        f.saveFile();
        ADD_FAILURE() << "saved over another row's key";
    } catch (const vq::db::DbError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "The medicaid_id \"e\" is already in the table: each row needs its own. Reload to see the table as it is.");
    }
    EXPECT_EQ(stored(), before);
    // No id starting with a tilde may be left in the table, neither by the successful exchanges
    // nor by the failed save.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM no_npi WHERE medicaid_id LIKE '~%'"), (vq::db::Rows{{"0"}}));
}

TEST(NewParameterName, NameLengthAndCompletion) {
    Varnoquiste::CNewParameterName d;
    EXPECT_EQ(d.name(), "");
    EXPECT_TRUE(d.takeName(CString(std::string(56, 'a'))));
    // One character over the limit of 56: the name is refused and the one accepted before stays.
    EXPECT_FALSE(d.takeName(CString(std::string(57, 'b'))));
    EXPECT_EQ(d.name(), CString(std::string(56, 'a')));
    // A name given to the constructor gets no exemption: passed back to takeName, its 60
    // characters are refused.
    Varnoquiste::CNewParameterName preset(CString(std::string(60, 'p')));
    EXPECT_FALSE(preset.takeName(preset.name()));

    struct Case {
        const char* typed;
        const char* ext;
        const char* want;
    };
    // A dot at index 2 or later, as in "ab." or "payers.txt", counts as an extension and the name
    // is kept. The dot at index 1 in "a." does not, so the extension is added and gives "a..cfg".
    // An empty extension still adds the dot.
    for (const auto& c : {Case{"payers", "cfg", "payers.cfg"}, Case{"payers.txt", "cfg", "payers.txt"},
                          Case{"a.", "cfg", "a..cfg"}, Case{"ab.", "cfg", "ab."}, Case{"abc.", "cfg", "abc."},
                          Case{"x", "", "x."}})
        EXPECT_EQ(Varnoquiste::completeParameterFileName(CString(c.typed), CString(c.ext)), c.want) << c.typed;
}

TEST(NewParameterName, TargetInTheConfigurationFolder) {
    vqtest::TempDir dir;
    // The temporary stream is closed at the end of the statement, so the file is on disk before
    // the target is asked for.
    std::ofstream(dir.file("payers.cfg")) << "NAME: x\n";
    auto exists = Varnoquiste::newParameterFileTarget(dir.path(), "payers.cfg");
    EXPECT_FALSE(exists.ok);
    EXPECT_EQ(exists.message, "Parameter file: " + dir.file("payers.cfg") +
                                  " already exists.  You must first delete the file before creating a new one with the same name.");
    // Each would lead out of the folder or name no file in it: either kind of slash, the parent
    // folder, or an empty name. The refusal must come with a message to show.
    for (const char* bad : {"../payers.cfg", "sub/x.cfg", "..", "a\\b.cfg", ""}) {
        auto t = Varnoquiste::newParameterFileTarget(dir.path(), bad);
        EXPECT_FALSE(t.ok) << bad;
        EXPECT_FALSE(t.message.empty()) << bad;
    }
    // Two dots inside a name are no parent folder. This is also what completing "a." with "cfg"
    // gives, so that name has to be accepted here.
    auto fresh = Varnoquiste::newParameterFileTarget(dir.path(), "a..cfg");
    EXPECT_TRUE(fresh.ok);
    EXPECT_EQ(fresh.path, dir.file("a..cfg"));
}
