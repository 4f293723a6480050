// The configuration store: the parameter set's loaders and saves, the
// practice table, and the database objects behind them. The same cases run
// on the embedded database and on PostgreSQL (see db_backend.h).
#include <gtest/gtest.h>

#include "config/cfgparam.h"
#include "config/configdb.h"
#include "config/practice.h"
#include "config/vqsql.h"
#include "db_backend.h"

using ConfigParam::CCfgParam;
using ConfigParam::CfgRecord;

// Gives each test its own backend, whose constructor points the global connection values at fresh
// databases. Tests write through the set or plain SQL and read back through a separate connection,
// so they check what was really stored and not what the set remembers.
class ConfigStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before the backend is made: on PostgreSQL the constructor connects at once to
        // create its database. A skip returns from here, and the test body does not run, so
        // nothing uses the null db.
        VQTEST_REQUIRE_BACKEND();
        db = std::make_unique<vqtest::DbBackend>();
        std::string ignored;
        // A connection failure is kept until someone takes it. Taking it here stops one left by an
        // earlier test from being counted in this one.
        takeConnectionFailure(ignored);
    }

    // Saves records at a level through the set's own save.
    void save(const std::string& level, const std::string& practice, const std::string& ins,
              std::vector<CfgRecord> recs) {
        // Goes through load and saveToFile, so only records whose level equals the set's level
        // reach the database. Callers must give both the same level.
        CCfgParam s;
        s.load(level, practice, ins, std::move(recs));
        ASSERT_TRUE(s.saveToFile());
    }

    vq::db::Rows rows(const std::string& sql, const std::vector<vq::db::Param>& params = {}) {
        // The temporary connection lives until the query has returned its rows, then closes.
        return vq::db::query(*db->config(), sql, params);
    }

    std::unique_ptr<vqtest::DbBackend> db;
};

TEST_F(ConfigStoreTest, NewDatabaseHoldsLevelsAndValidValues) {
    auto levels = rows("SELECT configLevel, descr FROM ConfigLevel ORDER BY configLevel");
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_EQ(levels[0][0], "C");
    EXPECT_EQ(levels[1][0], "I");
    EXPECT_EQ(levels[2][0], "S");
    EXPECT_EQ(rows("SELECT value FROM validvalues WHERE valkey = ? ORDER BY value", {"YN"}),
              (vq::db::Rows{{"N"}, {"Y"}}));
    EXPECT_EQ(rows("SELECT value FROM validvalues WHERE valkey = ?", {"nonpischedule"}), (vq::db::Rows{{"DEFAULT"}}));
    // Every object the program relies on answers a query with its columns.
    for (const char* q : {"SELECT tag, length, valkey, mandatory, categorydescr, prompt, groupdescr FROM viewconfigwithgroups",
                          "SELECT practice_source FROM view_practices_used_and_available",
                          "SELECT schedule, medicaid_id, description FROM no_npi",
                          "SELECT insuranceCompany, testProcedure FROM scrubRulesToEnforce",
                          "SELECT Ins, Description FROM VqINS", "SELECT Practice, Ins FROM configvalues"})
        EXPECT_NO_THROW(rows(q)) << q;
}

