// unixODBC backend of the Db interface.
#include <sql.h>
#include <sqlext.h>

#include <cstring>

#include "platform/CString.h"
#include "platform/db.h"

namespace vq::db {

namespace {

// Collects the diagnostic records of a handle into one line.
std::string diagnostics(SQLSMALLINT type, SQLHANDLE h) {
    // Records are numbered from 1 and read until the driver has no more. A message longer than the
    // buffer comes back as SQL_SUCCESS_WITH_INFO and is kept truncated. Reading must happen before
    // the next call on the same handle, which discards the records.
    std::string out;
    for (SQLSMALLINT i = 1;; ++i) {
        SQLCHAR state[6] = {0}, msg[1024] = {0};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        SQLRETURN rc = SQLGetDiagRec(type, h, i, state, &native, msg, sizeof msg, &len);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
        if (!out.empty()) out += "; ";
        out += reinterpret_cast<char*>(state);
        out += ": ";
        std::string m(reinterpret_cast<char*>(msg));
        while (!m.empty() && (m.back() == '\n' || m.back() == '\r')) m.pop_back();
        out += m;
    }
    // Never empty, so callers can use an empty message to mean that nothing failed; execScript
    // does.
    return out.empty() ? "unknown ODBC error" : out;
}

// An empty value needs no braces. Blanks at either end would be trimmed from a plain value, and
// ";" would end it early.
bool needsBraces(const std::string& v) {
    if (v.empty()) return false;
    if (v.front() == ' ' || v.back() == ' ') return true;
    return v.find_first_of(";{}") != std::string::npos;
}

// Builds one "key=value;" piece. The value a;b}c under PWD becomes "PWD={a;b}}c};": the braces
// keep the ";" inside the value, and the doubled "}" does not close it.
std::string attr(const char* key, const std::string& value) {
    if (!needsBraces(value)) return std::string(key) + "=" + value + ";";
    std::string v = "{";
    for (char c : value) {
        v += c;
        if (c == '}') v += '}';
    }
    return std::string(key) + "=" + v + "};";
}

// Bound values are only stored by bind; the first step hands them to the driver, executes, and
// fetches a row, and later steps only fetch. Each row is copied whole into cells_ and nulls_, so
// text and isNull never touch the driver and may be called in any order, repeatedly.
class OdbcStatement : public Statement {
public:
    // Takes ownership of the prepared handle; secret is kept only to be scrubbed out of error
    // texts.
    OdbcStatement(SQLHSTMT st, std::string secret) : st_(st), secret_(std::move(secret)) {}
    ~OdbcStatement() override {
        SQLFreeStmt(st_, SQL_CLOSE);
        SQLFreeHandle(SQL_HANDLE_STMT, st_);
    }

    void bind(int index, const Param& v) override {
        if (ran_) reset();
        if (index < 1) throw DbError("parameter index out of range");
        // Positions skipped over are filled with default Params, which are NULL: binding only
        // index 3 sends NULL for 1 and 2.
        if (params_.size() < static_cast<std::size_t>(index)) params_.resize(static_cast<std::size_t>(index));
        params_[static_cast<std::size_t>(index) - 1] = v;
    }

    bool step() override {
        if (done_) return false;
        if (!ran_) {
            run();
            // No columns means no result set, so fetching would be an error; the statement has
            // already done its work.
            if (cols_ == 0) {
                done_ = true;
                return false;
            }
        }
        SQLRETURN rc = SQLFetch(st_);
        if (rc == SQL_NO_DATA) {
            done_ = true;
            return false;
        }
        check(rc);
        readRow();
        return true;
    }

