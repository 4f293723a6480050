/*
 * Keeps the practices in a vector with a hash index of row positions beside it, both filled by one
 * load and emptied together. Lookups read only this memory, so they find nothing until
 * loadFromFile has run. The default practice and the last insurance bypass the copy and go
 * straight to the database, so a changed last insurance reaches the loaded rows only with the next
 * load.
 */
#include "config/practice.h"

#include "config/vqsql.h"
#include "tables/ctlfile.h"
#include "tables/strutil.h"

ConfigPractice::CPractice CCurPracticeTbl;

namespace ConfigPractice {

namespace {

// Text of nothing but whitespace gives an empty string. For " A1 " the first kept position is 1
// and the last is 2, so two characters are copied.
CString trimmed(const std::string& s) {
    const char* ws = " \t\r\n\v\f";
    std::size_t a = s.find_first_not_of(ws);
    if (a == std::string::npos) return CString();
    return CString(s.substr(a, s.find_last_not_of(ws) - a + 1));
}

}  // namespace

// Both containers must be cleared together: first_ holds positions in rows_, which would otherwise
// point at missing or different rows.
void CPractice::reset() {
    rows_.clear();
    first_.clear();
}

bool CPractice::loadFromFile() {
    // Emptied before connecting, so a failed load leaves no rows of an earlier one.
    reset();
    VqSQLHandler h = VqSQLHandler::getHandler();
    if (!connectOrNote(h)) return false;
    vq::db::Rows rows;
    try {
        // Ordered by key, the order SQL Server's clustered key gives, so the
        // first NPI match is the same on every database.
        rows = vq::db::query(h.getConnection(),
                             "SELECT Practice, Description, practiceFolder, defaultPractice, lastIns, npi, noCrossover, "
                             "sqlCatalog FROM Practice ORDER BY Practice");
    } catch (const vq::db::DbError&) {
        return false;
    }
    if (rows.size() > static_cast<std::size_t>(kMaxPracticeRows)) {
        outputSystemError("Practice table holds " + IntToCString(static_cast<int>(rows.size())) +
                          " practices; only the first " + IntToCString(kMaxPracticeRows) + " are used.");
        rows.resize(static_cast<std::size_t>(kMaxPracticeRows));
    }
    for (const auto& r : rows) {
        if (r.size() < 8) continue;
        // The order follows the fields of Row, not the SELECT: sqlCatalog is read last (index 7)
        // but stored ahead of npi and noCrossover.
        Row row{trimmed(r[0]), trimmed(r[1]), trimmed(r[2]), trimmed(r[3]),
                trimmed(r[4]), trimmed(r[7]), trimmed(r[5]), trimmed(r[6])};
        // Must come before push_back, while the size is still the new row's position. emplace
        // leaves an existing key alone, so of "ab" and "AB" the earlier row stays the one found.
        first_.emplace(vq::upper(row.practice.view()), rows_.size());
        rows_.push_back(std::move(row));
    }
    return !rows_.empty();
}

// The pointer leads into rows_ and is valid only until the next reset or load.
const CPractice::Row* CPractice::find(const CString& practice) const {
    auto it = first_.find(vq::upper(practice.view()));
    return it == first_.end() ? nullptr : &rows_[it->second];
}

CString CPractice::getSQLCatalog(const CString& practice) const {
    const Row* r = find(practice);
    return r ? r->catalog : CString();
}

CString CPractice::getFolder(const CString& practice) const {
    const Row* r = find(practice);
    return r ? r->folder : CString();
}

CString CPractice::getRemoveCrossoverFlagfromNPI(const CString& billNPI) const {
    // Row order decides between overlapping patterns: "12*" in an earlier row wins over a full NPI
    // starting with 12 in a later one.
    for (const Row& r : rows_)
        if (matchWithStars(billNPI, r.npi)) return r.noCrossover;
    return "N";
}

PracticeStruct CPractice::getDefaultPractice() {
    PracticeStruct p;
    VqSQLHandler h = VqSQLHandler::getHandler();
    if (!connectOrNote(h)) return p;
    try {
        auto& c = h.getConnection();
        auto rows = vq::db::query(
            c, c.dialect().firstRowOnly(
                   "SELECT practice, Description, practiceFolder, lastIns FROM Practice WHERE defaultPractice = 'Y'"));
        // bQuerySucceeded stays true here, which tells a missing default from a failed query.
        if (rows.empty() || rows[0].size() < 4) {
            p.bFound = false;
            p.sMsg = "No default practice set";
            return p;
        }
        p.sPractice = CString(rows[0][0]);
        p.sDescription = CString(rows[0][1]);
        p.sFolder = CString(rows[0][2]);
        p.sLastIns = CString(rows[0][3]);
    } catch (const vq::db::DbError&) {
        p.bQuerySucceeded = false;
        p.bFound = false;
        p.sMsg = "Get default practice SQL statement failed.";
    }
    return p;
}

bool CPractice::setLastIns(const CString& practice, const CString& lastIns) {
    VqSQLHandler h = VqSQLHandler::getHandler();
    if (!connectOrNote(h)) return false;
    try {
        return vq::db::execute(h.getConnection(), "UPDATE Practice SET lastIns = ? WHERE practice = ?",
                               {lastIns.str(), practice.str()}) == 1;
    } catch (const vq::db::DbError&) {
        return false;
    }
}

}  // namespace ConfigPractice