// SPECID is set at c and i and ends as the i value; TEST is set at c and s and ends as the s
// value. NAME and INSONLY each have one source and keep the level they came from.
TEST_F(ConfigStoreTest, FinalConfigTakesEachValueFromItsHighestLevel) {
    save("c", "P1", "INS1", {{"NAME", "Practice One", "c"}, {"SPECID", "004010", "c"}, {"TEST", "P", "c"}});
    save("i", "", "INS1", {{"SPECID", "005010X222A1", "i"}, {"INSONLY", "x", "i"}});
    save("s", "", "", {{"TEST", "T", "s"}});
    // An override for another insurance. If the load did not filter by insurance, this would
    // replace NAME, since i outranks c.
    save("i", "", "OTHER", {{"NAME", "not this insurance", "i"}});

    CCfgParam s;
    ASSERT_EQ(s.loadFromFile("P1", "INS1"), 0);
    EXPECT_EQ(s.getCurrentLevel(), "c");
    EXPECT_EQ(s.getCurrentPractice(), "P1");
    EXPECT_EQ(s.getCurrentInsurance(), "INS1");
    // One record for each tag: NAME, SPECID, TEST and INSONLY. The c values of SPECID and TEST
    // that lost are not kept as duplicates.
    EXPECT_EQ(s.count(), 4);
    struct Want {
        const char* tag;
        const char* value;
        const char* level;
    };
    for (Want w : {Want{"NAME", "Practice One", "c"}, Want{"SPECID", "005010X222A1", "i"}, Want{"TEST", "T", "s"},
                   Want{"INSONLY", "x", "i"}}) {
        EXPECT_EQ(s.getValue(w.tag), w.value) << w.tag;
        EXPECT_EQ(s.getLevel(w.tag), w.level) << w.tag;
    }

    CCfgParam i;
    // Plants a practice first, to show that loading insurance overrides sets the level and
    // insurance but leaves the practice.
    i.setCopiedToInsPract("KEPT", "");
    ASSERT_EQ(i.loadInsOverrides("INS1"), 0);
    EXPECT_EQ(i.getCurrentLevel(), "i");
    EXPECT_EQ(i.getCurrentPractice(), "KEPT");  // the practice stays
    EXPECT_EQ(i.getCurrentInsurance(), "INS1");
    // SPECID and INSONLY only; the NAME row of OTHER stays out.
    EXPECT_EQ(i.count(), 2);

    CCfgParam sys;
    // A system load belongs to no practice or insurance, so both planted values must survive it
    // while the level becomes s.
    sys.setCopiedToInsPract("KP", "KI");
    ASSERT_EQ(sys.loadSystemOverrides(), 0);
    EXPECT_EQ(sys.getCurrentLevel(), "s");
    EXPECT_EQ(sys.getCurrentPractice(), "KP");
    EXPECT_EQ(sys.getCurrentInsurance(), "KI");
    EXPECT_EQ(sys.getValue("TEST"), "T");
}

TEST_F(ConfigStoreTest, PairWithoutRowsLeavesAnEmptySet) {
    save("c", "P1", "INS1", {{"NAME", "One", "c"}});
    CCfgParam s;
    // Fills the set first, so the failed load that follows has something to clear.
    ASSERT_EQ(s.loadFromFile("P1", "INS1"), 0);
    // A load that reaches the database but finds no rows returns -1 and empties records and level.
    // This differs from a failed connection, which leaves the set as it was.
    EXPECT_EQ(s.loadFromFile("NOPE", "INS1"), -1);
    EXPECT_EQ(s.count(), 0);
    EXPECT_EQ(s.getCurrentLevel(), "");
    EXPECT_EQ(s.getCurrentPractice(), "P1");  // unchanged by a load without rows
    EXPECT_EQ(s.loadInsOverrides("NONE"), -1);
    EXPECT_EQ(s.loadSystemOverrides(), -1);
}

// The pair loader hands back the blanks on both sides of NAME, while the override loader cuts "
// ZZ  " down to ZZ.
TEST_F(ConfigStoreTest, OverridesAreTrimmedAndPairValuesKeptAsStored) {
    save("c", "P1", "INS1", {{"NAME", "  padded  ", "c"}});
    save("i", "", "INS1", {{"RECTYPE", "  ZZ  ", "i"}});
    CCfgParam s;
    ASSERT_EQ(s.loadFromFile("P1", "INS1"), 0);
    EXPECT_EQ(s.getValue("NAME"), "  padded  ");
    ASSERT_EQ(s.loadInsOverrides("INS1"), 0);
    EXPECT_EQ(s.getValue("RECTYPE"), "ZZ");
}

TEST_F(ConfigStoreTest, KeysMatchWhateverTheirCase) {
    save("c", "Demo", "Ins1", {{"NAME", "first", "c"}});
    // The procedure updates the stored row rather than adding a second one.
    auto c = db->config();
    // Practice, insurance and tag all differ in case from the saved row, so a case-sensitive key
    // would insert a second row here.
    ConfigDb::callProcedure(*c, ConfigDb::Procedure::ConfigValues, {"DEMO", "INS1", "name", "second"});
    c.reset();

    CCfgParam s;
    // A third spelling, matching neither the save nor the procedure call, must find the same row.
    ASSERT_EQ(s.loadFromFile("dEmO", "ins1"), 0);
    ASSERT_EQ(s.count(), 1);
    EXPECT_EQ(s.records()[0].tag, "NAME");
    EXPECT_EQ(s.getValue("NAME"), "second");
    EXPECT_EQ(rows("SELECT Practice, Ins FROM configvalues").size(), 1u);
}