    int columnCount() const override { return cols_; }
    std::string text(int col) const override { return cells_.at(static_cast<std::size_t>(col)); }
    bool isNull(int col) const override { return nulls_.at(static_cast<std::size_t>(col)) != 0; }
    std::int64_t changes() const override { return changes_; }
    void reset() override {
        SQLFreeStmt(st_, SQL_CLOSE);
        // Drops the driver's pointers into params_ and ind_, so bind may then resize params_. The
        // values themselves stay, and run hands them over again.
        SQLFreeStmt(st_, SQL_RESET_PARAMS);
        ran_ = done_ = false;
        cols_ = 0;
        changes_ = 0;
    }

private:
    void check(SQLRETURN rc) {
        if (SQL_SUCCEEDED(rc)) return;
        throw DbError(scrubSecret(diagnostics(SQL_HANDLE_STMT, st_), secret_));
    }

    void run() {
        // Set before anything can fail, so that a bind after a failed run still goes through
        // reset.
        ran_ = true;
        // Sized in full before the loop: the driver keeps the address of each element until
        // SQLExecute reads it, and a reallocation in between would leave it dangling.
        ind_.assign(params_.size(), 0);
        for (std::size_t i = 0; i < params_.size(); ++i) {
            // A reference, not a copy, because the driver reads the text or number through this
            // address at execution.
            Param& p = params_[i];
            SQLUSMALLINT n = static_cast<SQLUSMALLINT>(i + 1);
            SQLRETURN rc;
            switch (p.kind) {
                case Param::Kind::Text:
                    ind_[i] = static_cast<SQLLEN>(p.text.size());
                    // The declared column size must be at least 1, so empty text is declared with
                    // 1 while its length in ind_ stays 0; it arrives as an empty string, not as
                    // NULL.
                    rc = SQLBindParameter(st_, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                          p.text.empty() ? 1 : p.text.size(), 0, p.text.data(),
                                          static_cast<SQLLEN>(p.text.size()), &ind_[i]);
                    break;
                case Param::Kind::Int:
                    rc = SQLBindParameter(st_, n, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &p.number, 0,
                                          &ind_[i]);
                    break;
                default:
                    // The indicator alone says NULL, which is why no data pointer is needed.
                    ind_[i] = SQL_NULL_DATA;
                    rc = SQLBindParameter(st_, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 1, 0, nullptr, 0,
                                          &ind_[i]);
                    break;
            }
            check(rc);
        }
        SQLRETURN rc = SQLExecute(st_);
        // An UPDATE or DELETE that matches no row answers SQL_NO_DATA, which is not a failure.
        if (rc != SQL_NO_DATA) check(rc);
        SQLSMALLINT cols = 0;
        check(SQLNumResultCols(st_, &cols));
        cols_ = cols;
        SQLLEN count = 0;
        // Drivers report -1 when the count is unknown; changes_ then stays 0.
        if (SQL_SUCCEEDED(SQLRowCount(st_, &count)) && count > 0) changes_ = count;
        // Only without a result set: moving on to the next result would discard rows that step has
        // yet to fetch.
        if (cols_ == 0) drainResults();
    }

    // A procedure on SQL Server answers with one result per statement it
    // runs; an error inside it surfaces only when its result is reached.
    void drainResults() {
        for (;;) {
            SQLRETURN rc = SQLMoreResults(st_);
            if (rc == SQL_NO_DATA) return;
            check(rc);
            SQLLEN count = 0;
            // Counts add up over the results: a procedure that updates 2 rows and then inserts 3
            // reports 5, if the driver gives both counts.
            if (SQL_SUCCEEDED(SQLRowCount(st_, &count)) && count > 0) changes_ += count;
        }
    }

