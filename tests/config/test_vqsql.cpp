// VqSQLHandler: the two connection forms, the embedded database's creation
// and seed rows, and failures that never show the password.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "config/cfgparam.h"
#include "config/practice.h"
#include "config/vqsql.h"
#include "platform/app_services.h"
#include "platform/settings.h"
#include "support/testenv.h"
#include "tables/connection_info.h"
#include "tables/globals.h"

namespace {

// Takes the place of the user interface: message boxes are stored for the test to read instead of
// being shown, and each is answered with 1.
struct RecordingApp : vq::NullAppServices {
    struct Box {
        std::string text, title;
        int type;
    };
    std::vector<Box> boxes;
    int ShowMessageBox(const std::string& text, const std::string& title, int type) override {
        boxes.push_back({text, title, type});
        return 1;
    }
};

// Either path serves the password test. With the real driver the connection is refused by the
// closed port; without it the driver cannot be loaded. Both end in a connection error.
std::string psqlDriver() {
    const char* p = "/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so";
    return vqtest::exists(p) ? p : "/nonexistent/odbc-driver.so";
}

}  // namespace

// Gives each test an empty data folder of its own and default settings, so an embedded database is
// created afresh and the folder goes away with dir.
class VqSQLHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        vq::resetSettings();
        setDataFolder(CString(dir.file("data")));
        std::filesystem::create_directories(dir.file("data"));
        std::string ignored;
        // Takes out a connection failure that an earlier test may have left pending; the password
        // test would otherwise read that one as its own.
        takeConnectionFailure(ignored);
    }
    void TearDown() override { vq::resetSettings(); }
    vqtest::TempDir dir;
};

TEST_F(VqSQLHandlerTest, DescriptionsOfTheConnectionForms) {
    // The handler is given a password, but the description leaves it out. Error messages are built
    // on this text.
    EXPECT_EQ(VqSQLHandler("srv\\inst", "VQSQL", "vq", "pw").description(),
              "Data Source=\"srv\\inst\";Initial Catalog=\"VQSQL\";User ID=\"vq\";");
    // Two spellings, all lower and all upper case, select integrated security, and then the user
    // is left out of the description too. The embedded data source name, checked below, is
    // accepted in any mix of case.
    for (const char* u : {"trusted", "TRUSTED"}) {
        VqSQLHandler h("srv", "VQSQL", u, "pw");
        EXPECT_TRUE(h.isTrusted()) << u;
        EXPECT_EQ(h.description(), "Data Source=\"srv\";Initial Catalog=\"VQSQL\";Integrated Security=SSPI;");
    }
    EXPECT_FALSE(VqSQLHandler("srv", "VQSQL", "Trusted", "pw").isTrusted()) << "any other form is a login";
    for (const char* ds : {"SQLITE", "sqlite", "SQLite"}) EXPECT_TRUE(isEmbeddedDataSource(ds)) << ds;
    EXPECT_FALSE(isEmbeddedDataSource("SQLITE2"));
}

TEST_F(VqSQLHandlerTest, EmbeddedDatabaseIsCreatedOwnerOnlyOnFirstConnect) {
    ::umask(022);
    VqSQLHandler h("SQLITE", "Config.db", "demo", "pw");
    h.connect();
    ASSERT_TRUE(h.connected());
    // The address is compared because a reconnect would leave connected() true as well.
    vq::db::Connection* first = &h.getConnection();
    h.connect();
    EXPECT_EQ(&h.getConnection(), first) << "a second connect opens nothing new";
    struct stat st;
    ASSERT_EQ(::stat(dir.file("data/Config.db").c_str(), &st), 0);
    // The umask set above would let an ordinary new file be 0644, so 0600 shows that the mode is
    // set on purpose and does not depend on the user's umask.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    h.disconnect();
    h.disconnect();
    EXPECT_FALSE(h.connected());
    // A handler that was never given values or connected can be disconnected too.
    VqSQLHandler never;
    never.disconnect();

    // The file name is found whatever its case.
    VqSQLHandler again("sqlite", "CONFIG.DB", "", "");
    again.connect();
    // Rows in ConfigLevel show that the existing file was opened.
    EXPECT_EQ(vq::db::query(again.getConnection(), "SELECT count(*) FROM ConfigLevel"), (vq::db::Rows{{"3"}}));
}

