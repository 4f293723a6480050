// The connection table "connectionTable.ctl" and its password scramble.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/settings.h"
#include "support/testenv.h"
#include "tables/connection_info.h"

// The loader writes into the process-wide stSQLConnectionInfoValues and the scramble depends on a
// setting, so both are reset before a test runs; otherwise results would depend on the order of
// the tests. The settings are reset once more afterwards for tests outside this fixture.
class ConnectionInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        vq::resetSettings();
        stSQLConnectionInfoValues = {};
    }
    void TearDown() override { vq::resetSettings(); }
    // Writes body under one fixed name and loads it at once, so a second call within a test
    // replaces the first table.
    void load(const std::string& body) {
        loadConnectionInfoTbl(CString(dir.write("connectionTable.ctl", body)));
    }
    vqtest::TempDir dir;
};

TEST_F(ConnectionInfoTest, ReadsTheFourValuesKeepingCase) {
    std::string scrambled = encryptPass("S3cret,pw").str();
    // The position of a line decides its meaning: data source, database, user id, password. Blanks
    // around a value go, and a note after "," or "//" is cut, so "  MyServer\Inst  , the server"
    // yields "MyServer\Inst".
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
    // The length rule looks at the line, not the value: "ab" has two characters and is skipped,
    // "ab," has three and gives "ab". A skipped line uses up no position, so the next line fills
    // the user id.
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
        // Cleared for each case, because a value that a section does not set would keep the result
        // of the case before.
        stSQLConnectionInfoValues = {};
        load(std::string("<START_CONNECTIONINFO_TBL>\n") + c.body + "<END_CONNECTIONINFO_TBL>\n");
        EXPECT_EQ(stSQLConnectionInfoValues.userID, c.user) << c.what;
        // "xyz" in the file counts as scrambled text, so the expected password is its unscrambled
        // form.
        EXPECT_EQ(stSQLConnectionInfoValues.password, decryptPass(c.password)) << c.what;
    }
}

TEST_F(ConnectionInfoTest, SectionEndsOnlyAtTheExactEndLine) {
    // The tag with the blank takes the second position and moves the rest along: SRV is the data
    // source, the trimmed tag the database, DBASE the user id and "user" the scrambled password.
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
    // Empty because SetUp cleared it and the one-value section never reached the database.
    EXPECT_EQ(stSQLConnectionInfoValues.database, "");
}

TEST_F(ConnectionInfoTest, ScrambleShiftsEveryCodeByTheSetting) {
    EXPECT_EQ(encryptPass("demo"), "ghpr");
    EXPECT_EQ(decryptPass("ghpr"), "demo");
    // Codes wrap around modulo 256 both ways.
    std::string all;
    // These 255 codes just fit the longest text decryptPass gives, checked below with 300
    // characters. Code 253 scrambles to 0 (253 + 3 = 256), so a zero byte inside the text has to
    // survive as well.
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    EXPECT_EQ(decryptPass(encryptPass(all)), all);
    EXPECT_EQ(decryptPass(std::string(300, 'a')).GetLength(), 255);

    // The setting is what decryptPass adds and encryptPass takes away: with 1, "a" decrypts to
    // "b". The default, which turns "d" into "g" on encrypting, therefore acts as -3.
    vq::settings::setConnectionPasswordShift(1);
    EXPECT_EQ(decryptPass("abc"), "bcd");
    EXPECT_EQ(encryptPass("bcd"), "abc");
}

TEST_F(ConnectionInfoTest, DataSourceKeepsItsPort) {
    // Text after the first comma counts as a port only when it is all digits. "14x3" is dropped
    // silently as a note, while "0" and "65536" are digits out of range and are dropped with a log
    // entry.
    struct Case {
        const char* line;
        const char* dataSource;
        const char* badPort;  // a port out of range, logged and left out
    } cases[] = {
        {"db.example.org,1433", "db.example.org,1433", ""},
        {"  10.0.0.5 , 5432 , the server", "10.0.0.5,5432", ""},
        {"srv\\inst,1433,", "srv\\inst,1433", ""},
        {"srv, the server", "srv", ""},
        {"srv,14x3", "srv", ""},
        {"srv // a comment", "srv", ""},
        {"srv,1", "srv,1", ""},
        {"srv,65535", "srv,65535", ""},
        {"srv,0", "srv", "0"},
        {"srv,00000", "srv", "00000"},
        {"srv,65536", "srv", "65536"},
        {"srv,99999", "srv", "99999"},
        {"srv,123456", "srv", "123456"},
    };
    for (const Case& c : cases) {
        stSQLConnectionInfoValues = {};
        vqtest::LogCapture log;
        load(std::string("<START_CONNECTIONINFO_TBL>\n") + c.line + "\nDBX,5\nuser\nxyz\n<END_CONNECTIONINFO_TBL>\n");
        EXPECT_EQ(stSQLConnectionInfoValues.dataSource, c.dataSource) << c.line;
        // Only the data source has a port: the other values stay cut at ",".
        EXPECT_EQ(stSQLConnectionInfoValues.database, "DBX") << c.line;
        std::vector<std::string> want;
        if (*c.badPort)
            want.push_back("Connection table " + dir.file("connectionTable.ctl") + ": the port " + c.badPort +
                           " of data source srv is not a port (1 to 65535); the data source is used without it");
        // Only the port entries are compared: a file made by dir.write takes its mode from the
        // umask, and loading one that others can read logs an entry of its own.
        std::vector<std::string> ports;
        for (const std::string& l : log.lines)
            if (l.find(": the port") != std::string::npos) ports.push_back(l);
        EXPECT_EQ(ports, want) << c.line;
    }
}

