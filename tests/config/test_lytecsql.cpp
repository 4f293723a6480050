// The practice-management queries on the fixture of fixtures/practice_rows.sql,
// on the embedded database and on PostgreSQL (see db_backend.h).
#include <gtest/gtest.h>

#include "config/lytecsql.h"
#include "db_backend.h"

using LytecSql::CLytecSqlHandler;

// Gives each test a practice database of its own, filled from the fixture rows, and connects the
// global sqlMgr to it. Because sqlMgr outlives the tests, each one sets the connection values anew
// and closes the connection at the end.
class LytecSqlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip returns from SetUp here, so db stays null and no connection is opened. The test
        // body does not run then, but TearDown does.
        VQTEST_REQUIRE_BACKEND();
        db = std::make_unique<vqtest::DbBackend>();
        auto t = db->practiceDb(vqtest::readFile(VQ_SOURCE_DIR "/tests/config/fixtures/practice_rows.sql"));
        sqlMgr.setDBConnectValues(t.dataSource, t.catalog, t.user, t.password);
        CString msg;
        ASSERT_TRUE(sqlMgr.openLytecConn(msg)) << msg;
    }
    // Runs before the fixture's members are destroyed, so the connection is closed before
    // DbBackend removes the database. It is also reached when no connection is open, after a skip
    // or a failed opening.
    void TearDown() override {
        CString msg;
        sqlMgr.closeLytecConn(msg);
    }

    struct Answer {
        bool ok;
        CString amount, msg;
    };
    // Asks for one line of a bill; type selects the figure: "P" payments, "GETADJ" adjustments,
    // "D" the deductible from the note. The amount starts as "unset", so an amount the query never
    // wrote cannot pass for "0.00".
    Answer linePay(const char* bill, const char* uid, const char* type, const char* flag = "N") {
        Answer a{false, "unset", ""};
        a.ok = sqlMgr.getLinePaySQL(bill, uid, a.amount, a.msg, type, flag);
        return a;
    }
    // Asks for a whole bill. An empty type gives the paid amount and "GETADJUDDATE" a date, which
    // comes back in amount as well. The flag narrows the payments to primary ("Y") or secondary
    // ("S"), and inc "N" leaves out claim-level rows.
    Answer billPaid(const char* bill, const char* type = "", const char* flag = "N", const char* inc = "Y") {
        Answer a{false, "unset", ""};
        a.ok = sqlMgr.getBillPaidSQL(bill, a.amount, a.msg, type, flag, inc);
        return a;
    }

    std::unique_ptr<vqtest::DbBackend> db;
};

