// The Db interface: statement forms of the dialects, ODBC connection
// strings, and the SQLite backend.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/db.h"
#include "support/testenv.h"

using vq::db::Dialect;

namespace {
// Leaves every field but the kind at its default, so the expectations below depend on the kind
// alone.
Dialect dialect(Dialect::Kind k) {
    Dialect d;
    d.kind = k;
    return d;
}
}  // namespace

TEST(Dialect, FormsThatDiffer) {
    Dialect lite = dialect(Dialect::Kind::Sqlite), pg = dialect(Dialect::Kind::PostgreSql),
            ms = dialect(Dialect::Kind::SqlServer);
    EXPECT_EQ(lite.quote("billing detail"), "\"billing detail\"");
    // The closing quote character is doubled inside a name: a"b becomes "a""b", while under SQL
    // Server, which quotes with brackets, a]b becomes [a]]b].
    EXPECT_EQ(pg.quote("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(ms.quote("a]b"), "[a]]b]");
    // The row limit sits in a different place per dialect: TOP 1 goes right after SELECT, LIMIT 1
    // goes at the end of the statement.
    EXPECT_EQ(ms.firstRowOnly("SELECT a FROM t ORDER BY a"), "SELECT TOP 1 a FROM t ORDER BY a");
    EXPECT_EQ(pg.firstRowOnly("SELECT a FROM t"), "SELECT a FROM t LIMIT 1");
    // SQLite has no stored procedures, so the result is empty text rather than a statement.
    EXPECT_EQ(lite.procedureCall("dbo.P", 2), "");
    EXPECT_EQ(ms.procedureCall("dbo.P", 2), "{call dbo.P(?, ?)}");
    EXPECT_EQ(pg.procedureCall("dbo.P", 2), "SELECT dbo.P(?, ?)");
    EXPECT_EQ(pg.upsert("t", {"k"}, {"v"}),
              "INSERT INTO \"t\" (\"k\", \"v\") VALUES (?, ?) ON CONFLICT (\"k\") DO UPDATE SET \"v\" = excluded.\"v\"");
    // With no value columns there is nothing to set on a conflict, so an existing row is left as
    // it is; an empty SET list would not be valid SQL.
    EXPECT_EQ(lite.upsert("t", {"a", "b"}, {}), "INSERT INTO \"t\" (\"a\", \"b\") VALUES (?, ?) ON CONFLICT (\"a\", \"b\") DO NOTHING");
    EXPECT_NE(ms.upsert("t", {"k"}, {"v"}).find("MERGE INTO [t]"), std::string::npos);
    for (const char* t : {"1", "y", "True", "YES", "t"}) EXPECT_TRUE(Dialect::readsTrue(t)) << t;
    for (const char* f : {"0", "N", "", "false"}) EXPECT_FALSE(Dialect::readsTrue(f)) << f;
}

TEST(OdbcConnectionString, ValuesCannotAddAttributes) {
    vq::db::OdbcTarget t;
    t.driver = "FreeTDS";
    t.server = "db.example,1433";
    t.database = "VQSQL";
    t.user = "vq";
    // Semicolon and braces are the characters that could end the value early and start a second
    // Driver attribute.
    t.password = "a;Driver={evil}";
    // The password is wrapped in braces and its own closing brace doubled, so {evil} ends in }}
    // and a third brace closes the value. The numeric part after the comma in the server becomes
    // Port.
    EXPECT_EQ(vq::db::odbcConnectionString(t),
              "Driver={FreeTDS};Server=db.example;Port=1433;Database=VQSQL;UID=vq;PWD={a;Driver={evil}}};");
    struct Case {
        const char* server;
        const char* expect;
    } cases[] = {
        {"host\\SQLEXPRESS", "Server=host\\SQLEXPRESS;"},  // an instance stays in the server name
        {"host,notaport", "Server=host,notaport;"},
        {" padded", "Server={ padded};"},
    };
    for (const Case& c : cases) {
        t.server = c.server;
        EXPECT_NE(vq::db::odbcConnectionString(t).find(c.expect), std::string::npos) << c.server;
    }
    // The user and password are still set on t here; the trusted form has to leave the password
    // out all the same.
    t.trusted = true;
    std::string s = vq::db::odbcConnectionString(t);
    EXPECT_NE(s.find("Trusted_Connection=Yes;"), std::string::npos);
    EXPECT_EQ(s.find("PWD"), std::string::npos);
}

