// The connection table "connectionTable.ctl" and its password scramble.
#include <gtest/gtest.h>

#include "platform/settings.h"
#include "support/testenv.h"
#include "tables/connection_info.h"

class ConnectionInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        vq::resetSettings();
        stSQLConnectionInfoValues = {};
    }
    void TearDown() override { vq::resetSettings(); }
    void load(const std::string& body) {
        loadConnectionInfoTbl(CString(dir.write("connectionTable.ctl", body)));
    }
    vqtest::TempDir dir;
};

TEST_F(ConnectionInfoTest, ReadsTheFourValuesKeepingCase) {
    std::string scrambled = encryptPass("S3cret,pw").str();
    load("// where the configuration database is\n<START_CONNECTIONINFO_TBL>\n"
         "  MyServer\\Inst  , the server\nVqConfig // the database\nvqUser\n" +
         scrambled + "\n<END_CONNECTIONINFO_TBL>\n");
    const auto& v = stSQLConnectionInfoValues;
    EXPECT_EQ(v.dataSource, "MyServer\\Inst");
    EXPECT_EQ(v.database, "VqConfig");
    EXPECT_EQ(v.userID, "vqUser");
    // The scrambled text of "S3cret,pw" holds no ",", or the file could
    // not carry it; the plain text does.
    ASSERT_EQ(scrambled.find(','), std::string::npos);
    EXPECT_EQ(v.password, "S3cret,pw");
}

TEST_F(ConnectionInfoTest, LineRulesOfTheSection) {
    struct Case {
        const char* what;
        const char* body;
        const char* user;
        const char* password;  // scrambled text expected through decryptPass
    } cases[] = {
        {"a two-character line is skipped", "SRV\nDBX\nab\nuser\nxyz\n", "user", "xyz"},
        {"a trailing comma keeps a short value", "SRV\nDBX\nab,\nxyz\n", "ab", "xyz"},
        {"an empty value is skipped", "SRV\nDBX\n , note\nuser\nxyz\n", "user", "xyz"},
        {"lines after the fourth value are ignored", "SRV\nDBX\nuser\nxyz\nmore\n", "user", "xyz"},
    };
    for (const Case& c : cases) {
        stSQLConnectionInfoValues = {};
        load(std::string("<START_CONNECTIONINFO_TBL>\n") + c.body + "<END_CONNECTIONINFO_TBL>\n");
        EXPECT_EQ(stSQLConnectionInfoValues.userID, c.user) << c.what;
        EXPECT_EQ(stSQLConnectionInfoValues.password, decryptPass(c.password)) << c.what;
    }
}

TEST_F(ConnectionInfoTest, SectionEndsOnlyAtTheExactEndLine) {
    load("<START_CONNECTIONINFO_TBL>\nSRV\n<END_CONNECTIONINFO_TBL> \nDBASE\nuser\n<END_CONNECTIONINFO_TBL>\nlater\n");
    // "<END_CONNECTIONINFO_TBL> " with a blank is a value, not the end.
    EXPECT_EQ(stSQLConnectionInfoValues.database, "<END_CONNECTIONINFO_TBL>");
    EXPECT_EQ(stSQLConnectionInfoValues.userID, "DBASE");
    EXPECT_EQ(stSQLConnectionInfoValues.password, decryptPass("user"));
}

TEST_F(ConnectionInfoTest, MissingFileIsLoggedAndChangesNothing) {
    stSQLConnectionInfoValues.dataSource = "before";
    vqtest::LogCapture log;
    loadConnectionInfoTbl(CString(dir.file("none.ctl")));
    EXPECT_EQ(stSQLConnectionInfoValues.dataSource, "before");
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "Cannot open Connection Info Control File Defintion control file " + dir.file("none.ctl"));
    // A short section leaves the rest as it was.
    load("<START_CONNECTIONINFO_TBL>\nNEWSRV\n<END_CONNECTIONINFO_TBL>\n");
    EXPECT_EQ(stSQLConnectionInfoValues.dataSource, "NEWSRV");
    EXPECT_EQ(stSQLConnectionInfoValues.database, "");
}

TEST_F(ConnectionInfoTest, ScrambleShiftsEveryCodeByTheSetting) {
    EXPECT_EQ(encryptPass("demo"), "ghpr");
    EXPECT_EQ(decryptPass("ghpr"), "demo");
    // Codes wrap around modulo 256 both ways.
    std::string all;
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    EXPECT_EQ(decryptPass(encryptPass(all)), all);
    EXPECT_EQ(decryptPass(std::string(300, 'a')).GetLength(), 255);

    vq::settings::setConnectionPasswordShift(1);
    EXPECT_EQ(decryptPass("abc"), "bcd");
    EXPECT_EQ(encryptPass("bcd"), "abc");
}
