// The practice-database connection of a processing run: opened only when
// the parameters ask for it, closed at the end, and a failure that names the
// data source and catalog but never the password.
#include <gtest/gtest.h>
#include <fcntl.h>

#include <filesystem>
#include <memory>

#include "config/lytecsql.h"
#include "config/practice.h"
#include "config/vqsql.h"
#include "engine/loop.h"
#include "engine/practice_db.h"
#include "platform/app_services.h"
#include "platform/settings.h"
#include "support/engine_env.h"
#include "tables/connection_info.h"

// Fixture around process-wide state: the settings, the connection table, the selected practice and
// the database hooks are globals, so SetUp fills them and TearDown puts most of them back before
// the next test.
class PracticeDbRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        vq::resetSettings();
        run = std::make_unique<vqtest::EngineRun>(vqtest::segmentIdFile(vqtest::kStdProcs, ""));
        // A configuration database whose practice P names the catalog.
        stSQLConnectionInfoValues = {"SQLITE", "config.db", "", ""};
        // The row goes in through a short-lived configuration connection and must be there before
        // loadFromFile, which reads the practices into CCurPracticeTbl. Without it the selected
        // practice P would have no catalog to name.
        VqSQLHandler h = VqSQLHandler::getHandler();
        h.connect();
        vq::db::execute(h.getConnection(), "INSERT INTO Practice (Practice, sqlCatalog) VALUES ('P', 'Practice.db')");
        h.disconnect();
        ASSERT_TRUE(CCurPracticeTbl.loadFromFile());
        sSelectedPractice = "P";
        installPracticeDbHooks();
    }
    void TearDown() override {
        // The last test installs hooks of its own, so they are replaced by an empty set here;
        // SetUp installs the real ones again for the next test.
        setPracticeDbHooks({});
        closeSQL();
        CConfigParam.reset();
        vq::resetSettings();
    }
    void params(const std::vector<ConfigParam::CfgRecord>& extra) { vqtest::loadParams(extra); }
    // Creates data/Practice.db, the name SetUp gave as sqlCatalog, with the practice tables in it.
    // Tests that expect a connection call this before the run; the failing-connection test leaves
    // it out.
    void makePracticeDb() {
        vq::db::SqliteOptions o;
        o.create = true;
        vq::db::openSqlite(run->dir.file("data/Practice.db"), o)
            ->execScript(vqtest::readFile(VQ_SOURCE_DIR "/config/sql/practice/practice_tables.sql"));
    }

    std::unique_ptr<vqtest::EngineRun> run;
};

// The driver path leads nowhere, so the connection fails before any claim is written. The password
// is a distinctive text that is then searched for in each place the failure could show: result,
// captured log, error log file and held message.
TEST_F(PracticeDbRunTest, FailedConnectionEndsTheRunWithoutThePassword) {
    const std::string password = "Run-Pass-5c1e";
    vq::settings::setOdbcDriver("/nonexistent/odbc-driver.so");
    params({{"DLINKPAY", "Y", "c"}, {"SQLDATASOURCE", "dbhost\\LYTEC", "c"}, {"SQLPASS", password, "c"}});
    vqtest::LogCapture log;
    CString result = run->run(std::string(vqtest::kIsa) + "GS*HC*S*R*1*1*1*X*1~" + vqtest::bill("0001") + "GE*1*1~IEA*1*1~");
    // Find gives the position or a negative number, so 0 means the result starts with this text,
    // and a value below 0 further down means the text is absent.
    EXPECT_EQ(result.Find("Error connecting to LYTEC database."), 0) << result;
    EXPECT_GE(result.Find("dbhost\\LYTEC"), 0);
    EXPECT_GE(result.Find("Practice.db"), 0);
    EXPECT_LT(result.Find(password), 0);
    EXPECT_FALSE(run->hasClaim());
    for (const auto& l : log.lines) EXPECT_EQ(l.find(password), std::string::npos) << l;
    EXPECT_EQ(vqtest::readFile(sSysErrLogFilename.str()).find(password), std::string::npos);
    EXPECT_EQ(nl_holdMsgOut.str().find(password), std::string::npos);
}

TEST_F(PracticeDbRunTest, EmbeddedPracticeDatabaseIsOpenForTheRunOnly) {
    makePracticeDb();
    params({{"DLINKPAY", "Y", "c"}, {"SQLDATASOURCE", "sqlite", "c"}});
    CString result = run->run(std::string(vqtest::kIsa) + "GS*HC*S*R*1*1*1*X*1~" + vqtest::bill("0001") + "GE*1*1~IEA*1*1~");
    EXPECT_EQ(result.Left(13), "Valid Claims:") << result;
    EXPECT_TRUE(run->hasClaim());
    EXPECT_FALSE(sqlMgr.handler().isOpen()) << "closed at the end of the run";
}