TEST(OdbcConnectionString, FailureTextHoldsNoPassword) {
    vq::db::OdbcTarget t;
    t.driver = "/nonexistent/odbc-driver.so";
    t.server = "127.0.0.1,1";
    t.database = "x";
    t.user = "u";
    t.password = "Secret-4711";
    try {
        vq::db::openOdbc(t);
        FAIL() << "connected";
    } catch (const vq::db::DbError& e) {
        EXPECT_EQ(std::string(e.what()).find("Secret-4711"), std::string::npos) << e.what();
    }
    // Every occurrence is replaced, not just the first. An empty secret, as in the next check,
    // leaves the text unchanged.
    EXPECT_EQ(vq::db::scrubSecret("x Secret-4711 y Secret-4711", "Secret-4711"), "x *** y ***");
    EXPECT_EQ(vq::db::scrubSecret("nothing", ""), "nothing");
}

TEST(SqliteBackend, BindsStepsAndReadsNullsAsEmpty) {
    vqtest::TempDir d;
    vq::db::SqliteOptions o;
    o.create = true;
    auto c = vq::db::openSqlite(d.file("t.db"), o);
    c->execScript("CREATE TABLE t (k TEXT, n INTEGER, v TEXT)");
    EXPECT_EQ(vq::db::execute(*c, "INSERT INTO t VALUES (?, ?, ?)", {"it's", 42, vq::db::Param::null()}), 1);
    auto st = c->prepare("SELECT k, n, v FROM t WHERE k = ?");
    // Parameters count from 1, while the columns read below count from 0.
    st->bind(1, "it's");
    ASSERT_TRUE(st->step());
    EXPECT_EQ(st->text(0), "it's");
    EXPECT_EQ(st->text(1), "42");
    // Null and empty text read alike through text(); only isNull tells them apart.
    EXPECT_EQ(st->text(2), "");
    EXPECT_TRUE(st->isNull(2));
    EXPECT_FALSE(st->isNull(0));
    EXPECT_FALSE(st->step());
    // Binding again runs the statement anew.
    st->bind(1, "other");
    EXPECT_FALSE(st->step());
    // An unknown table is reported when the statement is prepared, before any step.
    EXPECT_THROW(c->prepare("SELECT nothing FROM nowhere"), vq::db::DbError);
}

TEST(SqliteBackend, TransactionRollsBackUnlessCommitted) {
    vqtest::TempDir d;
    vq::db::SqliteOptions o;
    o.create = true;
    auto c = vq::db::openSqlite(d.file("t.db"), o);
    c->execScript("CREATE TABLE t (k TEXT)");
    {
        // The scope ends without a commit, so the destructor undoes the insert.
        vq::db::Transaction tx(*c);
        vq::db::execute(*c, "INSERT INTO t VALUES ('gone')");
    }
    {
        vq::db::Transaction tx(*c);
        vq::db::execute(*c, "INSERT INTO t VALUES ('kept')");
        tx.commit();
    }
    EXPECT_EQ(vq::db::query(*c, "SELECT k FROM t"), (vq::db::Rows{{"kept"}}));
}

TEST(SqliteBackend, CreatesOwnerOnlyAndOpensOnlyWhatExists) {
    vqtest::TempDir d;
    ::umask(022);
    vq::db::SqliteOptions o;
    o.create = true;
    // The returned handle is a temporary that is gone at the end of this statement, before the
    // file is examined.
    vq::db::openSqlite(d.file("secret.db"), o)->execScript("CREATE TABLE t (x)");
    struct stat st;
    ASSERT_EQ(::stat(d.file("secret.db").c_str(), &st), 0);
    // A umask of 022 takes away only the write bits of group and others, so 0600 has to come from
    // the backend itself.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    vq::db::SqliteOptions ro;
    ro.readOnly = true;
    EXPECT_THROW(vq::db::openSqlite(d.file("missing.db"), ro), vq::db::DbError);
    // The failed open must not leave an empty file behind.
    EXPECT_FALSE(vqtest::exists(d.file("missing.db")));
    d.write("text.db", "this is not a database, just some text that is long enough to be read as a header");
    // SQLite by itself reads the header only on first use; here the open itself has to fail.
    EXPECT_THROW(vq::db::openSqlite(d.file("text.db"), ro), vq::db::DbError);
    auto r = vq::db::openSqlite(d.file("secret.db"), ro);
    EXPECT_THROW(vq::db::execute(*r, "INSERT INTO t VALUES (1)"), vq::db::DbError);
}
