// The practice-database connection of a processing run: opened only when
// the parameters ask for it, closed at the end, and a failure that names the
// data source and catalog but never the password.
#include <gtest/gtest.h>

#include "config/lytecsql.h"
#include "config/practice.h"
#include "config/vqsql.h"
#include "engine/practice_db.h"
#include "platform/settings.h"
#include "support/engine_env.h"
#include "tables/connection_info.h"

class PracticeDbRunTest : public ::testing::Test {
protected:
    // The practice row has to be in the database before loadFromFile() reads it, because the
    // catalog name comes from the loaded table. EngineRun is made first, since it provides the
    // data folder used here.
    void SetUp() override {
        vq::resetSettings();
        run = std::make_unique<vqtest::EngineRun>(vqtest::segmentIdFile(vqtest::kStdProcs, ""));
        // A configuration database whose practice P names the catalog.
        stSQLConnectionInfoValues = {"SQLITE", "config.db", "", ""};
        VqSQLHandler h = VqSQLHandler::getHandler();
        h.connect();
        vq::db::execute(h.getConnection(), "INSERT INTO Practice (Practice, sqlCatalog) VALUES ('P', 'Practice.db')");
        h.disconnect();
        ASSERT_TRUE(CCurPracticeTbl.loadFromFile());
        sSelectedPractice = "P";
        installPracticeDbHooks();
    }
    void TearDown() override {
        setPracticeDbHooks({});
        closeSQL();
        CConfigParam.reset();
        vq::resetSettings();
    }
    void params(const std::vector<ConfigParam::CfgRecord>& extra) { vqtest::loadParams(extra); }
    // Builds the catalog file that the practice row names. The create option is needed because the
    // file does not exist yet; the failing-connection test does not call this.
    void makePracticeDb() {
        vq::db::SqliteOptions o;
        o.create = true;
        vq::db::openSqlite(run->dir.file("data/Practice.db"), o)
            ->execScript(vqtest::readFile(VQ_SOURCE_DIR "/config/sql/practice/practice_tables.sql"));
    }

    std::unique_ptr<vqtest::EngineRun> run;
};

TEST_F(PracticeDbRunTest, FailedConnectionEndsTheRunWithoutThePassword) {
    const std::string password = "Run-Pass-5c1e";
    // A driver path that cannot be loaded makes the connection fail without a server. The data
    // source is not "sqlite", so the embedded database is not used instead.
    vq::settings::setOdbcDriver("/nonexistent/odbc-driver.so");
    params({{"DLINKPAY", "Y", "c"}, {"SQLDATASOURCE", "dbhost\\LYTEC", "c"}, {"SQLPASS", password, "c"}});
    vqtest::LogCapture log;
    CString result = run->run(std::string(vqtest::kIsa) + "GS*HC*S*R*1*1*1*X*1~" + vqtest::bill("0001") + "GE*1*1~IEA*1*1~");
    // Find gives the position, so 0 means the result starts with the message, and a negative value
    // below means the password does not occur.
    EXPECT_EQ(result.Find("Error connecting to LYTEC database."), 0) << result;
    EXPECT_GE(result.Find("dbhost\\LYTEC"), 0);
    EXPECT_GE(result.Find("Practice.db"), 0);
    EXPECT_LT(result.Find(password), 0);
    EXPECT_FALSE(run->hasClaim());
    // The password could also escape through the log, the error file or the held message, so each
    // of these is searched.
    for (const auto& l : log.lines) EXPECT_EQ(l.find(password), std::string::npos) << l;
    EXPECT_EQ(vqtest::readFile(sSysErrLogFilename.str()).find(password), std::string::npos);
    EXPECT_EQ(nl_holdMsgOut.str().find(password), std::string::npos);
}

TEST_F(PracticeDbRunTest, EmbeddedPracticeDatabaseIsOpenForTheRunOnly) {
    makePracticeDb();
    // Lower case here and upper case in the next test: both must select the embedded database.
    params({{"DLINKPAY", "Y", "c"}, {"SQLDATASOURCE", "sqlite", "c"}});
    CString result = run->run(std::string(vqtest::kIsa) + "GS*HC*S*R*1*1*1*X*1~" + vqtest::bill("0001") + "GE*1*1~IEA*1*1~");
    EXPECT_EQ(result.Left(13), "Valid Claims:") << result;
    EXPECT_TRUE(run->hasClaim());
    EXPECT_FALSE(sqlMgr.handler().isOpen()) << "closed at the end of the run";
}

TEST_F(PracticeDbRunTest, OpensOnlyWhenTheParametersAskForIt) {
    makePracticeDb();
    struct Case {
        const char* dlinkpay;
        const char* scrubber;
        bool opens;
    } cases[] = {{"N", "N", false}, {"", "", false}, {"y", "N", true}, {"N", "Y", true}};
    for (const Case& c : cases) {
        // A connection left open by the previous row would make isOpen() true for a row that
        // should open nothing.
        closeSQL();
        params({{"DLINKPAY", c.dlinkpay, "c"}, {"SCRUBBER", c.scrubber, "c"}, {"SQLDATASOURCE", "SQLITE", "c"}});
        // Not being asked to connect counts as success, so the return value is true in all four
        // rows and isOpen() carries the answer.
        EXPECT_TRUE(openSQL()) << c.dlinkpay << c.scrubber;
        EXPECT_EQ(sqlMgr.handler().isOpen(), c.opens) << c.dlinkpay << c.scrubber;
    }
    // Asked for, but the practice has no catalog file.
    closeSQL();
    sSelectedPractice = "NO-SUCH-PRACTICE";
    params({{"DLINKPAY", "Y", "c"}, {"SQLDATASOURCE", "SQLITE", "c"}});
    EXPECT_FALSE(openSQL());
    sSelectedPractice = "P";
}
