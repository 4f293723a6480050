// The database the configuration-store and practice-query tests run on.
//
// Built without VQTEST_BACKEND_POSTGRES: the embedded database, in a scratch
// data folder. Built with it: a PostgreSQL server reached through psqlODBC,
// which tests/config/with_postgres.sh starts for the run and describes in
// VQTEST_PG_* variables (server as "host,port", login, password, driver
// library, and a template database that holds config/sql/postgresql/configdb.sql).
// Each DbBackend makes its own databases and drops them when it ends.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "config/configdb.h"
#include "platform/db.h"
#include "platform/settings.h"
#include "support/testenv.h"
#include "tables/connection_info.h"
#include "tables/globals.h"

namespace vqtest {

inline std::string envOr(const char* name, const char* dflt = "") {
    const char* v = std::getenv(name);
    return v ? v : dflt;
}

class DbBackend {
public:
    struct Target {
        CString dataSource, catalog, user, password;
    };

#ifdef VQTEST_BACKEND_POSTGRES
    static constexpr bool kPostgres = true;
#else
    static constexpr bool kPostgres = false;
#endif

    // Empty when the backend can be used; otherwise why not.
    static std::string unavailable() {
        if (kPostgres && envOr("VQTEST_PG_SERVER").empty())
            return "no PostgreSQL server: run this binary through tests/config/with_postgres.sh";
        return {};
    }

    DbBackend() {
        setDataFolder(CString(dir.file("data")));
        std::filesystem::create_directories(dir.file("data"));
        vq::resetSettings();
        if (kPostgres) {
            vq::settings::setOdbcDriver(envOr("VQTEST_PG_DRIVER"));
            configDb_ = newDatabase(envOr("VQTEST_PG_TEMPLATE"));
            stSQLConnectionInfoValues = {CString(envOr("VQTEST_PG_SERVER")), CString(configDb_),
                                         CString(envOr("VQTEST_PG_USER")), CString(envOr("VQTEST_PG_PASSWORD"))};
        } else {
            stSQLConnectionInfoValues = {"SQLITE", "config.db", "vq", "not-used"};
        }
    }

    ~DbBackend() {
        if (!kPostgres) return;
        for (const auto& db : made_) {
            try {
                vq::db::execute(*admin(), "DROP DATABASE IF EXISTS " + db + " WITH (FORCE)");
            } catch (const vq::db::DbError&) {
            }
        }
    }

    // A direct connection to the configuration database of the test.
    std::unique_ptr<vq::db::Connection> config() {
        if (!kPostgres) return ConfigDb::openEmbedded("config.db", sDataDir.str());
        return connect(configDb_);
    }

    // A new practice-management database holding the fixture's tables and
    // the given rows; the four values that connect sqlMgr to it.
    Target practiceDb(const std::string& rows) {
        std::string ddl = readFile(VQ_SOURCE_DIR "/config/sql/practice/practice_tables.sql");
        if (kPostgres) {
            practiceDb_ = newDatabase("");
            connect(practiceDb_)->execScript(ddl + rows);
            return {CString(envOr("VQTEST_PG_SERVER")), CString(practiceDb_), CString(envOr("VQTEST_PG_USER")),
                    CString(envOr("VQTEST_PG_PASSWORD"))};
        }
        vq::db::SqliteOptions o;
        o.create = true;
        vq::db::openSqlite(dir.file("data/practice.db"), o)->execScript(ddl + rows);
        practiceDb_ = "practice.db";
        return {"SQLITE", "practice.db", "Report", "not-used"};
    }

    // A direct connection to the practice database made by practiceDb.
    std::unique_ptr<vq::db::Connection> practiceDirect() {
        if (kPostgres) return connect(practiceDb_);
        return vq::db::openSqlite(dir.file("data/practice.db"));
    }

    // Connection values of a server that cannot be reached, for the
    // failure tests: a closed port on this machine, or a data folder where
    // the embedded database cannot be created.
    void pointAtUnreachable(const std::string& password) {
        if (kPostgres) {
            stSQLConnectionInfoValues = {"127.0.0.1,1", "vqconfig", "vqadmin", CString(password)};
        } else {
            setDataFolder(CString(dir.file("missing-folder")));
            stSQLConnectionInfoValues = {"SQLITE", "config.db", "vqadmin", CString(password)};
        }
    }

    TempDir dir;

private:
    static std::unique_ptr<vq::db::Connection> connect(const std::string& database) {
        vq::db::OdbcTarget t;
        t.driver = envOr("VQTEST_PG_DRIVER");
        t.server = envOr("VQTEST_PG_SERVER");
        t.database = database;
        t.user = envOr("VQTEST_PG_USER");
        t.password = envOr("VQTEST_PG_PASSWORD");
        return vq::db::openOdbc(t);
    }
    std::unique_ptr<vq::db::Connection>& admin() {
        if (!admin_) admin_ = connect("postgres");
        return admin_;
    }
    std::string newDatabase(const std::string& templ) {
        static int counter = 0;
        std::string name = "vqt_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
        vq::db::execute(*admin(), "CREATE DATABASE " + name + (templ.empty() ? "" : " TEMPLATE " + templ));
        made_.push_back(name);
        return name;
    }

    std::string configDb_, practiceDb_;
    std::vector<std::string> made_;
    std::unique_ptr<vq::db::Connection> admin_;
};

}  // namespace vqtest

// Skips a test whose backend is not there.
#define VQTEST_REQUIRE_BACKEND()                                      \
    do {                                                              \
        std::string why = vqtest::DbBackend::unavailable();           \
        if (!why.empty()) GTEST_SKIP() << why;                        \
    } while (0)
