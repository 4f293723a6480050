// SQLite backend of the Db interface.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/db.h"

namespace vq::db {

namespace {

// A second running copy may hold a write lock for a moment; wait instead of
// failing at once.
constexpr int kBusyTimeoutMs = 5000;

// A thin layer over a prepared statement: cells are read straight from SQLite's current row, so
// they are gone after the next step or reset. ran_ and done_ track where the run stands.
class SqliteStatement : public Statement {
public:
    SqliteStatement(sqlite3* db, sqlite3_stmt* st) : db_(db), st_(st) {}
    ~SqliteStatement() override { sqlite3_finalize(st_); }

    void bind(int index, const Param& v) override {
        // SQLite refuses to bind to a statement that has been stepped and not reset.
        if (ran_) reset();
        int rc = SQLITE_OK;
        switch (v.kind) {
            case Param::Kind::Text:
                // SQLITE_TRANSIENT makes SQLite take its own copy, as v may be gone before step
                // runs. An index out of range comes back as an error code and is thrown below.
                rc = sqlite3_bind_text(st_, index, v.text.data(), static_cast<int>(v.text.size()), SQLITE_TRANSIENT);
                break;
            case Param::Kind::Int: rc = sqlite3_bind_int64(st_, index, v.number); break;
            case Param::Kind::Null: rc = sqlite3_bind_null(st_, index); break;
        }
        if (rc != SQLITE_OK) throw DbError(sqlite3_errmsg(db_));
    }

    bool step() override {
        // Without this test, another sqlite3_step after the end would run the statement again,
        // repeating an insert for example.
        if (done_) return false;
        ran_ = true;
        int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        done_ = true;
        if (rc == SQLITE_DONE) {
            // The count belongs to the connection and the next write replaces it, so it is saved
            // at once.
            changes_ = sqlite3_changes64(db_);
            return false;
        }
        // Copied before the reset, because the text lives in the connection and later calls may
        // overwrite it. done_ stays set, so step answers false until a reset or a new bind.
        std::string msg = sqlite3_errmsg(db_);
        sqlite3_reset(st_);
        throw DbError(msg);
    }

    int columnCount() const override { return sqlite3_column_count(st_); }
    std::string text(int col) const override {
        // The text is fetched before its byte count: this call may convert the value, and the
        // count must be that of the converted text.
        const unsigned char* t = sqlite3_column_text(st_, col);
        if (!t) return {};
        return std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_column_bytes(st_, col)));
    }
    bool isNull(int col) const override { return sqlite3_column_type(st_, col) == SQLITE_NULL; }
    std::int64_t changes() const override { return changes_; }
    void reset() override {
        // The result is ignored because it only repeats the error of the last step, which was
        // already thrown. Bindings survive.
        sqlite3_reset(st_);
        ran_ = done_ = false;
        changes_ = 0;
    }

private:
    sqlite3* db_;
    sqlite3_stmt* st_;
    bool ran_ = false, done_ = false;
    std::int64_t changes_ = 0;
};

class SqliteConnection : public Connection {
public:
    explicit SqliteConnection(sqlite3* db) : db_(db) { dialect_.kind = Dialect::Kind::Sqlite; }
    // Unlike sqlite3_close, this form does not refuse when a statement is still unfinalized; it
    // puts off the release instead.
    ~SqliteConnection() override { sqlite3_close_v2(db_); }

    std::unique_ptr<Statement> prepare(std::string_view sql) override {
        sqlite3_stmt* st = nullptr;
        // Only the first statement in sql is compiled; several at once belong in execScript.
        if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &st, nullptr) != SQLITE_OK) {
            std::string msg = sqlite3_errmsg(db_);
            sqlite3_finalize(st);
            throw DbError(msg);
        }
        // Blank or comment-only text compiles without error to a null statement.
        if (!st) throw DbError("empty statement");
        return std::make_unique<SqliteStatement>(db_, st);
    }

    void execScript(std::string_view sql) override {
        // sqlite3_exec needs a terminated string, which a string_view does not promise.
        std::string s(sql);
        char* err = nullptr;
        if (sqlite3_exec(db_, s.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = err ? err : sqlite3_errmsg(db_);
            // The message was allocated by SQLite and must be released by it, after the copy
            // above.
            sqlite3_free(err);
            throw DbError(msg);
        }
    }

    // IMMEDIATE takes the write lock at once, so a save never fails half-way
    // for want of it.
    void begin() override { execScript("BEGIN IMMEDIATE"); }
    void commit() override { execScript("COMMIT"); }
    void rollback() noexcept override {
        // Some errors, such as a full disk, can make SQLite roll back by itself. Asking for the
        // autocommit state avoids a ROLLBACK with no transaction open, and also covers a COMMIT
        // that failed and left one open.
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    const Dialect& dialect() const override { return dialect_; }

private:
    sqlite3* db_;
    Dialect dialect_;
};

}  // namespace

std::unique_ptr<Connection> openSqlite(const std::string& path, const SqliteOptions& opts) {
    if (opts.create && !opts.readOnly) {
        // O_EXCL makes the call succeed only for a new file, so the permissions of an existing
        // database are left alone. The empty file it creates is a valid empty database to SQLite.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(opts.mode));
        if (fd >= 0) {
            ::fchmod(fd, static_cast<mode_t>(opts.mode));  // whatever the umask
            ::close(fd);
        } else if (errno != EEXIST) {
            throw DbError("cannot create database file " + path + ": " + std::strerror(errno));
        }
    }
    // SQLITE_OPEN_CREATE is left out on purpose: a file not created above must already exist, or
    // opening fails.
    int flags = opts.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, which holds the message and has to be
        // closed; it is null only when memory ran out.
        std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close_v2(db);
        throw DbError("cannot open database file " + path + ": " + msg);
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    // Wrapped before the first statement runs, so that db is closed if the script below throws.
    auto conn = std::make_unique<SqliteConnection>(db);
    // Reading the schema makes a file that is not a database fail here, at
    // the connection, rather than at the first query.
    conn->execScript("PRAGMA foreign_keys = ON; SELECT count(*) FROM sqlite_master;");
    return conn;
}

}  // namespace vq::db