    // Copies the current row, reading columns from left to right because many drivers allow
    // SQLGetData only in ascending column order.
    void readRow() {
        cells_.assign(static_cast<std::size_t>(cols_), std::string());
        nulls_.assign(static_cast<std::size_t>(cols_), 0);
        char buf[4096];
        for (int c = 0; c < cols_; ++c) {
            std::string& cell = cells_[static_cast<std::size_t>(c)];
            for (;;) {
                SQLLEN ind = 0;
                // Repeated calls on one column continue where the last one stopped, and ind tells
                // the bytes that were left before the call. A cell of 10000 bytes reports 10000,
                // 5905 and 1810, giving pieces of 4095, 4095 and 1810 bytes.
                SQLRETURN rc = SQLGetData(st_, static_cast<SQLUSMALLINT>(c + 1), SQL_C_CHAR, buf, sizeof buf, &ind);
                if (rc == SQL_NO_DATA) break;
                check(rc);
                if (ind == SQL_NULL_DATA) {
                    nulls_[static_cast<std::size_t>(c)] = 1;
                    break;
                }
                // The warning code alone does not prove truncation, so the length is tested too. A
                // length equal to the buffer size is already too long, since one byte goes to the
                // terminating zero.
                bool more = rc == SQL_SUCCESS_WITH_INFO && (ind == SQL_NO_TOTAL || ind >= static_cast<SQLLEN>(sizeof buf));
                if (more) {
                    // The last byte of a full buffer is the terminator and must not end up in the
                    // middle of the cell.
                    cell.append(buf, sizeof buf - 1);
                    continue;
                }
                // A negative ind here means that the driver gave no total for the final piece, so
                // its length is taken from the terminator.
                cell.append(buf, ind >= 0 ? static_cast<std::size_t>(ind) : std::strlen(buf));
                break;
            }
        }
    }

    SQLHSTMT st_;
    std::string secret_;
    std::vector<Param> params_;
    std::vector<SQLLEN> ind_;
    std::vector<std::string> cells_;
    std::vector<char> nulls_;
    bool ran_ = false, done_ = false;
    int cols_ = 0;
    std::int64_t changes_ = 0;
};

// Owns both the environment and the connection handle. Outside a transaction the connection is in
// autocommit mode; begin turns that off and endTx turns it on again, with inTx_ recording which
// state holds.
class OdbcConnection : public Connection {
public:
    OdbcConnection(SQLHENV env, SQLHDBC dbc, std::string secret, Dialect d)
        : env_(env), dbc_(dbc), secret_(std::move(secret)), dialect_(d) {}
    ~OdbcConnection() override {
        // A connection with an open transaction refuses to disconnect, so unfinished work is
        // undone first. The handles then go in reverse order of their creation.
        rollback();
        SQLDisconnect(dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
        // The password is no longer needed; do not leave it in freed memory.
        std::fill(secret_.begin(), secret_.end(), '\0');
    }

    std::unique_ptr<Statement> prepare(std::string_view sql) override {
        SQLHSTMT st = SQL_NULL_HSTMT;
        // There is no statement handle to ask yet, so the error is read from the connection.
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st))) throw error();
        std::string s(sql);
        SQLRETURN rc = SQLPrepare(st, reinterpret_cast<SQLCHAR*>(s.data()), static_cast<SQLINTEGER>(s.size()));
        if (!SQL_SUCCEEDED(rc)) {
            // The message must be taken before the handle is freed, since its diagnostic records
            // go with it.
            std::string msg = scrubSecret(diagnostics(SQL_HANDLE_STMT, st), secret_);
            SQLFreeHandle(SQL_HANDLE_STMT, st);
            throw DbError(msg);
        }
        return std::make_unique<OdbcStatement>(st, secret_);
    }

    void execScript(std::string_view sql) override {
        SQLHSTMT st = SQL_NULL_HSTMT;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st))) throw error();
        std::string s(sql);
        SQLRETURN rc = SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(s.data()), static_cast<SQLINTEGER>(s.size()));
        while (rc != SQL_NO_DATA && SQL_SUCCEEDED(rc)) rc = SQLMoreResults(st);
        // The loop ends either with the results exhausted or with a failure; only the latter
        // yields a message.
        std::string msg = rc == SQL_NO_DATA ? std::string() : scrubSecret(diagnostics(SQL_HANDLE_STMT, st), secret_);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        if (!msg.empty()) throw DbError(msg);
    }

    void begin() override {
        // ODBC has no call to start a transaction: with autocommit off, the next statement opens
        // one.
        if (!SQL_SUCCEEDED(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                                             reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER)))
            throw error();
        inTx_ = true;
    }
    void commit() override {
        SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT);
        // On failure inTx_ stays set, so the rollback in Transaction's destructor still takes
        // effect.
        if (!SQL_SUCCEEDED(rc)) throw error();
        endTx();
    }
    void rollback() noexcept override {
        if (!inTx_) return;
        SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
        endTx();
    }
    const Dialect& dialect() const override { return dialect_; }