TEST_F(ConnectionInfoTest, WrittenTableReadsBackOwnerOnly) {
    ::umask(022);
    // In the first password "}" (125) scrambles to 128, a byte beyond ASCII that must survive the
    // file. The last case pairs "TRUSTED" with an empty password, which is refused for a user id
    // such as "vq".
    struct Case {
        SQLConnectionInfoValues v;
    } cases[] = {
        {{"db.example.org,1433", "VqConfig", "vq", "S3cret;pw}x"}},
        {{"srv\\INST", "c", "ab", "p"}},  // one- and two-character values
        {{"SQLITE", "Config.db", "TRUSTED", ""}},
    };
    for (const Case& c : cases) {
        std::string file = dir.file("connectionTable.ctl");
        std::string why;
        ASSERT_TRUE(saveConnectionInfoTbl(CString(file), c.v, &why)) << why;
        struct stat st;
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        // With the umask of 022 a file created in the ordinary way would get 0644, so 0600 shows
        // that saving restricts the mode itself.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        if (!c.v.password.IsEmpty()) {
            EXPECT_EQ(vqtest::readFile(file).find("\n" + c.v.password.str() + ","), std::string::npos)
                << "the password is stored scrambled";
        }
        // Cleared so that the values compared below can come only from the file.
        stSQLConnectionInfoValues = {};
        vqtest::LogCapture log;
        loadConnectionInfoTbl(CString(file));
        // front() needs an entry to exist; the text after << is evaluated only when the check
        // fails, and then there is one.
        EXPECT_TRUE(log.lines.empty()) << log.lines.front();
        EXPECT_EQ(stSQLConnectionInfoValues.dataSource, c.v.dataSource);
        EXPECT_EQ(stSQLConnectionInfoValues.database, c.v.database);
        EXPECT_EQ(stSQLConnectionInfoValues.userID, c.v.userID);
        EXPECT_EQ(stSQLConnectionInfoValues.password, c.v.password);
    }
}

TEST_F(ConnectionInfoTest, ValuesTheFileCannotCarryAreRefusedAndNothingIsWritten) {
    std::string file = dir.file("connectionTable.ctl");
    std::string before = dir.write("connectionTable.ctl", "old table\n");
    // With the default shift ")" (41) becomes "," (44) and "," becomes "/" (47). A single comma is
    // therefore storable, as in "S3cret,pw", but two in a row would read back as the start of a
    // comment.
    struct Case {
        const char* what;
        SQLConnectionInfoValues v;
        const char* reason;
    } cases[] = {
        {"empty password", {"srv", "db", "vq", ""}, "empty password"},
        {"\")\" scrambles to \",\"", {"srv", "db", "vq", "ab)cd"}, "password holds characters"},
        {"\",,\" scrambles to \"//\"", {"srv", "db", "vq", "ab,,cd"}, "password holds characters"},
        {"a comma in the database", {"srv", "my,db", "vq", "pw"}, "database name"},
        {"a comment in the data source", {"srv//x", "db", "vq", "pw"}, "data source"},
        {"no user id", {"srv", "db", "", "pw"}, "must not be empty"},
        {"port 0", {"srv,0", "db", "vq", "pw"}, "the port 0 of the data source is not a port (1 to 65535)"},
        {"port 99999", {"srv,99999", "db", "vq", "pw"}, "the port 99999 of the data source is not a port (1 to 65535)"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(saveConnectionInfoTbl(CString(file), c.v, &why)) << c.what;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
        // The old text must still be there, so values have to be checked before the existing table
        // is touched.
        EXPECT_EQ(vqtest::readFile(file), "old table\n") << c.what;
    }
}

TEST_F(ConnectionInfoTest, LooseModeIsTightenedAndLogged) {
    std::string file = dir.file("connectionTable.ctl");
    ASSERT_TRUE(saveConnectionInfoTbl(CString(file), {"srv", "db", "vq", "pw"}));
    ::chmod(file.c_str(), 0664);
    vqtest::LogCapture log;
    loadConnectionInfoTbl(CString(file));
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "Connection table " + file +
                                " was readable by others (mode 0664); its mode is now owner read and write only");
    // Tightening the mode does not stop the load: the values are still taken.
    EXPECT_EQ(stSQLConnectionInfoValues.password, "pw");
    // An owner-only table is read without a word.
    vqtest::LogCapture again;
    // The first load left the mode at 0600, so there is nothing to change or report now.
    loadConnectionInfoTbl(CString(file));
    EXPECT_TRUE(again.lines.empty());
}

// Looks at the table in the build tree, so the build must have put it there; a missing file fails
// the test instead of skipping it.
TEST(InstalledConnectionTable, IsOwnerOnly) {
    struct stat st;
    const std::string table = std::string(VQ_BINARY_DIR) + "/bin/data/connectionTable.ctl";
    ASSERT_EQ(::stat(table.c_str(), &st), 0) << table;
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