TEST_F(VqSQLHandlerTest, DemoSeedGivesThePracticeInsuranceAndParameters) {
    // The seed files must be in the data folder before the first connection, since the database is
    // filled from them when it is created.
    for (const char* f : {"configSeed.ctl", "demo.cfg", "connectionTable.ctl"})
        std::filesystem::copy_file(std::string(VQ_SOURCE_DIR "/data/") + f, dir.file(std::string("data/") + f));
    loadConnectionInfoTbl(sDfltConnectionInfoTblName);
    EXPECT_EQ(stSQLConnectionInfoValues.dataSource, "SQLITE");
    ConfigParam::CCfgParam s;
    ASSERT_EQ(s.loadFromFile("DEMO", "DEMOINS"), 0);
    std::vector<ConfigParam::CfgRecord> file;
    ASSERT_TRUE(vq::readTagValueFile(dir.file("data/demo.cfg"), "c", file));
    // Compares the whole parameter file with what the database gives back, so a tag lost or
    // changed in seeding is named.
    for (const auto& r : file) EXPECT_EQ(s.getValue(r.tag), r.value) << r.tag;
    EXPECT_EQ(s.getVal("DLINKPAY"), "Y");
    ASSERT_TRUE(CCurPracticeTbl.loadFromFile());
    EXPECT_EQ(CCurPracticeTbl.getSQLCatalog("DEMO"), "DemoPractice.db");
    PracticeStruct p = CCurPracticeTbl.getDefaultPractice();
    EXPECT_EQ(p.sPractice, "DEMO");
    EXPECT_EQ(p.sLastIns, "DEMOINS");
}

TEST_F(VqSQLHandlerTest, FailedCreationLeavesNoFile) {
    // The 80-character practice key is too long, so creation fails while the seed rows are being
    // written, after the file has come into being.
    dir.write("data/configSeed.ctl",
              "<START_SEED_PRACTICE>\n" + std::string(80, 'P') + ",too long a key\n<END_SEED_PRACTICE>\n");
    VqSQLHandler h("SQLITE", "config.db", "", "");
    EXPECT_THROW(h.connect(), VqConnectionError);
    // A half-filled file left behind would be taken for a finished database by the next connect.
    EXPECT_FALSE(vqtest::exists(dir.file("data/config.db")));
    // The catalog has to be a plain file name: no parent folder, no subfolder.
    for (const char* bad : {"../config.db", "sub/config.db", ""}) {
        VqSQLHandler b("SQLITE", bad, "", "");
        EXPECT_THROW(b.connect(), VqConnectionError) << bad;
    }
}

TEST_F(VqSQLHandlerTest, PasswordAppearsInNoMessageOrLogLine) {
    const std::string password = "Zq7-unique-Secret";
    vq::settings::setOdbcDriver(psqlDriver());
    vqtest::LogCapture log;
    RecordingApp app;
    // getHandler reads these global values, so they are set first. Port 1 on the local machine is
    // expected to be closed. The password is a text that would not turn up in a message by chance.
    stSQLConnectionInfoValues = {"127.0.0.1,1", "VqConfig", "vqadmin", CString(password)};
    std::vector<std::string> texts;
    try {
        VqSQLHandler h = VqSQLHandler::getHandler();
        h.connect();
        FAIL() << "connected to a closed port";
    } catch (const VqConnectionError& e) {
        texts.push_back(e.what());
        texts.push_back(e.boxText());
        showConnectionError(app, e.boxText());
    }
    ConfigParam::CCfgParam s;
    // loadFromFile does not throw on a failed connection. It returns -1 and leaves the text to be
    // fetched with takeConnectionFailure, so that path is searched for the password as well.
    EXPECT_EQ(s.loadFromFile("P", "I"), -1);
    std::string box;
    ASSERT_TRUE(takeConnectionFailure(box));
    texts.push_back(box);
    EXPECT_FALSE(CCurPracticeTbl.loadFromFile());

    // One box, from the direct showConnectionError call; the two loads report their failure
    // without opening one.
    ASSERT_EQ(app.boxes.size(), 1u);
    EXPECT_EQ(app.boxes[0].title, "Connection Error");
    EXPECT_EQ(app.boxes[0].type, 0);
    EXPECT_EQ(app.boxes[0].text,
              "There was an error connecting to VQSQL using Data Source=\"127.0.0.1,1\";Initial Catalog=\"VqConfig\";"
              "User ID=\"vqadmin\";Please exit. Then ensure Lytec is running and connection info is good and try again");
    for (const auto& t : texts) EXPECT_EQ(t.find(password), std::string::npos) << t;
    for (const auto& l : log.lines) EXPECT_EQ(l.find(password), std::string::npos) << l;
    // The log on disk is searched besides the captured lines, because text could reach the file by
    // another way.
    std::string logFile = vqtest::readFile(sSysErrLogFilename.str());
    EXPECT_EQ(logFile.find(password), std::string::npos);
}
