/*
 * Reads paid amounts, deductibles, adjustments, adjudication dates and allowed charges of bills
 * and their lines from a practice's billing database. The facade at the end passes each call to a
 * CLytecSqlHandler, whose query methods open the connection on demand, bind a statement in a Query
 * and let run fold the rows into one text value. Failures come back as false with a message, not
 * as exceptions from the database. When no payment is found, the bill or line is looked up again
 * to tell "nothing paid" from "does not exist". Connection values must be set before the first
 * query; openSQL does this for a processing run.
 */
#include "config/lytecsql.h"

#include <sys/stat.h>

#include "config/cfgparam.h"
#include "config/practice.h"
#include "config/vqsql.h"
#include "platform/money.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "tables/globals.h"

// The facade passes these two buffers to the handler as its output arguments, and they keep the
// last result after the call. Facade calls share them, so two calls must not overlap.
CString nl_holdDollarOut = "0.00";
CString nl_holdMsgOut;
// The one facade object that openSQL and closeSQL work on, so a processing run has a single
// practice connection.
NL_CLytecSqlHandler sqlMgr;

namespace LytecSql {

namespace {

using vq::Money;
using vq::db::Param;

// A bill number or unique id as the number the database compares: digits
// only, blanks around them allowed.
bool toNumber(const CString& text, std::int64_t& n) {
    // Blanks are cut first, so " 4711 " gives 4711, while "", "-5" and "47a" are refused. At most
    // 18 digits are taken, which keeps the sum below within 64 bits.
    std::string s = text.str();
    std::size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return false;
    std::size_t b = s.find_last_not_of(' ');
    s = s.substr(a, b - a + 1);
    if (s.empty() || s.size() > 18 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    n = 0;
    for (char c : s) n = n * 10 + (c - '0');
    return true;
}

// A cell that holds an amount as the server's money conversion reads it:
// sign, "$", digits with thousands ",", point, digits ("$1,234.50" is
// 1234.50, as custom fields hold them). An amount beyond the range of the
// money type is not a number either.
bool parseAmount(const std::string& cell, Money& m) { return Money::read(cell, m) && m.valid(); }

// The exact decimal text of an amount, four decimals.
CString moneyText(Money m) {
    // Units are ten-thousandths. 50 units give the fraction "50", padded to "0050", and the text
    // "0.0050"; -12345 units give "-1.2345". The sign is taken off first, since the remainder of a
    // negative number would be negative too.
    std::int64_t u = m.units();
    bool neg = u < 0;
    if (neg) u = -u;
    std::string frac = std::to_string(u % 10000);
    frac.insert(0, 4 - frac.size(), '0');
    return CString((neg ? "-" : "") + std::to_string(u / 10000) + "." + frac);
}

// A date cell as yyyymmdd: "2026-12-03", "2026-12-03 00:00:00.000" and
// "20261203" all give "20261203".
CString ymd(const CString& cell) {
    // Reading stops at the blank or "T" before the time, or the digits of the time would be
    // counted as well. A cell that does not yield exactly eight digits is returned unchanged.
    std::string digits;
    for (char c : cell.str()) {
        if (c == ' ' || c == 'T') break;
        if (c >= '0' && c <= '9') digits += c;
    }
    return digits.size() == 8 ? CString(digits) : cell;
}

// Statement texts name tables and columns in braces; the connection's
// dialect quotes them (several hold blanks).
const char* const kBillRows = "SELECT {billing} FROM {billing detail} WHERE {billing} = ?";
const char* const kBillIdRows = "SELECT {billing} FROM {billing detail} WHERE {billing} = ? AND {unique id} = ?";
// Matches just lines marked for printing, so a procedure that stands on an unprinted line counts
// as not found.
const char* const kProcRows =
    "SELECT {billing} FROM {billing detail} WHERE {billing} = ? AND {CPT code} = ? AND {print detail} = 1";
// Rows of the line's item (parameters: bill, unique id, bill).
#define VQ_LINE_ITEM \
    " bd.{billing} = ? AND bd.{item} IN (SELECT li.{item} FROM {billing detail} li WHERE li.{unique id} = ? AND li.{billing} = ?)"
// Keeps a row when the charge of its item, the row with sub item 0, is printed. The row itself
// need not be: a payment follows the print mark of its charge. It refers to the alias bd, which
// the statement around it must define.
#define VQ_PRINTED_CHARGE                                                                                           \
    " AND EXISTS (SELECT 1 FROM {billing detail} ch WHERE ch.{billing} = bd.{billing} AND ch.{item} = bd.{item}" \
    " AND ch.{sub item} = 0 AND ch.{print detail} = 1)"
// Starts at FROM so that it can serve both a count and a list of the amounts. It holds one
// placeholder, the bill.
#define VQ_CUSTOM_PAID                                                                                  \
    " FROM {billing detail} bd JOIN {bill detail custom field} cf ON cf.{id} = bd.{unique id}"          \
    " JOIN {custom field definition} d ON d.{field id} = cf.{field id}"                                 \
    " WHERE bd.{billing} = ? AND bd.{print detail} = 1 AND d.{table type} = 5 AND d.{sort order} = 2"
#define VQ_WITH_TYPE " FROM {billing detail} bd JOIN {transaction code} tc ON bd.{transaction code} = tc.{code} WHERE"

// The order by unique id decides which deductible note is "first" when a line has several;
// getLinePaySQL stops at the first one that fits.
const char* const kDeductNotes =
    "SELECT bd.{detail note}" VQ_WITH_TYPE VQ_LINE_ITEM " AND tc.{type} IN (2, 10, 6, 11) ORDER BY bd.{unique id}";
// Picks rows by the transaction code itself, not by its type, so it needs no join to the code
// table.
const char* const kLineAdjustments =
    "SELECT bd.{extended} FROM {billing detail} bd WHERE" VQ_LINE_ITEM " AND bd.{transaction code} = 'ADJ'";
const char* const kLinePaymentsPrimary = "SELECT bd.{extended}" VQ_WITH_TYPE VQ_LINE_ITEM " AND tc.{type} IN (2, 10)";
const char* const kLinePaymentsSecondary = "SELECT bd.{extended}" VQ_WITH_TYPE VQ_LINE_ITEM " AND tc.{type} IN (6, 11)";
// Takes types 9 and 12 on top of the primary (2, 10) and secondary (6, 11) ones, so this sum can
// be larger than those two together.
const char* const kLinePaymentsAll =
    "SELECT bd.{extended}" VQ_WITH_TYPE VQ_LINE_ITEM " AND tc.{type} IN (2, 10, 6, 11, 9, 12)";
// The newest date comes first because run keeps just the first row. PostgreSQL sorts NULL first in
// descending order, so without the NOT NULL test a row with no date could hide the newest one.
#define VQ_ADJUD(types)                                                                                          \
    "SELECT bd.{service date 1}" VQ_WITH_TYPE " bd.{billing} = ? AND bd.{service date 1} IS NOT NULL"           \
    " AND tc.{type} NOT IN " types VQ_PRINTED_CHARGE " ORDER BY bd.{service date 1} DESC"
// The list names the types to leave out. Of 0 to 20, types 6 and 11 remain, the same as in the
// secondary payment sums; a type above 20 would pass as well.
const char* const kAdjudSecondary = VQ_ADJUD("(0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 12, 13, 14, 15, 16, 17, 18, 19, 20)");
// Of types 0 to 20, this leaves 2, 7 and 10.
const char* const kAdjudPrimary = VQ_ADJUD("(0, 1, 3, 4, 5, 6, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20)");
const char* const kAdjudAny = VQ_ADJUD("(0, 3, 6, 9, 11, 12, 15, 16, 17, 18, 19, 20)");
// Three printed charges and two custom paid entries give 1; 0 means the two counts are equal. A
// bill with no rows also gives 0, not an empty result. The bill is bound twice, once for each
// count.
const char* const kLinesWithoutCustomPaid =
    "SELECT (SELECT COUNT(*) FROM {billing detail} WHERE {billing} = ? AND {sub item} = 0 AND {print detail} = 1)"
    " - (SELECT COUNT(*)" VQ_CUSTOM_PAID ") AS notCustPaid";
const char* const kCustomPaid = "SELECT cf.{custom field}" VQ_CUSTOM_PAID;
#define VQ_BILL_PAID(types) "SELECT bd.{extended}" VQ_WITH_TYPE " bd.{billing} = ? AND tc.{type} IN " types VQ_PRINTED_CHARGE
const char* const kBillPaidPrimary = VQ_BILL_PAID("(2, 10)");
const char* const kBillPaidSecondary = VQ_BILL_PAID("(6, 11)");
const char* const kBillPaidAll = VQ_BILL_PAID("(2, 10, 6, 11, 9, 12)");
// The extra condition can simply be appended because VQ_BILL_PAID ends inside its WHERE clause. An
// ORDER BY added to that macro would break these three statements.
const char* const kBillPaidPrimaryLines = VQ_BILL_PAID("(2, 10)") " AND bd.{sub item} <> 0";
const char* const kBillPaidSecondaryLines = VQ_BILL_PAID("(6, 11)") " AND bd.{sub item} <> 0";
const char* const kBillPaidAllLines = VQ_BILL_PAID("(2, 10, 6, 11, 9, 12)") " AND bd.{sub item} <> 0";
// Here the unique id comes before the bill, the reverse of kBillIdRows, and the values must be
// bound in that order.
const char* const kLineAmount = "SELECT {extended} FROM {billing detail} WHERE {unique id} = ? AND {billing} = ?";
const char* const kLineAdjustType8 = "SELECT bd.{extended}" VQ_WITH_TYPE VQ_LINE_ITEM " AND tc.{type} = 8";
const char* const kBillCharges = "SELECT bd.{extended}" VQ_WITH_TYPE " bd.{billing} = ? AND tc.{type} = 0" VQ_PRINTED_CHARGE;
const char* const kBillAdjustType8 = "SELECT bd.{extended}" VQ_WITH_TYPE " bd.{billing} = ? AND tc.{type} = 8" VQ_PRINTED_CHARGE;
// There is no ORDER BY, so which address counts as the first is up to the database.
const char* const kFirstAddress = "SELECT {Code} FROM {dbo}.{Address}";

constexpr const char* kNoAmount = "0.00";
// The deductible query's answer for a note that names no amount.
constexpr const char* kNoDeductible = "999999.99";

}  // namespace

// One query: its text, its bound values, and how its rows fold into one
// value (the first row's first cell, or the exact sum of the first cells).
struct CLytecSqlHandler::Query {
    // Holds the brace form of the statement; sql turns it into the connection's dialect just
    // before use.
    const char* text = "";
    bool sum = false;
    std::vector<Param> params;
    std::vector<std::string> shown;  // the values as given, for messages
    bool valid = true;                // false when a number value is not a number

