// "Convert file configurations": a legacy parameter file, overlaid with the
// data folder's insurance defaults, saved into the configuration database.
#include <gtest/gtest.h>

#include <map>

#include "app/legacy_cmd.h"
#include "config/configdb.h"
#include "config/insdefault.h"
#include "platform/db.h"
#include "support/scripted_app.h"
#include "support/testenv.h"
#include "tables/connection_info.h"
#include "tables/globals.h"

namespace {

struct LegacyEnv {
    vqtest::TempDir dir;
    vqtest::ScriptedApp app;

    LegacyEnv() {
        setDataFolder(CString(dir.file("data")));
        std::filesystem::create_directories(dir.file("data"));
        stSQLConnectionInfoValues = {"SQLITE", "config.db", "vq", "not-used"};
        sCurConfigDirName = CString(dir.file("pract1/config/"));
        CConfigInsDefault.reset();
    }
    ~LegacyEnv() {
        CConfigInsDefault.reset();
        sCurConfigDirName.Empty();
    }
    // The rows saved for a practice and insurance, by tag.
    std::map<std::string, std::string> rows(const std::string& practice, const std::string& ins) {
        auto c = ConfigDb::openEmbedded("config.db", sDataDir.str());
        std::map<std::string, std::string> out;
        for (const auto& r : vq::db::query(*c, "SELECT tag, value FROM configdetail WHERE Practice = ? AND Ins = ?",
                                           {practice, ins}))
            out[r[0]] = r[1];
        return out;
    }
    int allRows() {
        auto c = ConfigDb::openEmbedded("config.db", sDataDir.str());
        return std::stoi(vq::db::query(*c, "SELECT COUNT(*) FROM configdetail")[0][0]);
    }
};

}  // namespace

TEST(ConvertFileConfigurations, InsuranceDefaultsOfTheDataFolderOverlayTheFile) {
    LegacyEnv env;
    // The defaults file is found whatever the case of its name; an insurance
    // default gives way to a system default of the same tag.
    env.dir.write("data/INSDEFAULT.CTL",
                  "// defaults\r\n\r\nBS803, NPI: Y\r\nBS803, NPIREF: A\r\nBS803, VERSIONSETTING: SET10\r\n"
                  "SYSTEM, VERSIONSETTING: SET11\r\nOTHER, NPI: N\r\n");
    std::string file = env.dir.write("pract1/config/bs803.cfg",
                                     "NAME: Clinic A // old\nINSDIR: BS803\nRECNAME_GS03: BS803\nNPI: N\n");
    env.app.files.push_back(file);
    StartConvertFileConfiguration(&env.app);
    EXPECT_TRUE(env.app.shown.empty()) << env.app.shown.front().text;
    auto rows = env.rows("pract1", "BS803");
    EXPECT_EQ(rows["NAME"], "Clinic A");
    EXPECT_EQ(rows["NPI"], "Y") << "the defaults overlay the file";
    EXPECT_EQ(rows["NPIREF"], "A");
    EXPECT_EQ(rows["VERSIONSETTING"], "SET11");
    EXPECT_EQ(rows.count("OTHER"), 0u);
    EXPECT_EQ(env.app.dialogs.at(0), sCurConfigDirName.str());
}

TEST(ConvertFileConfigurations, FileWithoutInsuranceIsRefusedNamingIt) {
    LegacyEnv env;
    for (const char* insdir : {"INSDIR: NONE\n", "INSDIR:   \n", ""}) {
        std::string file = env.dir.write("pract1/config/noins.cfg", std::string("NAME: Clinic A\n") + insdir);
        env.app.shown.clear();
        env.app.files.push_back(file);
        StartConvertFileConfiguration(&env.app);
        ASSERT_EQ(env.app.shown.size(), 1u) << insdir;
        EXPECT_EQ(env.app.shown[0].title, "Varnoquiste - Convert file configurations");
        EXPECT_EQ(env.app.shown[0].text, "The configuration file " + file +
                                             " names no insurance (INSDIR is empty or NONE).\r\nIt was not converted.");
    }
    // Nothing was saved under an empty insurance (or at all).
    EXPECT_EQ(env.allRows(), 0);
    // A file that cannot be read says so.
    env.app.shown.clear();
    env.app.files.push_back(env.dir.file("pract1/config/missing.cfg"));
    StartConvertFileConfiguration(&env.app);
    ASSERT_EQ(env.app.shown.size(), 1u);
    EXPECT_EQ(env.app.shown[0].text,
              "Cannot open configuration file " + env.dir.file("pract1/config/missing.cfg") + ".\r\nIt was not converted.");
}