// Plain SQL is used because it can store a lower-case tag without the set touching it. The table
// has no level column: the loader supplies c itself and upper-cases the tag, but leaves the
// value's case alone.
TEST_F(ConfigStoreTest, StoredLowerCaseRowsBecomeNormalisedRecords) {
    auto c = db->config();
    vq::db::execute(*c, "INSERT INTO configvalues (Practice, Ins) VALUES ('P', 'I')");
    vq::db::execute(*c, "INSERT INTO configdetail (Practice, Ins, tag, value) VALUES ('P', 'I', 'name', 'Mixed Value')");
    c.reset();
    CCfgParam s;
    ASSERT_EQ(s.loadFromFile("P", "I"), 0);
    ASSERT_EQ(s.count(), 1);
    EXPECT_EQ(s.records()[0].tag, "NAME");
    EXPECT_EQ(s.records()[0].level, "c");
    EXPECT_EQ(s.getVal("name"), "MIXED VALUE");
    EXPECT_EQ(s.getValNoCaseChange("name"), "Mixed Value");
}

TEST_F(ConfigStoreTest, QuotesAreStoredAndSelectedUnchanged) {
    // Each string would break a statement built by joining text: the practice ends its literal and
    // starts a DROP, and the value mixes both quote kinds, a backslash and a semicolon.
    const std::string practice = "O'Brien; DROP TABLE Practice --", ins = "Ins \"1\"", value = "it's \"quoted\" \\ ;";
    save("c", practice, ins, {{"NAME", value, "c"}});
    CCfgParam s;
    ASSERT_EQ(s.loadFromFile(CString(practice), CString(ins)), 0);
    EXPECT_EQ(s.getValue("NAME"), value);
    // Shows the DROP inside the practice name was stored as text and not run.
    EXPECT_NO_THROW(rows("SELECT Practice FROM Practice"));
}

TEST_F(ConfigStoreTest, SaveWritesOnlyTheRecordsOfItsLevel) {
    save("s", "", "", {{"SYS", "system", "s"}});
    CCfgParam s;
    // A set loaded for editing can hold records of three levels. Saved at c, it writes OWN alone;
    // SYS must not reach the system overrides, which keep "system".
    s.load("c", "P1", "INS1", {{"OWN", "mine", "c"}, {"SYS", "changed below", "s"}, {"INS", "x", "i"}});
    ASSERT_TRUE(s.saveToFile());
    EXPECT_EQ(rows("SELECT tag, value FROM configdetail"), (vq::db::Rows{{"OWN", "mine"}}));
    EXPECT_EQ(rows("SELECT value FROM systemoverrides"), (vq::db::Rows{{"system"}}));

    // A value taken over from a lower level carries the set's level and is written.
    CCfgParam i;
    i.load("i", "", "INS1", {{"OWN", "from c", "c"}});
    // setVal moves the record from c to i. Without that step the save would pass it over, as it
    // writes level i only.
    ASSERT_EQ(i.setVal("OWN", "now i"), 0);
    ASSERT_TRUE(i.saveToFile());
    EXPECT_EQ(rows("SELECT Ins, tag, value FROM insoverrides"), (vq::db::Rows{{"INS1", "OWN", "now i"}}));

    // Nothing of its level: nothing written, and true.
    CCfgParam none;
    none.load("c", "P2", "INS2", {{"X", "y", "s"}});
    EXPECT_TRUE(none.saveToFile());
    // Not even the parent row for the pair is made when there is no record to write.
    EXPECT_TRUE(rows("SELECT Practice FROM configvalues WHERE Practice = 'P2'").empty());
}

// A save is all or nothing, checked at c and at s because they go to different tables.
TEST_F(ConfigStoreTest, SaveThatFailsHalfWayChangesNothing) {
    save("c", "P1", "INS1", {{"NAME", "old name", "c"}, {"SPECID", "old id", "c"}});
    save("s", "", "", {{"TEST", "old", "s"}});
    // The second record's tag is longer than any tag column holds, so the
    // database refuses it after the first record was written.
    std::string tooLong(80, 'X');
    for (const char* level : {"c", "s"}) {
        CCfgParam s;
        // The order matters: NAME goes in before the refused tag, so "new name" would show up
        // below if the first write were not undone. SPECID comes after it and must stay old as
        // well.
        s.load(level, "P1", "INS1", {{"NAME", "new name", level}, {tooLong, "v", level}, {"SPECID", "new id", level}});
        EXPECT_FALSE(s.saveToFile()) << level;
    }
    EXPECT_EQ(rows("SELECT tag, value FROM configdetail ORDER BY tag"),
              (vq::db::Rows{{"NAME", "old name"}, {"SPECID", "old id"}}));
    EXPECT_EQ(rows("SELECT tag, value FROM systemoverrides"), (vq::db::Rows{{"TEST", "old"}}));
}