    Query(const char* t, bool s) : text(t), sum(s) {}
    // Values are bound by position, so the chained calls must follow the order of the question
    // marks. A text that is no number still adds a 0, which keeps the positions right, and clears
    // valid so that the statement is not run.
    Query& number(const CString& v) {
        std::int64_t n = 0;
        if (!toNumber(v, n)) valid = false;
        params.emplace_back(n);
        shown.push_back(v.str());
        return *this;
    }
    Query& str(const CString& v) {
        params.emplace_back(v.str());
        shown.push_back(v.str());
        return *this;
    }
};

// Replaces each {name} by the name quoted for the dialect and copies the rest as it is. Literal
// braces therefore cannot appear in a statement text.
std::string CLytecSqlHandler::sql(const char* text) const {
    vq::db::Dialect plain;
    plain.kind = vq::db::Dialect::Kind::Sqlite;
    // With no connection, the text is built in the SQLite dialect, so a statement can still be
    // written out.
    const vq::db::Dialect& d = conDatabase ? conDatabase->dialect() : plain;
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p != '{') {
            out += *p;
            continue;
        }
        const char* e = p + 1;
        while (*e && *e != '}') ++e;
        std::string name(p + 1, static_cast<std::size_t>(e - p - 1));
        // SQL Server's default schema "dbo" is the default one elsewhere:
        // dbo.Address is Address on SQLite and PostgreSQL.
        bool defaultSchema = d.kind == vq::db::Dialect::Kind::Sqlite || d.kind == vq::db::Dialect::Kind::PostgreSql;
        if (name == "dbo" && defaultSchema && e[0] == '}' && e[1] == '.') {
            // Puts p on the dot, which the loop's own step then passes, so "{dbo}.{Address}" goes
            // on at "{Address}".
            p = e + 1;
            continue;
        }
        out += d.quote(name);
        // If the closing brace is missing, e stands on the terminating zero. Stepping back one
        // lets the loop's increment land on that zero and stop, not run past it.
        p = *e ? e : e - 1;
    }
    return out;
}