// openSQL returns true both when it connects and when no connection is asked for, so each case
// looks at isOpen as well. Either flag is enough, and a lower-case y counts as yes.
TEST_F(PracticeDbRunTest, OpensOnlyWhenTheParametersAskForIt) {
    makePracticeDb();
    struct Case {
        const char* dlinkpay;
        const char* scrubber;
        bool opens;
    } cases[] = {{"N", "N", false}, {"", "", false}, {"y", "N", true}, {"N", "Y", true}};
    for (const Case& c : cases) {
        // Closing first makes isOpen tell about this case and not about a connection left by the
        // one before.
        closeSQL();
        params({{"DLINKPAY", c.dlinkpay, "c"}, {"SCRUBBER", c.scrubber, "c"}, {"SQLDATASOURCE", "SQLITE", "c"}});
        EXPECT_TRUE(openSQL()) << c.dlinkpay << c.scrubber;
        EXPECT_EQ(sqlMgr.handler().isOpen(), c.opens) << c.dlinkpay << c.scrubber;
    }
    // Asked for, but the practice has no catalog file.
    closeSQL();
    // A connection is asked for but no catalog can be found for this practice, which is the case
    // where openSQL returns false.
    sSelectedPractice = "NO-SUCH-PRACTICE";
    params({{"DLINKPAY", "Y", "c"}, {"SQLDATASOURCE", "SQLITE", "c"}});
    EXPECT_FALSE(openSQL());
    sSelectedPractice = "P";
}

namespace {
// Hooks that record when the run opens its connection, against how often
// the check beside the run had been asked for by then.
int gKeepAsked = 0, gOpenedAfter = -1;
// Answer of the wanted hook. The hook lambdas capture nothing, so they share these globals with
// the test body.
bool gWanted = true;
}  // namespace

// A run that reads its rewrite beside the check opens no connection before
// the check has passed (when the parameters ask for one), and keeps nothing
// and logs nothing when the check or the rewrite fails.
TEST_F(PracticeDbRunTest, BesideAnUnansweredCheckTheConnectionWaitsForIt) {
    struct Case {
        bool wanted, keep;
    } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    const std::string text = std::string(vqtest::kIsa) + "GS*HC*S*R*1*1*1*X*1~" + vqtest::bill("0001") + "GE*1*1~IEA*1*1~";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.wanted ? "a connection asked for" : "no connection") + (c.keep ? ", kept" : ", not kept"));
        gKeepAsked = 0;
        gOpenedAfter = -1;
        gWanted = c.wanted;
        PracticeDbHooks h;
        h.open = [] {
            // Notes how many answers the check had given when the connection opened: 0 means
            // before the first, 1 after it, and the starting value -1 means it was not opened.
            gOpenedAfter = gKeepAsked;
            return true;
        };
        h.wanted = [] { return gWanted; };
        setPracticeDbHooks(h);
        // Outputs of the case before would otherwise satisfy hasClaim or show up as leftovers in
        // the out folder.
        for (const char* ext : {".clm", ".cli", ".err.html", ".rpt.html"}) std::filesystem::remove(run->stem + ext);
        sCurBillFilename = CString(run->dir.write("bill.txt", text));
        // The bill is completely on disk and the mark is finished with its full size, so the
        // check's answer is the thing that varies between cases.
        auto mark = std::make_shared<vq::WrittenMark>();
        mark->publish(::open(sCurBillFilename.c_str(), O_RDONLY | O_CLOEXEC));
        mark->finish(static_cast<long long>(text.size()));
        // The callback refers to the loop's own case, so it must not be called after this
        // iteration.
        const FollowedRewrite rewrite{mark, [&] {
                                          ++gKeepAsked;
                                          return c.keep;
                                      }};
        vqtest::LogCapture log;
        vq::NullAppServices app;
        const CString result = ProcessBillFile(&app, &rewrite);
        EXPECT_GE(gKeepAsked, 1);
        if (c.wanted) {
            // With a refused check the open hook must not run at all, hence -1; with a passed one
            // it runs after exactly one answer.
            EXPECT_EQ(gOpenedAfter, c.keep ? 1 : -1) << "the connection did not wait for the check";
        } else {
            // When no connection is wanted the open hook is called before the first answer,
            // whether or not the check later passes.
            EXPECT_EQ(gOpenedAfter, 0);  // opening connects to nothing
        }
        if (c.keep) {
            EXPECT_EQ(result.Left(13), "Valid Claims:") << result;
            EXPECT_TRUE(run->hasClaim());
        } else {
            EXPECT_EQ(result, "");
            EXPECT_FALSE(lastRunOutcome().outputsKept);
            for (const auto& e : std::filesystem::directory_iterator(run->dir.file("out")))
                ADD_FAILURE() << "left " << e.path();
            EXPECT_EQ(log.lines, std::vector<std::string>{});
        }
    }
}
