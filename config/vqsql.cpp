#include "config/vqsql.h"

#include <optional>

#include "config/configdb.h"
#include "platform/app_services.h"
#include "platform/settings.h"
#include "tables/connection_info.h"
#include "tables/globals.h"

namespace {
// Room for one failure: a newer one overwrites a text not yet collected, and a later successful
// connect does not clear it.
std::optional<std::string> gLastFailure;
}

bool isEmbeddedDataSource(const CString& dataSource) { return vq::iequals(dataSource.view(), "SQLITE"); }

VqSQLHandler::VqSQLHandler(CString dataSource, CString database, CString userID, CString password)
    : dataSource_(std::move(dataSource)),
      database_(std::move(database)),
      userID_(std::move(userID)),
      password_(std::move(password)) {}

VqSQLHandler VqSQLHandler::getHandler() {
    const SQLConnectionInfoValues& v = stSQLConnectionInfoValues;
    return VqSQLHandler(v.dataSource, v.database, v.userID, v.password);
}

bool VqSQLHandler::isEmbedded() const { return isEmbeddedDataSource(dataSource_); }

std::string VqSQLHandler::description() const {
    std::string d = "Data Source=\"" + dataSource_.str() + "\";Initial Catalog=\"" + database_.str() + "\";";
    if (isTrusted()) return d + "Integrated Security=SSPI;";
    return d + "User ID=\"" + userID_.str() + "\";";
}

void VqSQLHandler::open(bool mayCreate) {
    if (connected()) return;
    try {
        if (isEmbedded()) {
            connection_ = mayCreate ? ConfigDb::openEmbedded(database_.str(), sDataDir.str())
                                    : ConfigDb::openEmbeddedExisting(database_.str(), sDataDir.str());
        } else {
            vq::db::OdbcTarget t;
            t.driver = vq::settings::odbcDriver();
            t.server = dataSource_.str();
            t.database = database_.str();
            t.trusted = isTrusted();
            t.user = userID_.str();
            t.password = password_.str();
            connection_ = vq::db::openOdbc(t);
        }
    } catch (const vq::db::DbError& e) {
        connection_.reset();
        throw VqConnectionError("There was an error connecting to VQSQL using " + description() +
                                    "Please exit. Then ensure Lytec is running and connection info is good and try again",
                                vq::db::scrubSecret(e.what(), password_.view()));
    }
}

void noteConnectionFailure(const VqConnectionError& e) { gLastFailure = e.boxText(); }

bool takeConnectionFailure(std::string& boxText) {
    if (!gLastFailure) return false;
    // The text is copied before reset destroys it; with nothing noted, boxText keeps what the
    // caller had in it.
    boxText = *gLastFailure;
    gLastFailure.reset();
    return true;
}

void clearConnectionFailure() { gLastFailure.reset(); }

void showConnectionError(vq::AppServices& app, const std::string& boxText) {
    app.ShowMessageBox(boxText, kConnectionErrorCaption, 0);
}

bool connectOrNote(VqSQLHandler& h) {
    try {
        h.connect();
        return true;
    } catch (const VqConnectionError& e) {
        noteConnectionFailure(e);
        return false;
    }
}