namespace {
// Appends the values for a message, such as "(parameters: 4711, 12, 4711)". They are listed as the
// caller gave them, so a bad number shows its original text.
std::string describe(const std::string& sqlText, const std::vector<std::string>& shown) {
    std::string s = sqlText;
    if (!shown.empty()) {
        s += " (parameters: ";
        for (std::size_t i = 0; i < shown.size(); ++i) s += (i ? ", " : "") + shown[i];
        s += ")";
    }
    return s;
}
}  // namespace

// Closes first, because openLytecConn returns at once while a connection is open and would go on
// using the old database. Nothing is checked or opened here; bad values show up at the next open.
bool CLytecSqlHandler::setDBConnectValues(const CString& ds, const CString& cat, const CString& user,
                                          const CString& pw) {
    closeLytecConn();
    dataSource = ds;
    initialCat = cat;
    userID = user;
    password = pw;
    return true;
}

namespace {
// A server name as a connection can use it: not empty, no blanks at its
// ends, no control characters or connection-string punctuation, and a
// ",port" part (if any) a port number.
bool isUsableDataSource(const CString& ds) {
    // "HOST", "HOST\INST" and "HOST,1433" pass; "HOST,", ",1433" and "HOST,70000" do not. A second
    // comma fails too, as the port may hold digits only.
    std::string_view s = ds.view();
    if (s.empty() || s.front() == ' ' || s.back() == ' ') return false;
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == ';' || c == '{' || c == '}' || c == '=')
            return false;
    std::size_t comma = s.find(',');
    if (comma == std::string_view::npos) return true;
    std::string_view port = s.substr(comma + 1);
    // Five digits at most keep n at or below 99999, so the range test at the end sees the true
    // number.
    if (comma == 0 || port.empty() || port.size() > 5) return false;
    int n = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    return n >= 1 && n <= 65535;
}
}  // namespace

