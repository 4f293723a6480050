// The desktop program's start-up on an install folder whose connection
// table names a PostgreSQL server: run by tests/config/startup_postgres.sh,
// which writes the table with vqconntable and names the folder in
// VQTEST_STARTUP_INSTALL.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "app/selection.h"
#include "config/cfgparam.h"
#include "support/scripted_app.h"
#include "tables/connection_info.h"
#include "tables/globals.h"

TEST(StartInitialOnAServer, ReachesTheConfigurationDatabaseThroughTheConnectionTable) {
    const char* install = std::getenv("VQTEST_STARTUP_INSTALL");
    if (!install) GTEST_SKIP() << "run through tests/config/startup_postgres.sh";
    sInstallDir = CString(install);
    vqtest::ScriptedApp app;
    StartInitial(&app, "");
    for (const auto& s : app.shown) EXPECT_NE(s.kind, "box") << s.title << ": " << s.text;
    // The data source of the table, port and all, is what was used.
    EXPECT_NE(stSQLConnectionInfoValues.dataSource.Find(','), -1) << stSQLConnectionInfoValues.dataSource;
    EXPECT_EQ(sSelectedPractice, "DEMO");
    EXPECT_EQ(sSelectedInsurance, "DEMOINS");
    EXPECT_EQ(CConfigParam.getCurrentLevel(), "c");
    ASSERT_FALSE(app.status.empty());
    EXPECT_EQ(app.status.back(), "Select Billing File");
    ASSERT_FALSE(app.shown.empty());
    EXPECT_EQ(app.shown.back().text, "Varnoquiste -  *TEST* DEMO FAMILY PRACTICE");
    EXPECT_EQ(sCurWorkingDirName, CString(std::string(install) + "/data/demo/"));
    struct stat st;
    ASSERT_EQ(::stat(sDfltConnectionInfoTblName.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
