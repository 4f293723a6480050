// Loading the parameter set from the configuration database and saving it
// back, one level at a time.
#include "config/cfgparam.h"
#include "config/configdb.h"
#include "config/vqsql.h"

namespace ConfigParam {

namespace {

std::string trimmed(const std::string& s) { return vq::trimmed(s); }

// Runs the query of a loader. False when the connection or the query fails
// (the connection failure is kept for the caller).
bool readRecords(const std::string& sql, const std::vector<vq::db::Param>& params, bool trim,
                 std::vector<CfgRecord>& out) {
    VqSQLHandler h = VqSQLHandler::getHandler();
    if (!connectOrNote(h)) return false;
    try {
        for (auto& row : vq::db::query(h.getConnection(), sql, params)) {
            if (row.size() < 3) return false;
            if (trim)
                for (auto& cell : row) cell = trimmed(cell);
            out.push_back({row[0], row[1], row[2]});
        }
    } catch (const vq::db::DbError&) {
        return false;
    }
    return true;
}

}  // namespace

int CCfgParam::loadFromFile(const CString& practice, const CString& insurance) {
    std::vector<CfgRecord> recs;
    if (!readRecords("SELECT tag, value, lvl FROM viewFinalConfig WHERE practice = ? AND ins = ?",
                     {practice.str(), insurance.str()}, false, recs))
        return -1;
    reset();
    if (recs.empty()) return -1;
    load("c", practice.str(), insurance.str(), std::move(recs));
    return 0;
}

int CCfgParam::loadInsOverrides(const CString& insurance) {
    std::vector<CfgRecord> recs;
    if (!readRecords("SELECT DISTINCT tag, value, lvl FROM viewInsOverrides WHERE ins = ?", {insurance.str()}, true,
                     recs))
        return -1;
    reset();
    if (recs.empty()) return -1;
    load("i", practice_, insurance.str(), std::move(recs));
    return 0;
}

int CCfgParam::loadSystemOverrides() {
    std::vector<CfgRecord> recs;
    if (!readRecords("SELECT DISTINCT tag, value, lvl FROM viewSystemOverrides", {}, true, recs)) return -1;
    reset();
    if (recs.empty()) return -1;
    load("s", practice_, insurance_, std::move(recs));
    return 0;
}

bool CCfgParam::saveToFile() {
    using ConfigDb::Procedure;
    Procedure proc;
    std::vector<std::string> keys;
    if (level_ == "c") {
        proc = Procedure::ConfigValues;
        keys = {practice_, insurance_};
    } else if (level_ == "i") {
        proc = Procedure::InsOverrides;
        keys = {insurance_};
    } else if (level_ == "s") {
        proc = Procedure::SystemOverrides;
    } else {
        // No procedure stores a level the loaders never make.
        for (const auto& r : records_)
            if (r.level == level_) return false;
        return true;
    }
    VqSQLHandler h = VqSQLHandler::getHandler();
    if (!connectOrNote(h)) return false;
    // One transaction: a failure part-way leaves the stored configuration as
    // it was before the save.
    try {
        vq::db::Transaction tx(h.getConnection());
        for (const auto& r : records_) {
            if (r.level != level_) continue;
            std::vector<std::string> args = keys;
            args.push_back(r.tag);
            args.push_back(r.value);
            ConfigDb::callProcedure(h.getConnection(), proc, args);
        }
        tx.commit();
    } catch (const vq::db::DbError&) {
        return false;
    }
    return true;
}

}  // namespace ConfigParam