// Returns true at once when already open and leaves msg alone. On failure openConn stays false, so
// a later query tries to open again.
bool CLytecSqlHandler::openLytecConn(CString& msg) {
    if (openConn) return true;
    // Turns a doubled backslash between server and instance into a single one. The result is
    // stored back, and the tests and the connection below use that form.
    CString ds = dataSource;
    ds.Replace("\\\\", "\\");
    dataSource = ds;
    // A connection still held, or a data source that names no server, is
    // refused before anything is tried.
    if (conDatabase || !isUsableDataSource(dataSource)) {
        msg = "Connection already open or bad data server";
        return false;
    }
    try {
        if (isEmbeddedDataSource(dataSource)) {
            // The catalog is used as a file name inside the data folder here, so it must pass the
            // file name test and the folder must be known.
            if (!vq::isSafeFileName(initialCat.str()) || sDataDir.IsEmpty()) {
                msg = "Connection could not be made";
                return false;
            }
            std::string path = vq::resolvePath(initialCat.str(), sDataDir.str());
            struct stat st;
            // A missing file is refused before SQLite is asked to open it, which gives it a
            // message different from that of a file that cannot be opened.
            if (::stat(path.c_str(), &st) != 0) {
                msg = "Connection could not be made";
                return false;
            }
            vq::db::SqliteOptions o;
            // The statements here only read, so the practice's file is opened without write
            // access.
            o.readOnly = true;
            conDatabase = vq::db::openSqlite(path, o);
        } else {
            vq::db::OdbcTarget t;
            t.driver = vq::settings::odbcDriver();
            t.server = dataSource.str();
            t.database = initialCat.str();
            t.user = userID.str();
            t.password = password.str();
            conDatabase = vq::db::openOdbc(t);
        }
    } catch (const vq::db::DbError&) {
        // Leaves no connection held; one left behind with openConn false would make the next
        // attempt end in "already open".
        conDatabase.reset();
        msg = "Connection level problem";
        return false;
    }
    openConn = true;
    return true;
}

bool CLytecSqlHandler::closeLytecConn() {
    // Drops the connection and the flag together, as openLytecConn refuses to work when the two
    // disagree. It may be called with nothing open.
    conDatabase.reset();
    openConn = false;
    return true;
}

// Drops the reason for a failed open; the callers report their own "Could not open database" or,
// for the line count, "-1".
bool CLytecSqlHandler::ensureOpen() {
    if (openConn) return true;
    CString ignored;
    return openLytecConn(ignored);
}

// Needs an open connection, so callers go through ensureOpen first. Value means that value is set,
// Error that error is set; NoValue covers no row, a NULL first cell and an input that is not a
// number.
CLytecSqlHandler::Got CLytecSqlHandler::run(const Query& q, CString& value, CString& error) {
    if (!q.valid) return Got::NoValue;  // no row can hold a number that is not a number
    std::string text = sql(q.text);
    try {
        // A sum needs all the rows; a single value needs one, so the dialect limits the statement
        // to that.
        if (!q.sum) text = conDatabase->dialect().firstRowOnly(text);
        auto st = conDatabase->prepare(text);
        st->bindAll(q.params);
        if (!q.sum) {
            if (!st->step() || st->isNull(0)) return Got::NoValue;
            value = CString(st->text(0));
            return Got::Value;
        }
        // Summed here, exactly: the embedded database would sum in binary
        // floating point.
        Money total;
        // Tells "no amounts" from a sum of zero. Rows with just NULL cells end as NoValue, while a
        // single blank cell ends as "0.0000".
        bool any = false;
        while (st->step()) {
            if (st->isNull(0)) continue;
            Money m;
            // A cell that holds nothing but blanks (a custom paid field left
            // empty) reads as 0.00, as the server's money conversion reads it.
            const std::string cell = st->text(0);
            if (cell.find_first_not_of(" \t") == std::string::npos) {
                any = true;
                continue;
            }
            // One unreadable cell fails the whole sum, as skipping it would return a total that is
            // too small or too large with no sign of it.
            if (!parseAmount(cell, m)) {
                error = CString("the amount \"" + st->text(0) + "\" is not a number");
                return Got::Error;
            }
            total += m;
            any = true;
        }
        if (!any) return Got::NoValue;
        if (!total.valid()) {
            error = "the sum of the amounts is beyond the range of an amount";
            return Got::Error;
        }
        value = moneyText(total);
        return Got::Value;
    } catch (const vq::db::DbError& e) {
        // The driver's text may repeat the connection string, so the password is removed before
        // the text can reach a message.
        error = CString(vq::db::scrubSecret(e.what(), password.view()));
        return Got::Error;
    }
}

