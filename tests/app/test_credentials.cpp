/*
 * Tests the logon and the password change against real files in a temporary install folder. Typed
 * passwords go in through logonOnOK, chgPasswordOnOK or checkPassword, and the messages a user
 * would see are read back from the scripted app. Two sources can accept a password: the entries of
 * the credentials file and the master hash handed in by the caller. The install folder is a
 * global, so the fixture sets it before findInstallFolder runs and clears it after each test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "app/credentials.h"
#include "app/folders.h"
#include "support/scripted_app.h"
#include "support/testenv.h"
#include "tables/globals.h"

namespace {

// Each test gets its own folder with an empty prog/data, so the first logon with a password finds
// no credentials file unless the test writes one.
struct CredentialsTest : ::testing::Test {
    vqtest::TempDir dir;
    vqtest::ScriptedApp app;
    std::string file;
    void SetUp() override {
        ::mkdir(dir.file("prog").c_str(), 0755);
        ::mkdir(dir.file("prog/data").c_str(), 0755);
        sInstallDir = CString(dir.file("prog"));
        file = dir.file("prog/data/credentials.ctl");
        findInstallFolder();
    }
    void TearDown() override { sInstallDir.Empty(); }
    bool logon(const std::string& typed) { return logonOnOK(&app, typed, kDfltMasterPasswordHash, kDfltInitialPasswordHash); }
    // The newest box only; an empty text means that nothing has been shown since the list was last
    // cleared.
    std::string lastBox() const { return app.shown.empty() ? "" : app.shown.back().text; }
};

}  // namespace

TEST_F(CredentialsTest, MissingFileIsCreatedOwnerOnlyWithTheInitialPasswordHashed) {
    EXPECT_TRUE(logon("KBW"));
    std::string text = vqtest::readFile(file);
    // The text still carries its line end here, so isStoredForm has to accept a hash followed by
    // "\r\n".
    EXPECT_TRUE(isStoredForm(text));
    EXPECT_EQ(text.find("kbw"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(app.shown.empty());
}

TEST_F(CredentialsTest, EntriesOfTheFileAndTheMasterPassword) {
    // A legacy file of plain words in mixed case, with a stored entry among them.
    dir.write("prog/data/credentials.ctl", "Alpha\tbeta\r\n" + hashPassword("Gamma") + "  " + std::string(50, 'x') + "\n");
    // Case is ignored for plain and hashed entries alike. The master password passes although no
    // entry holds it, while the initial password fails because it is only written when the file is
    // missing. The last case shows that the beginning of an entry is not enough.
    struct Case {
        std::string typed;
        bool accepted;
    } cases[] = {{"ALPHA", true}, {"alpha", true}, {"Beta", true}, {"gamma", true}, {"GAMMA", true},
                 {"qzmvt", true}, {"QZMVT", true}, {"delta", false}, {"kbw", false},
                 {std::string(50, 'x'), false},  // a plain entry over 49 characters never matches
                 {"alph", false}};
    for (const Case& c : cases) {
        app.shown.clear();
        EXPECT_EQ(logon(c.typed), c.accepted) << c.typed;
        if (!c.accepted) {
            EXPECT_EQ(lastBox(), "The password is incorrect. Please try again.") << c.typed;
        }
    }
    // Only the first 50 characters typed count.
    dir.write("prog/data/credentials.ctl", hashPassword(std::string(50, 'y')));
    // 54 characters are typed, and the first 50 equal the hashed entry. The limit of 49 tested
    // above concerns plain entries, not hashed ones.
    EXPECT_TRUE(logon(std::string(50, 'y') + "tail"));
}

TEST_F(CredentialsTest, EmptyPasswordAndUnreadableFile) {
    EXPECT_FALSE(logon(""));
    EXPECT_EQ(lastBox(), "You must provide a password or click Cancel");
    EXPECT_FALSE(vqtest::exists(file));  // no file is touched
    // A data folder where the file can be neither made nor read.
    ::rmdir(dir.file("prog/data").c_str());
    // The folder could be removed because the refused empty password left no file in it.
    EXPECT_FALSE(logon("kbw"));
    // One logon shows two boxes here, first the failed creation and then the refusal, so the
    // creation message is next to last.
    EXPECT_EQ(app.shown[app.shown.size() - 2].text, "Cannot create Credential file: " + file);
    EXPECT_EQ(lastBox(), "Could not validate the password");
    // The master password needs no file, so it still works with the data folder gone.
    EXPECT_TRUE(logon("qzmvt"));
    // Without a master password setting only the file counts.
    EXPECT_FALSE(logonOnOK(&app, "qzmvt", "", kDfltInitialPasswordHash));
}

TEST_F(CredentialsTest, TheDeliveredSettingsHoldHashesOfTheDeliveredPasswords) {
    for (const char* h : {kDfltMasterPasswordHash, kDfltInitialPasswordHash}) {
        EXPECT_TRUE(isStoredForm(h));
        EXPECT_EQ(std::string(h).find("qzmvt"), std::string::npos);
        EXPECT_EQ(std::string(h).find("kbw"), std::string::npos);
    }
    // The initial entry is written as the setting holds it.
    EXPECT_TRUE(logon("kbw"));
    EXPECT_EQ(vqtest::readFile(file), std::string(kDfltInitialPasswordHash) + "\r\n");
    EXPECT_EQ(checkPassword(CString(file), "qzmvt", kDfltMasterPasswordHash), LogonCheck::Accepted);
    // Differs from the accepted password in its last letter only.
    EXPECT_EQ(checkPassword(CString(file), "qzmvu", kDfltMasterPasswordHash), LogonCheck::Incorrect);
    // Another master password, set as its hash.
    EXPECT_EQ(checkPassword(CString(file), "Other", hashPassword("other")), LogonCheck::Accepted);
}

TEST_F(CredentialsTest, APasswordTheLogonCannotReadIsRefused) {
    dir.write("prog/data/credentials.ctl", "old\n");
    // One character over the limit. The old file must survive the refusal, which is why its
    // content is compared afterwards.
    const std::string longPw(51, 'p');
    EXPECT_FALSE(chgPasswordOnOK(&app, longPw, longPw));
    EXPECT_EQ(lastBox(), "A password cannot be longer than 50 characters\nPlease provide another password");
    EXPECT_EQ(vqtest::readFile(file), "old\n");
    // Fifty characters are the most the logon reads, and they log on.
    const std::string fifty(50, 'p');
    EXPECT_TRUE(chgPasswordOnOK(&app, fifty, fifty));
    EXPECT_TRUE(logon(fifty));
}

TEST_F(CredentialsTest, ChangePasswordReplacesEveryEntry) {
    dir.write("prog/data/credentials.ctl", "old other\n");
    struct Refusal {
        std::string pw, confirm, box;
    } refusals[] = {{"", "", "Blank Passwords are not allowed\nPlease provide a password"},
                    {"NewOne", "Newone", "The passwords you provided are not the same"},
                    {"two words", "two words", "A password cannot contain blanks\nPlease provide another password"}};
    for (const Refusal& r : refusals) {
        EXPECT_FALSE(chgPasswordOnOK(&app, r.pw, r.confirm)) << r.pw;
        EXPECT_EQ(lastBox(), r.box);
    }
    EXPECT_EQ(vqtest::readFile(file), "old other\n");
    EXPECT_TRUE(chgPasswordOnOK(&app, "NewOne", "NewOne"));
    // The two old entries are gone: the whole file is now a single stored form.
    EXPECT_TRUE(isStoredForm(vqtest::readFile(file)));
    EXPECT_TRUE(logon("newone"));
    EXPECT_FALSE(logon("old"));
    EXPECT_FALSE(logon("other"));
    EXPECT_TRUE(logon("qzmvt"));
}

TEST_F(CredentialsTest, FailedWriteIsShownAndReplacesNothing) {
    // A folder in the file's place: the new file cannot be renamed over it.
    ::mkdir(file.c_str(), 0755);
    // The file inside keeps the folder from being empty and shows afterwards that the failed
    // rename left it untouched.
    dir.write("prog/data/credentials.ctl/keep", "x");
    EXPECT_TRUE(chgPasswordOnOK(&app, "new", "new"));
    EXPECT_EQ(lastBox(), "Could not validate credentials");
    EXPECT_EQ(vqtest::readFile(file + "/keep"), "x");
    // No temporary file is left beside it.
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.file("prog/data"))) entries += e.path().empty() ? 0 : 1;
    // The one entry is the folder that stands in the file's place.
    EXPECT_EQ(entries, 1);
}
