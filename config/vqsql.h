// VqSQLHandler: the one way into the program's own configuration database.
// Every reader and writer takes a fresh handler (getHandler), connects, runs
// its statements on getConnection(), and disconnects (the destructor does it
// too). A handler serves one operation and is not kept.
//
// The four connection values come from the connection table
// (stSQLConnectionInfoValues). A data source of "SQLITE" in any case names the
// embedded database: the database value is then a file name in the data
// folder, and a file that does not exist yet is created (owner-only), with
// the configuration schema, its seed rows and the rows of "configSeed.ctl"
// when the data folder has one. Any other data source is a server reached
// through ODBC with the driver of the setting vq::settings::odbcDriver; the
// user id "trusted" or "TRUSTED" asks for integrated security.
//
// connect() never shows anything: it throws VqConnectionError, which holds
// the text of the "Connection Error" box the caller shows. Neither that text
// nor the error text ever holds the password.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/CString.h"
#include "platform/db.h"

namespace vq { class AppServices; }

class VqConnectionError : public std::runtime_error {
public:
    // what() is "There was a connection problem. Error: " and the error.
    VqConnectionError(std::string boxText, const std::string& error)
        : std::runtime_error("There was a connection problem. Error: " + error), box_(std::move(boxText)) {}
    // "There was an error connecting to VQSQL using " + the connection
    // description + "Please exit. ..."
    const std::string& boxText() const { return box_; }

private:
    std::string box_;
};

class VqSQLHandler {
public:
    VqSQLHandler() = default;
    VqSQLHandler(CString dataSource, CString database, CString userID, CString password);
    VqSQLHandler(VqSQLHandler&&) = default;
    VqSQLHandler& operator=(VqSQLHandler&&) = default;
    ~VqSQLHandler() { disconnect(); }

    // A new, unconnected handler from stSQLConnectionInfoValues.
    static VqSQLHandler getHandler();

    // Opens the connection unless it is open already. Throws VqConnectionError.
    void connect() { open(true); }
    // The same, but an embedded database that does not exist yet is an
    // error rather than created (a check of a connection table).
    void connectExisting() { open(false); }
    bool connected() const { return connection_ != nullptr; }
    // REQUIRES: connected().
    vq::db::Connection& getConnection() { return *connection_; }
    // Closes the connection if there is one; harmless when called twice or
    // before connect.
    void disconnect() noexcept { connection_.reset(); }
    void Dispose() noexcept { disconnect(); }

    // The connection in words, without the password:
    // Data Source="...";Initial Catalog="...";User ID="...";
    std::string description() const;
    bool isEmbedded() const;
    bool isTrusted() const { return userID_ == "trusted" || userID_ == "TRUSTED"; }

private:
    void open(bool mayCreate);

    CString dataSource_, database_, userID_, password_;
    std::unique_ptr<vq::db::Connection> connection_;
};

// True for the data source that names the embedded database ("SQLITE", any case).
bool isEmbeddedDataSource(const CString& dataSource);

// Operations that answer with a result code (the parameter loaders and
// saves, the practice table) keep their connection failure here, so the
// caller can show it once. takeConnectionFailure hands it over and clears it.
void noteConnectionFailure(const VqConnectionError& e);
// Connects h; a failure is kept with noteConnectionFailure and answers false.
bool connectOrNote(VqSQLHandler& h);
bool takeConnectionFailure(std::string& boxText);
// Drops a kept failure: a command clears what an earlier one left before it
// reaches the database itself, so it shows only its own.
void clearConnectionFailure();

constexpr const char* kConnectionErrorCaption = "Connection Error";
// The box every caller shows for a failed connection: the text, captioned
// "Connection Error", with an OK button.
void showConnectionError(vq::AppServices& app, const std::string& boxText);