// Here a first cell that is an empty text counts as not found, although run reports it as a value.
CLytecSqlHandler::Got CLytecSqlHandler::exists(const Query& q, CString& error) {
    CString v;
    Got g = run(q, v, error);
    return g == Got::Value && v.IsEmpty() ? Got::NoValue : g;
}

// Type "S" returns the text untouched, which dates need: as currency, "2026-12-03" would become
// "2026-12-03.00". Other types are cut to two decimals, "-45.5000" to "-45.50". Without a value
// the amount is "0.00", and the result tells why.
CLytecSqlHandler::Got CLytecSqlHandler::getDollarAmountUsingSQL(const Query& q, CString& amount,
                                                                const char* valueType, CString& error) {
    CString v;
    Got g = run(q, v, error);
    if (g != Got::Value) {
        amount = kNoAmount;
        return g;
    }
    amount = CString(valueType) == "S" ? v : stringToCurrency(v);
    return g;
}

namespace {
CString readFailure(const std::string& command, const CString& error) {
    return "Could not read database using SQL command: " + CString(command) + " Error: " + error;
}
}  // namespace

// Also serves the payment queries as their last step, to decide whether an empty result belongs to
// an existing bill. msg is left alone on success.
bool CLytecSqlHandler::goodBill(const CString& bill, CString& msg) {
    if (!ensureOpen()) {
        msg = "Could not open database";
        return false;
    }
    Query q(kBillRows, false);
    q.number(bill);
    CString err;
    Got g = exists(q, err);
    if (g == Got::Value) return true;
    std::string cmd = describe(sql(q.text), q.shown);
    if (g == Got::NoValue) msg = "Could not find Bill  using SQL command: " + CString(cmd);
    else msg = "Could not find Bill using SQL command: " + CString(cmd) + " Error: " + err;
    return false;
}

bool CLytecSqlHandler::goodBillPlusID(const CString& bill, const CString& uniqueID, CString& msg) {
    if (!ensureOpen()) {
        msg = "Could not open database";
        return false;
    }
    Query q(kBillIdRows, false);
    // Both values must match in the same row, so a line that belongs to another bill is not found.
    q.number(bill).number(uniqueID);
    CString err;
    Got g = exists(q, err);
    if (g == Got::Value) return true;
    msg = "Could not find Bill and Unique ID using SQL command: " + CString(describe(sql(q.text), q.shown));
    if (g == Got::Error) msg += " Error: " + err;
    return false;
}

bool CLytecSqlHandler::findProcedureInBill(const CString& bill, const CString& procedure, CString& msg) {
    // Opens the connection as well, which is why there is no ensureOpen here. An unknown bill ends
    // with goodBill's own message.
    if (!goodBill(bill, msg)) return false;
    Query q(kProcRows, false);
    q.number(bill).str(procedure);
    CString err;
    Got g = exists(q, err);
    if (g == Got::Value) return true;
    std::string cmd = describe(sql(q.text), q.shown);
    // The leading "OK" sets this case apart: the bill exists and the query worked, but the
    // procedure is not on it. The result is false all the same.
    if (g == Got::NoValue) msg = "OK Could not find Bill and Proc using SQL command: " + CString(cmd);
    else msg = readFailure(cmd, err);
    return false;
}

namespace {
// A paid amount as the practice system stores it (payments negative) turned
// into the amount the claim carries.
bool takePaidAmount(const CString& value, CString& amount, CString& msg) {
    // The amount is set before the test, so on failure the caller gets the unreadable text, also
    // named in msg. "-45.50" becomes "45.50".
    amount = value;
    if (!CLytecSqlHandler::reverseCurrencySign(amount)) {
        msg = "The amount " + amount + " is not a number";
        return false;
    }
    return true;
}
}  // namespace