TEST_F(LytecSqlTest, PaymentsOfBillsAndLines) {
    struct Case {
        const char* what;
        Answer got;
        bool ok;
        const char* amount;
    };
    // The queries run while this table is being filled, in the order of its rows; the loop below
    // only compares stored answers. Payments are stored as negative sums and reported without the
    // sign: -125.5 becomes 125.50, made up of 100.25 primary and 25.25 secondary.
    Case cases[] = {
        {"bill whose payments sum to -125.5", billPaid("500"), true, "125.50"},
        {"the same bill, claim-level rows left out", billPaid("500", "", "N", "N"), true, "125.50"},
        {"primary payments only", billPaid("500", "", "Y"), true, "100.25"},
        {"secondary payments only", billPaid("500", "", "S"), true, "25.25"},
        {"existing bill without payments", billPaid("501"), true, "0.00"},
        {"paid amounts from the custom field", billPaid("502"), true, "45.10"},
        {"sum exact where binary floating point gives 0.7999", billPaid("503"), true, "0.80"},
        {"custom paid field holding $45.10", billPaid("504"), true, "45.10"},
        {"custom paid fields with $ and thousands ,", billPaid("505"), true, "1235.00"},
        {"empty custom paid field beside one holding -$12.00", billPaid("507"), true, "12.00"},
        {"custom paid field holding blanks", billPaid("508"), true, "0.00"},
        {"line payments", linePay("500", "5001", "P"), true, "125.50"},
        {"line primary payments", linePay("500", "5001", "P", "Y"), true, "100.25"},
        {"line adjustments", linePay("500", "5001", "GETADJ"), true, "30.00"},
        {"line without payments", linePay("501", "5101", "P"), true, "0.00"},
        {"deductible from the line's note", linePay("500", "5020", "D"), true, "25.00"},
        {"note without an amount before Deduct", linePay("500", "5030", "D"), false, "999999.99"},
        {"line without a deductible note", linePay("501", "5101", "D"), true, "0.00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got.ok, c.ok) << c.what << ": " << c.got.msg;
        EXPECT_EQ(c.got.amount, c.amount) << c.what;
    }
    // The last query of the table was a different one that succeeded, so the failing one is asked
    // again to make its answer the last before the global is read.
    linePay("500", "5030", "D");
    EXPECT_EQ(nl_holdDollarOut, "999999.99") << "the last answer is kept";
}

TEST_F(LytecSqlTest, UnknownBillsAreNotFound) {
    // A bill number that is not a number cannot be in the database either.
    for (const char* bill : {"999", "ABC", "5 00", ""}) {
        // The amount has to change from "unset" to "0.00" even though the query fails, so callers
        // must look at the result and not at the amount to tell an unknown bill from an unpaid
        // one.
        Answer a = billPaid(bill);
        EXPECT_FALSE(a.ok) << bill;
        EXPECT_EQ(a.amount, "0.00") << bill;
        // Find giving 0 means that the message begins with this text; the SQL command follows it.
        EXPECT_EQ(a.msg.Find("Could not find Bill  using SQL command: "), 0) << a.msg;
        Answer l = linePay(bill, "5001", "P");
        EXPECT_FALSE(l.ok) << bill;
        EXPECT_EQ(l.msg.Find("Could not find Bill and Unique ID using SQL command: "), 0) << l.msg;
    }
    Answer wrongLine = linePay("500", "5101", "P");
    EXPECT_FALSE(wrongLine.ok) << "unique id of another bill";
    EXPECT_EQ(nl_holdMsgOut, wrongLine.msg);
}

TEST_F(LytecSqlTest, CustomPaidBeyondTheRangeOfMoneyIsAFailure) {
    // Never a wrapped amount: the query fails and says why.
    Answer a = billPaid("506");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.amount, "0.00");
    // The message quotes the value that could not be used. It has 20 digits, more than a signed
    // 64-bit integer can hold.
    EXPECT_NE(a.msg.Find("99999999999999999999"), -1) << a.msg;
    EXPECT_NE(a.msg.Find("not a number"), -1) << a.msg;
}

TEST_F(LytecSqlTest, AdjudicationDateByPrimaryOnlyFlag) {
    // The three flags give three different dates for the same bill, so a flag that was ignored or
    // mixed up would show.
    EXPECT_EQ(billPaid("500", "GETADJUDDATE", "S").amount, "20261120") << "types 6 and 11 only";
    EXPECT_EQ(billPaid("500", "GETADJUDDATE", "Y").amount, "20261101");
    EXPECT_EQ(billPaid("500", "GETADJUDDATE", "N").amount, "20261125");
    // A bill without payments is no failure, yet the answer is "0.00" and not a date; callers have
    // to expect that text.
    Answer none = billPaid("501", "GETADJUDDATE", "S");
    EXPECT_TRUE(none.ok);
    EXPECT_EQ(none.amount, "0.00");
}

TEST_F(LytecSqlTest, AllowedAmounts) {
    CString amount = "unset", msg;
    EXPECT_TRUE(sqlMgr.getLineAllowChgMinusAdjSQL("500", "5001", amount, msg));
    EXPECT_EQ(amount, "170.00");
    EXPECT_TRUE(sqlMgr.getLineAllowChgMinusAdjSQL("501", "5101", amount, msg));
    EXPECT_EQ(amount, "75.50");
    // The charges of printed lines only: item 5's line is not printed.
    EXPECT_TRUE(sqlMgr.getBillAllowChgMinusAdjSQL("500", amount, msg));
    EXPECT_EQ(amount, "260.00");
    // On failure these two queries leave the caller's amount alone, unlike getBillPaidSQL, which
    // sets it to "0.00".
    amount = "kept";
    EXPECT_FALSE(sqlMgr.getLineAllowChgMinusAdjSQL("500", "9999", amount, msg));
    EXPECT_EQ(amount, "kept");
    EXPECT_FALSE(sqlMgr.getBillAllowChgMinusAdjSQL("999", amount, msg));
    EXPECT_EQ(amount, "kept");
}

