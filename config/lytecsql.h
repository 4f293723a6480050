// Read-only access to the practice-management database: the payments,
// deductibles, allowed amounts, adjudication dates and procedures of a bill.
//
// LytecSql::CLytecSqlHandler holds one connection and runs the queries;
// NL_CLytecSqlHandler (the global sqlMgr) is the facade the engine and the
// processing functions call. Results also land in nl_holdDollarOut and
// nl_holdMsgOut. The connection stays open for one processing run: openSQL
// opens it when the parameters ask for it, closeSQL closes it.
//
// A data source of "SQLITE" (any case) names an embedded practice database:
// the catalog is then a file name in the data folder, opened read-only. Any
// other data source is a server reached through ODBC with the driver of the
// setting vq::settings::odbcDriver, always with a login of its own.
//
// Bill numbers and unique ids go to the database as bound numbers (a value
// that is not a number is not found), procedure codes as bound text. Sums
// are exact (vq::Money). A query that fails with a database error answers
// false with a message naming it; only "no rows" reads as "0.00". Nothing
// here throws, logs or shows anything, and no message holds the password.
#pragma once

#include <memory>

#include "platform/CString.h"
#include "platform/db.h"

// Amount (or date) and message of the last practice-database query.
extern CString nl_holdDollarOut;  // starts as "0.00"
extern CString nl_holdMsgOut;

namespace LytecSql {

class CLytecSqlHandler {
public:
    CLytecSqlHandler() = default;
    ~CLytecSqlHandler() { closeLytecConn(); }
    CLytecSqlHandler(const CLytecSqlHandler&) = delete;
    CLytecSqlHandler& operator=(const CLytecSqlHandler&) = delete;

    // Stores the values; an open connection is closed. Always true.
    bool setDBConnectValues(const CString& dataSource, const CString& catalog, const CString& userID,
                            const CString& password);
    // True when the connection is open; otherwise msg says why.
    bool openLytecConn(CString& msg);
    // Always true.
    bool closeLytecConn();
    bool isOpen() const { return openConn; }
    const CString& getDataSource() const { return dataSource; }

    bool goodBill(const CString& bill, CString& msg);
    bool goodBillPlusID(const CString& bill, const CString& uniqueID, CString& msg);
    bool findProcedureInBill(const CString& bill, const CString& procedure, CString& msg);
    // type "D": the deductible of the line's note; "GETADJ": the line's
    // adjustments; anything else: the line's payments.
    bool getLinePaySQL(const CString& bill, const CString& uniqueID, CString& amount, CString& msg, const CString& type,
                       const CString& primaryOnly);
    // The bill's payments, or with type "GETADJUDDATE" its adjudication date.
    bool getBillPaidSQL(const CString& bill, CString& amount, CString& msg, const CString& type,
                        const CString& primaryOnly, const CString& includeClaimLevel);
    bool getLineAllowChgMinusAdjSQL(const CString& bill, const CString& uniqueID, CString& amount, CString& msg);
    bool getBillAllowChgMinusAdjSQL(const CString& bill, CString& amount, CString& msg);
    // Printed charge lines of the bill without the paid-amount custom field;
    // "-1" on a failure.
    CString getNumberOfLinesWithoutCustom2UsingSQL(const CString& bill);
    // The Code of the first address row.
    bool getFirstAddress(CString& code, CString& msg);

    // Two decimals, cut (never rounded): "12.3456" -> "12.34", "12" -> "12.00".
    static CString stringToCurrency(CString amount);
    // Drops every "-" of a negative amount; false (amount unchanged) when
    // the text is not a number.
    static bool reverseCurrencySign(CString& amount);

    // The result of one query, told apart: a value, no value (no row or a
    // NULL), or a database error.
    enum class Got { Value, NoValue, Error };

private:
    struct Query;
    Got getDollarAmountUsingSQL(const Query& q, CString& amount, const char* valueType, CString& error);
    Got run(const Query& q, CString& value, CString& error);
    Got exists(const Query& q, CString& error);
    bool ensureOpen();
    std::string sql(const char* text) const;

    CString dataSource, initialCat, userID, password;
    bool openConn = false;
    std::unique_ptr<vq::db::Connection> conDatabase;
};

}  // namespace LytecSql

class NL_CLytecSqlHandler {
public:
    NL_CLytecSqlHandler() : handler_(std::make_unique<LytecSql::CLytecSqlHandler>()) {}
    virtual ~NL_CLytecSqlHandler() = default;

    bool setDBConnectValues(const CString& dataSource, const CString& catalog, const CString& userID,
                            const CString& password);
    bool openLytecConn(CString& msg);
    bool closeLytecConn(CString& msg);
    bool findProcedureInBill(const CString& bill, const CString& procedure, CString& msg);
    bool getLinePaySQL(const CString& bill, const CString& uniqueID, CString& amount, CString& msg, const CString& type,
                       const CString& primaryOnly);
    bool getBillPaidSQL(const CString& bill, CString& amount, CString& msg, const CString& type,
                        const CString& primaryOnly, const CString& includeClaimLevel);
    bool getLineAllowChgMinusAdjSQL(const CString& bill, const CString& uniqueID, CString& amount, CString& msg);
    bool getBillAllowChgMinusAdjSQL(const CString& bill, CString& amount, CString& msg);

    LytecSql::CLytecSqlHandler& handler() { return *handler_; }

private:
    std::unique_ptr<LytecSql::CLytecSqlHandler> handler_;
};

extern NL_CLytecSqlHandler sqlMgr;

// Opens sqlMgr for a processing run when parameter DLINKPAY or SCRUBBER is
// "Y": data source SQLDATASOURCE, the selected practice's catalog, the login
// of the setting vq::settings::practiceDbLogin, password SQLPASS. True when
// no connection was asked for or it opened.
bool openSQL();
// Whether the parameters ask openSQL for a connection.
bool practiceDbWanted();
// Closes sqlMgr's connection at the end of a run.
void closeSQL();
// The selected practice's catalog (for the engine's failure text).
CString practiceDbCatalog();