// Type "D" reads the deductible from a note, "GETADJ" sums the adjustments, and other types sum
// the payments. If the connection cannot be opened, amount keeps the value it came with.
bool CLytecSqlHandler::getLinePaySQL(const CString& bill, const CString& uniqueID, CString& amount, CString& msg,
                                     const CString& type, const CString& primaryOnly) {
    if (!ensureOpen()) {
        msg = "Could not open database";
        return false;
    }
    CString value, err;
    Got g;
    std::string cmd;
    if (type == "D") {
        // The first payment row of the line whose note starts "PR01" holds
        // the deductible between the note's fixed prefix and "Deduct".
        Query q(kDeductNotes, false);
        // Bill, unique id, bill: the order of the placeholders in VQ_LINE_ITEM, and the same for
        // the sums further down.
        q.number(bill).number(uniqueID).number(bill);
        cmd = describe(sql(q.text), q.shown);
        g = Got::NoValue;
        // This query walks the rows itself, not through run, so it must repeat run's test for
        // input that is not a number and its handling of database errors.
        if (q.valid) {
            try {
                auto st = conDatabase->prepare(sql(q.text));
                st->bindAll(q.params);
                while (st->step()) {
                    std::string note = st->text(0);
                    // Compared as the server's default collation compares: case aside.
                    if (note.size() < 4 || !vq::iequals(std::string_view(note).substr(0, 4), "PR01")) continue;
                    // The amount starts at index 8 and ends two characters before "Deduct",
                    // leaving out the one in between. In "PR01 - $25.00 Deduct" the word is at 14,
                    // so 5 characters from index 8 are taken: "25.00".
                    std::size_t p = note.size() > 7 ? vq::upper(note).find("DEDUCT", 7) : std::string::npos;
                    if (p == std::string::npos) value = kNoDeductible;
                    else if (p + 1 <= 10) value = kNoAmount;  // no room for an amount before "Deduct"
                    else value = CString(note.substr(8, p + 1 - 10));
                    g = Got::Value;
                    // Only the first PR01 note counts, even when it holds no amount and a later
                    // one does.
                    break;
                }
            } catch (const vq::db::DbError& e) {
                err = CString(vq::db::scrubSecret(e.what(), password.view()));
                g = Got::Error;
            }
        }
        if (g == Got::Value) {
            amount = stringToCurrency(value);
            // A PR01 note without "Deduct" returns false with amount 999999.99 and msg unchanged,
            // so the amount is what tells this case from a database error.
            return amount != kNoDeductible;
        }
    } else {
        // "GETADJ" is tested first, so primaryOnly has no effect on adjustments. For payments, a
        // value other than "Y" or "S" takes all payment types.
        const char* text = type == "GETADJ"       ? kLineAdjustments
                           : primaryOnly == "Y" ? kLinePaymentsPrimary
                           : primaryOnly == "S" ? kLinePaymentsSecondary
                                                : kLinePaymentsAll;
        Query q(text, true);
        q.number(bill).number(uniqueID).number(bill);
        cmd = describe(sql(q.text), q.shown);
        g = getDollarAmountUsingSQL(q, value, "D", err);
        if (g == Got::Value) return takePaidAmount(value, amount, msg);
    }
    amount = kNoAmount;
    if (g == Got::Error) {
        msg = readFailure(cmd, err);
        return false;
    }
    // Reached when nothing was found. A line that exists has "0.00" and success; one that is not
    // on the bill gives false with a message.
    return goodBillPlusID(bill, uniqueID, msg);
}

// Returns "-1" when the database cannot be opened, the query fails or the bill is not a number, so
// callers must test for it before using the count.
CString CLytecSqlHandler::getNumberOfLinesWithoutCustom2UsingSQL(const CString& bill) {
    if (!ensureOpen()) return "-1";
    Query q(kLinesWithoutCustomPaid, false);
    q.number(bill).number(bill);
    CString v, err;
    return run(q, v, err) == Got::Value ? v : CString("-1");
}

bool CLytecSqlHandler::getBillPaidSQL(const CString& bill, CString& amount, CString& msg, const CString& type,
                                      const CString& primaryOnly, const CString& includeClaimLevel) {
    if (!ensureOpen()) {
        msg = "Could not open database";
        return false;
    }
    CString value, err;
    Got g;
    std::string cmd;
    if (type == "GETADJUDDATE") {
        Query q(primaryOnly == "S" ? kAdjudSecondary : primaryOnly == "Y" ? kAdjudPrimary : kAdjudAny, false);
        q.number(bill);
        cmd = describe(sql(q.text), q.shown);
        // Type "S" keeps the date text whole for ymd, which then gives the form yyyymmdd.
        g = getDollarAmountUsingSQL(q, value, "S", err);
        if (g == Got::Value) {
            amount = ymd(value);
            return true;
        }
    } else {
        // The count decides where the paid amount comes from: at "0" the custom fields are summed,
        // otherwise the payment rows.
        Query count(kLinesWithoutCustomPaid, false);
        count.number(bill).number(bill);
        CString n;
        g = run(count, n, err);
        cmd = describe(sql(count.text), count.shown);
        if (g != Got::Error) {
            bool lines = includeClaimLevel == "N";
            // "N" leaves out payments held on rows with sub item 0. Like primaryOnly, it has no
            // effect when the custom fields are used.
            const char* text = n == "0"             ? kCustomPaid
                               : primaryOnly == "Y" ? (lines ? kBillPaidPrimaryLines : kBillPaidPrimary)
                               : primaryOnly == "S" ? (lines ? kBillPaidSecondaryLines : kBillPaidSecondary)
                                                    : (lines ? kBillPaidAllLines : kBillPaidAll);
            Query q(text, true);
            q.number(bill);
            // Replaces the count statement in cmd, so a failure message names the statement that
            // failed.
            cmd = describe(sql(q.text), q.shown);
            g = getDollarAmountUsingSQL(q, value, "D", err);
            if (g == Got::Value) return takePaidAmount(value, amount, msg);
        }
    }
    // Reached without a value. On an existing bill the call succeeds with "0.00", and that goes
    // for a missing date too, so date callers must expect this text.
    amount = kNoAmount;
    if (g == Got::Error) {
        msg = readFailure(cmd, err);
        return false;
    }
    return goodBill(bill, msg);
}

