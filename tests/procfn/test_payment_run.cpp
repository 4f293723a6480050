// The payment functions in a processing run: the practice database opened
// for the run, the claim's and the line's paid amounts and the line's
// patient responsibility taken from it, a zero adjustment dropped.
#include <gtest/gtest.h>

#include "config/lytecsql.h"
#include "config/practice.h"
#include "config/vqsql.h"
#include "engine/practice_db.h"
#include "platform/settings.h"
#include "support/engine_env.h"
#include "tables/connection_info.h"
#include "tables/varsub.h"

namespace {

// ZZV lines carry claim variables and are never written.
const std::string kSegTable = std::string(vqtest::kStdSegTable) +
                              "3,AMT,-,-,-,-,-,-,-\n60,LX,-,-,-,-,-,-,-\n61,SV1,-,-,-,-,-,-,-\n"
                              "62,CAS,PR,-,-,-,-,-,-\n63,CAS,CO,-,-,-,-,-,-\n64,SVD,-,-,-,-,-,-,-\n148,ZZV,-,-,-,-,-,-,-\n";
// Each row gives a segment id of kSegTable, then the element, then the function run on it: 62:3 is
// the third element of CAS*PR, its amount. PR and CO have ids of their own so that
// DETERMINEDETAILPR and DELETESEGMENTIFZERO each work on one kind of CAS. The SVD amount has two
// rows, and the line's paid amount has to be settled before ADDTOTDETAILPAY adds it up.
const std::string kProcs = std::string(vqtest::kStdProcs) +
                           "19:1:0:RESETFIRSTCLAIM\n148:1:0:ADDVARSUBENTRY\n3:2:0:DETERMINEBILLAMTPAID\n"
                           "60:1:0:SETLINENO\n61:2:0:SETDETAILCHARGE\n64:2:0:DETERMINEDETAILPAID\n"
                           "64:2:0:ADDTOTDETAILPAY\n62:3:0:DETERMINEDETAILPR\n63:3:0:DELETESEGMENTIFZERO\n";

class PaymentRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        vq::resetSettings();
        vqtest::ensureNameTables();
        run = std::make_unique<vqtest::EngineRun>(vqtest::segmentIdFile(kProcs, "", kSegTable));
        stSQLConnectionInfoValues = {"SQLITE", "config.db", "", ""};
        VqSQLHandler h = VqSQLHandler::getHandler();
        h.connect();
        // This row ties practice P to the file name Practice.db. It has to be stored before
        // loadFromFile reads the practices, and the name has to match the file created below.
        vq::db::execute(h.getConnection(), "INSERT INTO Practice (Practice, sqlCatalog) VALUES ('P', 'Practice.db')");
        h.disconnect();
        ASSERT_TRUE(CCurPracticeTbl.loadFromFile());
        sSelectedPractice = "P";
        installPracticeDbHooks();
        vq::db::SqliteOptions o;
        o.create = true;
        // The table script comes first because the second script puts its rows into those tables.
        vq::db::openSqlite(run->dir.file("data/Practice.db"), o)
            ->execScript(vqtest::readFile(VQ_SOURCE_DIR "/config/sql/practice/practice_tables.sql") +
                         vqtest::readFile(VQ_SOURCE_DIR "/tests/config/fixtures/practice_rows.sql"));
    }
    // The hooks, the connection and the settings are global and would reach the next test. The run
    // and its folder are destroyed only after this method, so the database is closed while its
    // file still exists.
    void TearDown() override {
        setPracticeDbHooks({});
        closeSQL();
        CConfigParam.reset();
        vq::resetSettings();
    }
    std::unique_ptr<vqtest::EngineRun> run;
};

}  // namespace

TEST_F(PaymentRunTest, AmountsComeFromThePracticeDatabase) {
    vqtest::loadParams({{"DLINKPAY", "Y", "c"}, {"ALLOWINSMINADJ", "Y", "c"}, {"SQLDATASOURCE", "SQLITE", "c"}});
    std::string bill =
        "ST*837*0001*005010X222A1~BHT*0019*00*0001*20261221*1200*CH~NM1*41*2*SUBMITTER~PER*IC*ME~"
        "NM1*40*2*RECEIVER~HL*1**20*1~NM1*85*2*PROVIDER~CLM*0001*200***11:B:1~"
        "ZZV*<BILLNO>500~ZZV*<OVRALLOW>~AMT*D*0.00~"
        "LX*1~SV1*HC:99213*200*UN*1~ZZV*<UNIQUEID>5001~ZZV*<OVRPAID>~SVD*PAYER*0.00*HC:99213**1~CAS*PR*1*0.00~CAS*CO*45*0~"
        "SE*17*0001~";
    CString result = run->run(std::string(vqtest::kIsa) + "GS*HC*S*R*1*1*1*X*1~" + bill + "GE*1*1~IEA*1*1~");
    ASSERT_EQ(result.Left(13), "Valid Claims:") << result;
    std::string claim = run->claim();
    EXPECT_NE(claim.find("AMT*D*125.50~"), std::string::npos) << claim;
    EXPECT_NE(claim.find("SVD*PAYER*125.50*HC:99213**1~"), std::string::npos) << claim;
    // Allowed 170 less the 125.50 paid.
    EXPECT_NE(claim.find("CAS*PR*1*44.50~"), std::string::npos) << claim;
    EXPECT_EQ(claim.find("CAS*CO"), std::string::npos) << "the zero adjustment is dropped";
    EXPECT_EQ(claim.find("ZZV"), std::string::npos);
    EXPECT_FALSE(sqlMgr.handler().isOpen()) << "closed at the end of the run";
}