TEST_F(ConfigStoreTest, UnreachableDatabaseLeavesTheSetAndNamesTheConnection) {
    // An unusual value, so that searching the messages for it cannot match other text by chance.
    const std::string password = "Pw-9f3kQz!";
    CCfgParam s;
    s.load("c", "P", "I", {{"NAME", "kept", "c"}});
    db->pointAtUnreachable(password);
    // Returns -1 like a load without rows, but the old records and level stay, so a lost
    // connection does not wipe what is being edited.
    EXPECT_EQ(s.loadFromFile("P", "I"), -1);
    EXPECT_EQ(s.getValue("NAME"), "kept");
    EXPECT_EQ(s.getCurrentLevel(), "c");
    std::string box;
    ASSERT_TRUE(takeConnectionFailure(box));
    EXPECT_FALSE(takeConnectionFailure(box)) << "handed over once";
    // The first report has been taken by now, so the one taken below comes from these three calls.
    EXPECT_EQ(s.loadInsOverrides("I"), -1);
    EXPECT_EQ(s.loadSystemOverrides(), -1);
    EXPECT_FALSE(s.saveToFile());
    EXPECT_EQ(s.count(), 1);
    ASSERT_TRUE(takeConnectionFailure(box));
    // Position 0 means the text starts with this phrase. The message must also quote the data
    // source, database and user, and must not hold the password.
    EXPECT_EQ(box.find("There was an error connecting to VQSQL using "), 0u);
    const SQLConnectionInfoValues& v = stSQLConnectionInfoValues;
    for (const CString* part : {&v.dataSource, &v.database, &v.userID})
        EXPECT_NE(box.find("\"" + part->str() + "\""), std::string::npos) << part->str();
    EXPECT_NE(box.find("Please exit. Then ensure Lytec is running"), std::string::npos);
    EXPECT_EQ(box.find(password), std::string::npos);

    VqSQLHandler h = VqSQLHandler::getHandler();
    try {
        h.connect();
        // Reached only if connect does not throw; without it a successful connection would pass
        // unnoticed.
        FAIL() << "connected";
    } catch (const VqConnectionError& e) {
        EXPECT_EQ(std::string(e.what()).find("There was a connection problem. Error: "), 0u);
        EXPECT_EQ(std::string(e.what()).find(password), std::string::npos);
    }
    EXPECT_FALSE(h.connected());
}

// ---- the practice table --------------------------------------------------