TEST_F(LytecSqlTest, ProceduresOnTheBill) {
    CString msg = "before";
    EXPECT_TRUE(sqlMgr.findProcedureInBill("500", "99213", msg));
    EXPECT_EQ(msg, "before") << "unchanged on success";
    EXPECT_TRUE(sqlMgr.findProcedureInBill("500", "99'13", msg)) << "a quote is looked up unchanged";
    EXPECT_FALSE(sqlMgr.findProcedureInBill("500", "J1100", msg)) << "only on a line that is not printed";
    // The leading "OK" marks a bill that exists but lacks the procedure; the message for an
    // unknown bill comes without it.
    EXPECT_EQ(msg.Find("OK Could not find Bill and Proc using SQL command: "), 0) << msg;
    // The whole text is compared as one procedure code. Were it pasted into the command, its OR
    // would be true for every row and the procedure would be found.
    EXPECT_FALSE(sqlMgr.findProcedureInBill("500", "99213' OR '1'='1", msg));
    EXPECT_FALSE(sqlMgr.findProcedureInBill("999", "99213", msg));
    EXPECT_EQ(msg.Find("Could not find Bill  using SQL command: "), 0) << msg;

    auto& h = sqlMgr.handler();
    // The count comes back as text, and "-1" stands for a database that could not be opened, so
    // "0" really means no such lines.
    EXPECT_EQ(h.getNumberOfLinesWithoutCustom2UsingSQL("500"), "4");
    EXPECT_EQ(h.getNumberOfLinesWithoutCustom2UsingSQL("502"), "0");
    CString code;
    EXPECT_TRUE(h.getFirstAddress(code, msg));
    EXPECT_EQ(code, "MAIN");
}

TEST_F(LytecSqlTest, DatabaseErrorIsAFailureNotZero) {
    // The table is dropped over a second connection while that of sqlMgr stays open, so it is the
    // query that fails and not the opening.
    db->practiceDirect()->execScript("DROP TABLE \"transaction code\"");
    // Bill 501, which has no payments, answers "0.00" with success; a read error must not look
    // like that, or a paid bill would seem unpaid.
    Answer bill = billPaid("500");
    EXPECT_FALSE(bill.ok);
    EXPECT_EQ(bill.msg.Find("Could not read database using SQL command: "), 0) << bill.msg;
    Answer line = linePay("501", "5101", "P");
    EXPECT_FALSE(line.ok) << "the bill exists, but its payments could not be read";
    EXPECT_EQ(line.msg.Find("Could not read database using SQL command: "), 0) << line.msg;
    // Queries that do not need the dropped table still answer.
    CString msg;
    EXPECT_TRUE(sqlMgr.findProcedureInBill("500", "99213", msg)) << msg;
}

TEST_F(LytecSqlTest, ConnectionThatCannotOpen) {
    // SetUp has already opened a good connection. The later "Could not open database" shows that
    // queries do not fall back on it once a new opening has failed.
    sqlMgr.setDBConnectValues("SQLITE", "no-such.db", "Report", "x");
    CString msg;
    EXPECT_FALSE(sqlMgr.openLytecConn(msg));
    EXPECT_EQ(msg, "Connection could not be made");
    // A catalog name that leads out of the data folder does not open either.
    sqlMgr.setDBConnectValues("SQLITE", "../escape.db", "Report", "x");
    EXPECT_FALSE(sqlMgr.openLytecConn(msg));
    Answer a = billPaid("500");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.msg, "Could not open database");
    EXPECT_EQ(sqlMgr.handler().getNumberOfLinesWithoutCustom2UsingSQL("500"), "-1");
}

// ---- text helpers (no database) ---------------------------------------------

