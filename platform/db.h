// A small database interface over the two backends the program uses: the
// embedded SQLite database (a file in the data folder) and server databases
// reached through unixODBC (SQL Server through FreeTDS at a site, PostgreSQL
// through psqlODBC in the tests).
//
// Every value reaches a statement as a bound "?" parameter; statement texts
// are fixed in code. Cells are read as text, a NULL reading "" (isNull tells
// the two apart). Failures throw DbError; no backend ever shows anything to
// the user or writes the log. Error texts never hold a password: the ODBC
// backend builds its connection string itself and scrubs the password out of
// the driver's messages.
//
// Not thread-safe: a Connection and its Statements are used by one thread.
// A Statement must not outlive the Connection that prepared it.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vq::db {

class DbError : public std::runtime_error {
public:
    explicit DbError(const std::string& message) : std::runtime_error(message) {}
};

// What differs between the databases, kept in one place so statement texts
// elsewhere stay portable.
struct Dialect {
    enum class Kind { Sqlite, PostgreSql, SqlServer, Other };
    Kind kind = Kind::Other;

    // An identifier that may hold blanks or be a reserved word, quoted.
    std::string quote(std::string_view identifier) const;
    // "SELECT ..." limited to its first row (TOP 1 on SQL Server, LIMIT 1
    // elsewhere).
    std::string firstRowOnly(std::string_view select) const;
    // The text that calls a stored procedure with n "?" arguments; empty for
    // the embedded database, which has none (its procedures run in code).
    std::string procedureCall(std::string_view name, int nArgs) const;
    // Insert a row, or update the value columns of the row whose key columns
    // match (compared under the key columns' collation). Arguments are bound
    // as keys first, then values.
    std::string upsert(std::string_view table, const std::vector<std::string>& keys,
                       const std::vector<std::string>& values) const;
    // How a flag column reads as true ("1", "Y", "T", "TRUE", "YES", any case).
    static bool readsTrue(std::string_view cell);
};

// One bound value.
struct Param {
    enum class Kind { Text, Int, Null };
    Kind kind = Kind::Null;
    std::string text;
    std::int64_t number = 0;

    Param() = default;
    Param(std::string s) : kind(Kind::Text), text(std::move(s)) {}
    Param(std::string_view s) : kind(Kind::Text), text(s) {}
    Param(const char* s) : kind(Kind::Text), text(s ? s : "") {}
    Param(std::int64_t n) : kind(Kind::Int), number(n) {}
    Param(int n) : kind(Kind::Int), number(n) {}
    static Param null() { return Param(); }
};

class Statement {
public:
    virtual ~Statement() = default;
    // Parameters are numbered from 1. Binding after a run resets the
    // statement for the next run.
    virtual void bind(int index, const Param& value) = 0;
    void bindAll(const std::vector<Param>& values) {
        for (std::size_t i = 0; i < values.size(); ++i) bind(static_cast<int>(i) + 1, values[i]);
    }
    // Runs the statement on the first call, then advances. True while a row
    // is current; false once the rows are exhausted (or for a statement that
    // returns none).
    virtual bool step() = 0;
    virtual int columnCount() const = 0;
    // Columns are numbered from 0; only valid while step() answered true.
    virtual std::string text(int column) const = 0;
    virtual bool isNull(int column) const = 0;
    // Rows inserted, updated or deleted by the last run.
    virtual std::int64_t changes() const = 0;
    // Makes the statement ready to run again; bindings are kept.
    virtual void reset() = 0;
};

class Connection {
public:
    virtual ~Connection() = default;
    virtual std::unique_ptr<Statement> prepare(std::string_view sql) = 0;
    // Runs statements separated by ";" without parameters (schema creation).
    virtual void execScript(std::string_view sql) = 0;
    virtual void begin() = 0;
    virtual void commit() = 0;
    // Never throws: it runs on error paths.
    virtual void rollback() noexcept = 0;
    virtual const Dialect& dialect() const = 0;
};

// A transaction that rolls back unless commit() was called.
class Transaction {
public:
    explicit Transaction(Connection& c) : c_(c) { c_.begin(); }
    ~Transaction() {
        if (!done_) c_.rollback();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit() {
        c_.commit();
        done_ = true;
    }

private:
    Connection& c_;
    bool done_ = false;
};

// Rows of a query, every cell as text (NULL reads "").
using Rows = std::vector<std::vector<std::string>>;
Rows query(Connection& c, std::string_view sql, const std::vector<Param>& params = {});
// Runs a statement that returns no rows; answers the rows it changed.
std::int64_t execute(Connection& c, std::string_view sql, const std::vector<Param>& params = {});

// ---- SQLite -------------------------------------------------------------

struct SqliteOptions {
    bool create = false;    // create the file when it does not exist
    bool readOnly = false;  // open for reading only
    unsigned mode = 0600;   // permission of a file created here
};
// Opens (or creates) the database file at path. The file is created with
// opts.mode before SQLite sees it, so a database holding secrets is never
// readable by others, not even for a moment. Throws DbError.
std::unique_ptr<Connection> openSqlite(const std::string& path, const SqliteOptions& opts = {});

// ---- ODBC ---------------------------------------------------------------

struct OdbcTarget {
    std::string driver;    // a driver name registered with unixODBC, or a driver library's path
    std::string server;    // host, host\instance, or host,port
    std::string database;
    std::string user;
    std::string password;
    bool trusted = false;  // integrated security instead of user and password
    int loginTimeoutSeconds = 15;
};
// The connection string for target: each value plain when it is safe as it
// is, otherwise enclosed in braces (a "}" inside doubled), so no value can
// add or change an attribute. "host,port" becomes Server and Port.
std::string odbcConnectionString(const OdbcTarget& target);
// Connects; the dialect follows the server's product name. Throws DbError
// whose text holds the driver's messages with the password scrubbed out.
std::unique_ptr<Connection> openOdbc(const OdbcTarget& target);

// Replaces every occurrence of secret in text by "***" (nothing when the
// secret is empty).
std::string scrubSecret(std::string text, std::string_view secret);

}  // namespace vq::db