class PracticeTableTest : public ConfigStoreTest {
protected:
    void SetUp() override {
        ConfigStoreTest::SetUp();
        // The skip in the base SetUp returns only from that function, so it has to be checked
        // again here before going on.
        if (IsSkipped()) return;
        // The table is a global shared by all tests in the binary, so rows loaded by an earlier
        // one must be cleared.
        CCurPracticeTbl.reset();
    }
    // Values follow the column list below: practice, description, folder, default flag, last
    // insurance, NPI pattern, crossover flag, catalog. They go in untrimmed, which lets a test see
    // what the loader trims.
    void addPractice(const std::vector<std::string>& v) {
        std::vector<vq::db::Param> p(v.begin(), v.end());
        vq::db::execute(*db->config(),
                        "INSERT INTO Practice (Practice, Description, practiceFolder, defaultPractice, lastIns, npi, "
                        "noCrossover, sqlCatalog) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                        p);
    }
};

TEST_F(PracticeTableTest, LoadsTrimmedRowsAndLooksThemUp) {
    EXPECT_FALSE(CCurPracticeTbl.loadFromFile()) << "no rows";
    addPractice({"ALPHA", " Alpha Clinic ", " alpha ", "N", "", "12345*", "N", " AlphaDb "});
    addPractice({"BETA", "Beta", "beta", "Y", "INS9", "*", "Y", "BetaDb"});
    ASSERT_TRUE(CCurPracticeTbl.loadFromFile());
    EXPECT_EQ(CCurPracticeTbl.getCount(), 2);
    EXPECT_EQ(CCurPracticeTbl.getSQLCatalog("ALPHA"), "AlphaDb");
    EXPECT_EQ(CCurPracticeTbl.getFolder("ALPHA"), "alpha");
    EXPECT_EQ(CCurPracticeTbl.getSQLCatalog("alpha"), "AlphaDb") << "keys match whatever their case";
    EXPECT_EQ(CCurPracticeTbl.getFolder("NONE"), "");
    // The first row whose NPI pattern matches answers; "*" matches all.
    EXPECT_EQ(CCurPracticeTbl.getRemoveCrossoverFlagfromNPI("1234567890"), "N");
    // 999 does not fit ALPHA's 12345*, so the search falls through to BETA's "*" and answers with
    // BETA's Y.
    EXPECT_EQ(CCurPracticeTbl.getRemoveCrossoverFlagfromNPI("999"), "Y");
    CCurPracticeTbl.reset();
    // With no rows loaded, no pattern can match and the answer is N.
    EXPECT_EQ(CCurPracticeTbl.getRemoveCrossoverFlagfromNPI("999"), "N");
    EXPECT_EQ(CCurPracticeTbl.getSQLCatalog("ALPHA"), "");
}

TEST_F(PracticeTableTest, DefaultPracticeAndLastInsurance) {
    addPractice({"ALPHA", "Alpha", "alpha", "N", "", "", "N", ""});
    PracticeStruct none = CCurPracticeTbl.getDefaultPractice();
    // Finding no default is not a failed query: the query flag is true, the found flag false, and
    // the message says why.
    EXPECT_TRUE(none.bQuerySucceeded);
    EXPECT_FALSE(none.bFound);
    EXPECT_EQ(none.sMsg, "No default practice set");

    // The default flag is a lower-case y here and still counts. The folder's trailing blank comes
    // back too, as this lookup does not trim the way loadFromFile does.
    addPractice({"BETA", "Beta Clinic", "beta ", "y", "INS9", "", "N", ""});
    PracticeStruct p = CCurPracticeTbl.getDefaultPractice();
    EXPECT_TRUE(p.bFound);
    EXPECT_EQ(p.sPractice, "BETA");
    EXPECT_EQ(p.sDescription, "Beta Clinic");
    EXPECT_EQ(p.sFolder, "beta ") << "as stored";
    EXPECT_EQ(p.sLastIns, "INS9");

    EXPECT_TRUE(CCurPracticeTbl.setLastIns("BETA", "INS2"));
    EXPECT_EQ(CCurPracticeTbl.getDefaultPractice().sLastIns, "INS2");
    // An update that matches no practice reports false, and the next query shows that only BETA
    // was changed.
    EXPECT_FALSE(CCurPracticeTbl.setLastIns("NOPE", "INS2"));
    EXPECT_EQ(rows("SELECT Practice FROM Practice WHERE lastIns = 'INS2'"), (vq::db::Rows{{"BETA"}}));
}

TEST_F(PracticeTableTest, HoldsAtMostFiveHundredPractices) {
    // The recursive query makes P1 to P501, one more than the table can hold. The load still
    // succeeds, keeps 500 and logs a single line about the rest.
    vq::db::execute(*db->config(),
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 501) "
                    "INSERT INTO Practice (Practice, sqlCatalog) SELECT 'P' || i, 'db' || i FROM n");
    vqtest::LogCapture log;
    ASSERT_TRUE(CCurPracticeTbl.loadFromFile());
    EXPECT_EQ(CCurPracticeTbl.getCount(), ConfigPractice::kMaxPracticeRows);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("only the first 500"), std::string::npos) << log.lines[0];
}

TEST_F(PracticeTableTest, UnreachableDatabase) {
    // A stored row makes sure the empty table below comes from the lost connection and not from a
    // lack of practices.
    addPractice({"ALPHA", "Alpha", "alpha", "Y", "I", "", "N", "Db"});
    db->pointAtUnreachable("Pw-77x");
    EXPECT_FALSE(CCurPracticeTbl.loadFromFile());
    EXPECT_EQ(CCurPracticeTbl.getCount(), 0);
    PracticeStruct p = CCurPracticeTbl.getDefaultPractice();
    EXPECT_TRUE(p.bQuerySucceeded);
    EXPECT_TRUE(p.bFound);
    EXPECT_EQ(p.sPractice, "");
    EXPECT_FALSE(CCurPracticeTbl.setLastIns("ALPHA", "X"));
}
