// A practice-management database on the embedded backend, holding the rows
// of tests/config/fixtures/practice_rows.sql and any rows a test adds, with
// sqlMgr connected to it, and a parameter set and claim variables per case.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/db_backend.h"
#include "config/lytecsql.h"
#include "engine/report.h"
#include "engine/state.h"
#include "procfn/procfn_env.h"
#include "tables/strutil.h"

namespace vqtest {

class PaymentDbTest : public ::testing::Test {
protected:
    // Rows added to the fixture's, as SQL.
    virtual std::string extraRows() const { return {}; }

    void SetUp() override {
        db = std::make_unique<DbBackend>();
        auto t = db->practiceDb(readFile(VQ_SOURCE_DIR "/tests/config/fixtures/practice_rows.sql") + extraRows());
        sqlMgr.setDBConnectValues(t.dataSource, t.catalog, t.user, t.password);
        CString msg;
        ASSERT_TRUE(sqlMgr.openLytecConn(msg)) << msg;
        resetAllVar();
        bRemitToAdjust = false;
        sTodayDate = " - 20261225 10:00 ";
    }
    void TearDown() override {
        closeSQL();
        sTodayDate.Empty();
        stVarSubTbl.reset();
        CConfigParam.reset();
    }
    // Points sqlMgr at a practice database that cannot be opened.
    void breakConnection() {
        sqlMgr.setDBConnectValues("SQLITE", "no-such-practice.db", "Report", "");
    }

    std::unique_ptr<DbBackend> db;
};

}  // namespace vqtest