bool CLytecSqlHandler::getLineAllowChgMinusAdjSQL(const CString& bill, const CString& uniqueID, CString& amount,
                                                  CString& msg) {
    if (!ensureOpen()) {
        msg = "Could not open database";
        return false;
    }
    Query qa(kLineAmount, false);
    // Unique id first, as kLineAmount asks for it.
    qa.number(uniqueID).number(bill);
    CString a, err;
    Got g = run(qa, a, err);
    Money ma;
    // run checks amounts only when it sums; this is a single cell, so it has to be tested here. A
    // failure leaves the caller's amount unchanged.
    if (g == Got::Value && !parseAmount(a.str(), ma)) {
        err = "the amount \"" + a + "\" is not a number";
        g = Got::Error;
    }
    if (g != Got::Value) {
        std::string cmd = describe(sql(qa.text), qa.shown);
        msg = g == Got::Error ? readFailure(cmd, err)
                              : "Could not find Bill and Unique ID using SQL command: " + CString(cmd);
        return false;
    }
    Query qb(kLineAdjustType8, true);
    qb.number(bill).number(uniqueID).number(bill);
    CString b;
    g = run(qb, b, err);
    if (g == Got::Error) {
        msg = readFailure(describe(sql(qb.text), qb.shown), err);
        return false;
    }
    // Stays zero when the line has no type 8 rows, so the result is then the line's own amount.
    Money mb;
    if (g == Got::Value) parseAmount(b.str(), mb);
    // The adjustment is added with its stored sign: 100.00 and -20.00 give "80.0000", cut to
    // "80.00".
    amount = stringToCurrency(moneyText(ma + mb));
    return true;
}

bool CLytecSqlHandler::getBillAllowChgMinusAdjSQL(const CString& bill, CString& amount, CString& msg) {
    if (!ensureOpen()) {
        msg = "Could not open database";
        return false;
    }
    Query qa(kBillCharges, true);
    qa.number(bill);
    CString a, err;
    Got g = run(qa, a, err);
    // Without a printed charge there is nothing to adjust, so the call fails here, unlike the
    // payment queries, which answer "0.00".
    if (g != Got::Value) {
        std::string cmd = describe(sql(qa.text), qa.shown);
        msg = g == Got::Error ? readFailure(cmd, err) : "Could not find Bill  using SQL command: " + CString(cmd);
        return false;
    }
    Query qb(kBillAdjustType8, true);
    qb.number(bill);
    CString b;
    g = run(qb, b, err);
    if (g == Got::Error) {
        msg = readFailure(describe(sql(qb.text), qb.shown), err);
        return false;
    }
    Money ma, mb;
    // Both texts were written by moneyText in run, so the results of these two reads are not
    // tested.
    parseAmount(a.str(), ma);
    if (g == Got::Value) parseAmount(b.str(), mb);
    amount = stringToCurrency(moneyText(ma + mb));
    return true;
}

bool CLytecSqlHandler::getFirstAddress(CString& code, CString& msg) {
    if (!ensureOpen()) {
        msg = "Could not open database";
        return false;
    }
    Query q(kFirstAddress, false);
    CString v, err;
    Got g = run(q, v, err);
    // An address row with an empty code still succeeds and returns the empty text; no row or a
    // NULL code fails.
    if (g == Got::Value) {
        code = v;
        return true;
    }
    msg = "Could not execute SQL command: " + CString(sql(q.text));
    if (g == Got::Error) msg += " Error: " + err;
    return false;
}

// Works on the text and cuts, it does not round: "12.349" gives "12.34", "12.5" gives "12.50",
// "12" gives "12.00" and an empty text ".00". A sign is kept, so "-0.0050" becomes "-0.00".
CString CLytecSqlHandler::stringToCurrency(CString amount) {
    const std::string& s = amount.str();
    std::size_t p = s.find('.');
    std::string head = p == std::string::npos ? s + "." : s.substr(0, p + 1);
    std::string dec = p == std::string::npos ? std::string() : s.substr(p + 1);
    dec = (dec + "00").substr(0, 2);
    return CString(head + dec);
}