private:
    // Call it directly after the failing call, as another call on dbc_ would replace the records.
    DbError error() const { return DbError(scrubSecret(diagnostics(SQL_HANDLE_DBC, dbc_), secret_)); }
    void endTx() noexcept {
        SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER);
        inTx_ = false;
    }

    SQLHENV env_;
    SQLHDBC dbc_;
    std::string secret_;
    Dialect dialect_;
    bool inTx_ = false;
};

}  // namespace

std::string odbcConnectionString(const OdbcTarget& t) {
    std::string s;
    // Driver names are customarily braced ("{FreeTDS}"); the driver manager
    // reads a braced value whatever it holds.
    std::string d;
    // The driver is braced unconditionally, so a "}" in it is doubled here just as attr does.
    for (char c : t.driver) {
        d += c;
        if (c == '}') d += '}';
    }
    s += "Driver={" + d + "};";
    std::string host = t.server, port;
    // "db1,1433" gives Server=db1 and Port=1433. When the text after the last comma is empty or
    // not all digits, the value is left whole as the server.
    std::size_t comma = host.rfind(',');
    if (comma != std::string::npos && comma + 1 < host.size() &&
        host.find_first_not_of("0123456789", comma + 1) == std::string::npos) {
        port = host.substr(comma + 1);
        host.erase(comma);
    }
    s += attr("Server", host);
    // Holds digits only, so it needs no quoting.
    if (!port.empty()) s += "Port=" + port + ";";
    s += attr("Database", t.database);
    if (t.trusted) {
        s += "Trusted_Connection=Yes;";
    } else {
        s += attr("UID", t.user);
        s += attr("PWD", t.password);
    }
    return s;
}

std::unique_ptr<Connection> openOdbc(const OdbcTarget& t) {
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        throw DbError("cannot start the ODBC driver manager");
    // Must come before the connection handle is allocated; the driver manager refuses that until a
    // version is declared.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        throw DbError("cannot start an ODBC connection");
    }
    // Takes effect only if set before connecting.
    SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(t.loginTimeoutSeconds)),
                      SQL_IS_UINTEGER);
    std::string cs = odbcConnectionString(t);
    SQLCHAR out[2048];
    SQLSMALLINT outLen = 0;
    // SQL_DRIVER_NOPROMPT makes missing or wrong details fail here instead of opening a dialog.
    SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(cs.data()), static_cast<SQLSMALLINT>(cs.size()),
                                    out, sizeof out, &outLen, SQL_DRIVER_NOPROMPT);
    std::fill(cs.begin(), cs.end(), '\0');
    // The driver writes its completed connection string here, which can repeat the password.
    std::memset(out, 0, sizeof out);
    if (!SQL_SUCCEEDED(rc)) {
        std::string msg = scrubSecret(diagnostics(SQL_HANDLE_DBC, dbc), t.password);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        throw DbError(msg);
    }
    // Starts as Kind::Other and stays so when the name cannot be read or is not recognized; the
    // connection is still usable then.
    Dialect d;
    char name[256] = {0};
    SQLSMALLINT len = 0;
    if (SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_DBMS_NAME, name, sizeof name, &len))) {
        std::string n = upper(name);
        if (n.find("POSTGRES") != std::string::npos) d.kind = Dialect::Kind::PostgreSql;
        else if (n.find("SQL SERVER") != std::string::npos) d.kind = Dialect::Kind::SqlServer;
        else if (n.find("SQLITE") != std::string::npos) d.kind = Dialect::Kind::Sqlite;
    }
    // From here the connection object owns env and dbc and frees them in its destructor.
    return std::make_unique<OdbcConnection>(env, dbc, t.password, d);
}

}  // namespace vq::db