TEST(LytecSqlText, StringToCurrencyCutsToTwoDecimals) {
    // Digits past the second are cut, not rounded: 12.3456 gives 12.34 and 0.999 gives 0.99.
    // Missing digits are filled with zeros, and an empty text gives ".00" without a zero in front.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"12.3456", "12.34"}, {"12", "12.00"}, {"-50.0000", "-50.00"}, {"7.5", "7.50"},
                 {"0.999", "0.99"},    {"", ".00"},     {"3.", "3.00"}};
    for (const Case& c : cases) EXPECT_EQ(CLytecSqlHandler::stringToCurrency(c.in), c.out) << c.in;
}

// This is no plain change of sign: "-125.50" loses its minus, but "125.50" stays as it is. A text
// that is not an amount, such as "1-2" or an empty one, gives false and is left unchanged.
TEST(LytecSqlText, ReverseCurrencySignNeverLeavesANegativeText) {
    struct Case {
        const char* in;
        bool ok;
        const char* out;
    } cases[] = {{"-125.50", true, "125.50"}, {"125.50", true, "125.50"}, {"0.00", true, "0.00"},
                 {"-0.00", true, "0.00"},     {"abc", false, "abc"},      {"", false, ""},
                 {"1-2", false, "1-2"}};
    for (const Case& c : cases) {
        CString a = c.in;
        EXPECT_EQ(CLytecSqlHandler::reverseCurrencySign(a), c.ok) << c.in;
        EXPECT_EQ(a, c.out) << c.in;
    }
}

TEST(LytecSqlText, DoubledBackslashOfTheDataSourceIsUndone) {
    LytecSql::CLytecSqlHandler h;
    // With a driver file that does not exist the opening fails without any server, but only after
    // the data source has been accepted.
    vq::settings::setOdbcDriver("/nonexistent/driver.so");
    // The literal holds two backslashes in a row once the compiler has read it; getDataSource has
    // to give back one.
    h.setDBConnectValues("server\\\\instance", "cat", "Report", "pw");
    CString msg;
    EXPECT_FALSE(h.openLytecConn(msg));
    EXPECT_EQ(msg, "Connection level problem");
    EXPECT_EQ(h.getDataSource(), "server\\instance");
    vq::resetSettings();
}

TEST(LytecSqlText, EachOpeningFailureGivesItsOwnText) {
    vq::settings::setOdbcDriver("/nonexistent/driver.so");
    // The rows follow the stages of opening: a data source that is refused by its form, a
    // well-formed one whose connection fails, and an embedded catalog that is missing. Port 70000
    // is refused because ports end at 65535, and a semicolon because it separates the entries of
    // an ODBC connection string.
    struct Case {
        const char* dataSource;
        const char* catalog;
        const char* msg;
    } cases[] = {
        // A data source that names no server.
        {"", "cat", "Connection already open or bad data server"},
        {" srv", "cat", "Connection already open or bad data server"},
        {"srv;Port=1", "cat", "Connection already open or bad data server"},
        {"srv,abc", "cat", "Connection already open or bad data server"},
        {"srv,70000", "cat", "Connection already open or bad data server"},
        {",1433", "cat", "Connection already open or bad data server"},
        // A server that cannot be reached, with and without its port.
        {"srv,1433", "cat", "Connection level problem"},
        {"srv\\inst", "cat", "Connection level problem"},
        // An embedded catalog that is not there.
        {"SQLITE", "no-such.db", "Connection could not be made"},
    };
    for (const Case& c : cases) {
        // A new handler for each row keeps the outcome of one opening from affecting the next.
        LytecSql::CLytecSqlHandler h;
        h.setDBConnectValues(c.dataSource, c.catalog, "Report", "pw");
        CString msg = "before";
        EXPECT_FALSE(h.openLytecConn(msg)) << c.dataSource;
        EXPECT_EQ(msg, c.msg) << "data source \"" << c.dataSource << "\"";
        // Queries on the handler then say the database could not be opened.
        CString qmsg;
        EXPECT_FALSE(h.goodBill("500", qmsg)) << c.dataSource;
        EXPECT_EQ(qmsg, "Could not open database") << c.dataSource;
    }
    // The driver setting is shared by the whole process, so it is reset for the tests that follow.
    vq::resetSettings();
}