// Removes a minus sign and adds none, so a positive amount stays as it is. "$" and thousands
// commas remain in the text. A text that is not a number returns false and is left unchanged.
bool CLytecSqlHandler::reverseCurrencySign(CString& amount) {
    Money m;
    if (!parseAmount(amount.str(), m)) return false;
    // A cut amount such as "-0.00" is dropped of its sign too: the result is
    // never a negative text.
    if (m.units() < 0 || (m.isZero() && amount.Find('-') >= 0)) amount.Replace("-", "");
    return true;
}

}  // namespace LytecSql

// ---- facade --------------------------------------------------------------

bool NL_CLytecSqlHandler::setDBConnectValues(const CString& dataSource, const CString& catalog, const CString& userID,
                                             const CString& password) {
    return handler_->setDBConnectValues(dataSource, catalog, userID, password);
}

bool NL_CLytecSqlHandler::openLytecConn(CString& msg) {
    // The caller's text goes in first, so a call that sets no message hands back the one it was
    // given. The facade methods below with a message output work the same way.
    nl_holdMsgOut = msg;
    bool ok = handler_->openLytecConn(nl_holdMsgOut);
    msg = nl_holdMsgOut;
    return ok;
}

bool NL_CLytecSqlHandler::closeLytecConn(CString& /*msg*/) { return handler_->closeLytecConn(); }

bool NL_CLytecSqlHandler::findProcedureInBill(const CString& bill, const CString& procedure, CString& msg) {
    nl_holdMsgOut = msg;
    bool ok = handler_->findProcedureInBill(bill, procedure, nl_holdMsgOut);
    msg = nl_holdMsgOut;
    return ok;
}

bool NL_CLytecSqlHandler::getLinePaySQL(const CString& bill, const CString& uniqueID, CString& amount, CString& msg,
                                        const CString& type, const CString& primaryOnly) {
    // The amount is copied in for the same reason: if the connection cannot be opened, the handler
    // does not set it and the caller keeps the old value.
    nl_holdDollarOut = amount;
    nl_holdMsgOut = msg;
    bool ok = handler_->getLinePaySQL(bill, uniqueID, nl_holdDollarOut, nl_holdMsgOut, type, primaryOnly);
    amount = nl_holdDollarOut;
    msg = nl_holdMsgOut;
    return ok;
}

bool NL_CLytecSqlHandler::getBillPaidSQL(const CString& bill, CString& amount, CString& msg, const CString& type,
                                         const CString& primaryOnly, const CString& includeClaimLevel) {
    nl_holdDollarOut = amount;
    nl_holdMsgOut = msg;
    bool ok = handler_->getBillPaidSQL(bill, nl_holdDollarOut, nl_holdMsgOut, type, primaryOnly, includeClaimLevel);
    amount = nl_holdDollarOut;
    msg = nl_holdMsgOut;
    return ok;
}

bool NL_CLytecSqlHandler::getLineAllowChgMinusAdjSQL(const CString& bill, const CString& uniqueID, CString& amount,
                                                     CString& msg) {
    nl_holdDollarOut = amount;
    nl_holdMsgOut = msg;
    bool ok = handler_->getLineAllowChgMinusAdjSQL(bill, uniqueID, nl_holdDollarOut, nl_holdMsgOut);
    amount = nl_holdDollarOut;
    msg = nl_holdMsgOut;
    return ok;
}

bool NL_CLytecSqlHandler::getBillAllowChgMinusAdjSQL(const CString& bill, CString& amount, CString& msg) {
    nl_holdDollarOut = amount;
    nl_holdMsgOut = msg;
    bool ok = handler_->getBillAllowChgMinusAdjSQL(bill, nl_holdDollarOut, nl_holdMsgOut);
    amount = nl_holdDollarOut;
    msg = nl_holdMsgOut;
    return ok;
}

// ---- the connection of a processing run ------------------------------------

CString practiceDbCatalog() { return CCurPracticeTbl.getSQLCatalog(sSelectedPractice); }

// Either option alone is enough to need the practice database.
bool practiceDbWanted() { return CConfigParam.getVal("DLINKPAY") == "Y" || CConfigParam.getVal("SCRUBBER") == "Y"; }

// True can also mean that no connection was wanted, so it does not prove that one is open.
bool openSQL() {
    if (!practiceDbWanted()) return true;
    // Must come before the open: it drops a connection left from an earlier practice, which
    // openLytecConn would otherwise go on using.
    bool set = sqlMgr.setDBConnectValues(CConfigParam.getValNoCaseChange("SQLDATASOURCE"), practiceDbCatalog(),
                                         CString(vq::settings::practiceDbLogin()),
                                         CConfigParam.getValNoCaseChange("SQLPASS"));
    CString msg;
    bool open = sqlMgr.openLytecConn(msg);
    // The reason in msg is not passed on; the caller learns only that opening failed.
    return set && open;
}

// Can be called whatever openSQL did, as closing with no connection open does nothing harmful.
void closeSQL() {
    CString msg;
    sqlMgr.closeLytecConn(msg);
}
