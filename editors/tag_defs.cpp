/*
 * Reads tag definitions and choice lists from the database and keeps them in memory for lookup.
 * Rows become free-form or list tags, list tags get their values from a second query, and the
 * finished vector replaces one process-wide table that the static lookups read; until a table is
 * set they find nothing. LoadConfig keeps its lists per object and shares one handler among its
 * methods: load opens it once and the single loaders borrow it, while a loader called by itself
 * opens and closes it. New data is gathered in locals before it replaces the old.
 */
#include "editors/tag_defs.h"

#include <charconv>

namespace Maintenance {

namespace {

// The shared table; absent until the first load.
std::optional<std::vector<Tag>>& sharedTags() {
    // The optional keeps "never loaded" apart from "loaded but empty", which tagsLoaded depends
    // on. Callers get a reference, so assigning to it replaces the table for everyone.
    static std::optional<std::vector<Tag>> t;
    return t;
}

std::string trimmed(const std::string& s) { return vq::trimmed(s); }

// A cell counts as missing when it is empty or holds exactly the text NULL; "null" in lower case
// is a value.
bool isNothing(const std::string& cell) { return cell.empty() || cell == "NULL"; }

int parseLength(const std::string& cell, const std::string& tag) {
    if (isNothing(cell)) return 0;
    int n = 0;
    auto [p, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), n);
    // Both checks are needed: an overflowing number sets ec, while "12a" parses as 12 without an
    // error but stops before the end of the cell.
    if (ec != std::errc() || p != cell.data() + cell.size())
        throw vq::db::DbError("the length \"" + cell + "\" of tag " + tag + " is not a decimal number");
    return n;
}

}  // namespace

Tag::Tag(std::string name, bool required, std::string category, std::string prompt, std::string group, int maxLength)
    : name_(std::move(name)), maxLength_(maxLength), freeForm_(true), required_(required),
      category_(std::move(category)), prompt_(std::move(prompt)), group_(std::move(group)) {}

// maxLength_ stays 0 and freeForm_ false through the member defaults, which is what marks a list
// tag.
Tag::Tag(std::string name, bool required, std::string category, std::string prompt, std::string group)
    : name_(std::move(name)), required_(required), category_(std::move(category)), prompt_(std::move(prompt)),
      group_(std::move(group)) {}

Tag::Tag(std::string name, bool required, std::string category, std::string prompt, std::string group,
         std::vector<ValidValue> validValues)
    : Tag(std::move(name), required, std::move(category), std::move(prompt), std::move(group)) {
    validValues_ = std::move(validValues);
}

std::vector<Tag> Tag::readTags(vq::db::Connection& c) {
    auto rows = vq::db::query(c, "SELECT tag, length, valkey, mandatory, categorydescr, prompt, groupdescr "
                                 "FROM viewconfigwithgroups");
    std::vector<Tag> out;
    out.reserve(rows.size());
    for (auto& r : rows) {
        if (r.size() < 7) throw vq::db::DbError("viewconfigwithgroups answered too few columns");
        bool required = r[3] == "True";
        // A valkey makes a list tag, and its length cell is then not even parsed. The number of
        // arguments picks the constructor: five for a list tag, six for a free-form one.
        if (!isNothing(r[2]))
            out.emplace_back(r[0], required, r[4], r[5], r[6]);
        else
            out.emplace_back(r[0], required, r[4], r[5], r[6], parseLength(r[1], r[0]));
    }
    return out;
}

std::optional<std::vector<Tag>> Tag::getTags() {
    VqSQLHandler h = VqSQLHandler::getHandler();
    if (!connectOrNote(h)) return std::nullopt;
    return readTags(h.getConnection());
}

void Tag::loadTagParameters() {
    VqSQLHandler h = VqSQLHandler::getHandler();
    if (!connectOrNote(h)) return;
    vq::db::Connection& c = h.getConnection();
    // The work is done on this local copy, so an exception further down leaves the shared table as
    // it was.
    std::vector<Tag> tags = readTags(c);
    // The display text is formed here rather than in SQL: concatenation is
    // written differently on each server, and a value without a description
    // must still get a display text of its own (an empty one would collide
    // with the empty entry of the drop-down).
    std::string sql = "SELECT v.value, v." + c.dialect().quote("desc") +
                      " FROM validvalues v JOIN viewconfigwithgroups t ON v.valkey = t.valkey WHERE t.tag = ?";
    // Prepared once and run again for each list tag with only the name changed, hence the reset
    // before the next bind.
    auto stmt = c.prepare(sql);
    for (auto& t : tags) {
        if (t.isFreeForm()) continue;
        stmt->bind(1, vq::db::Param(t.getName()));
        // Value "Y" with description "Yes" gives "Yes (Y)"; with an empty description it gives "
        // (Y)".
        std::vector<ValidValue> values;
        while (stmt->step()) values.emplace_back(stmt->text(0), stmt->text(1) + " (" + stmt->text(0) + ")");
        stmt->reset();
        t.setValidValues(std::move(values));
    }
    h.disconnect();
    sharedTags() = std::move(tags);
}

Tag Tag::getTagParameters(const std::string& name) {
    if (const auto& t = sharedTags())
        for (const auto& d : *t)
            if (d.name_ == name) return d;
    // The answer is the same for an unknown name and for a table not yet loaded; tagsLoaded tells
    // the two apart.
    return Tag("NULL", false, "", "", "");
}

std::vector<Tag> Tag::checkRequiredValueTags(const ConfigParam::CCfgParam* config) {
    std::vector<Tag> found;
    const auto& t = sharedTags();
    // An empty result here means that nothing was checked, not that every required value is
    // present.
    if (!t || !config) return found;
    for (const auto& d : *t)
        if (d.required_ && config->getVal(d.name_.c_str()).IsEmpty()) found.push_back(d);
    // Copies in reverse: if A, B and C are empty in table order, the result is C, B, A.
    return {found.rbegin(), found.rend()};
}

void Tag::setTags(std::vector<Tag> tags) { sharedTags() = std::move(tags); }
bool Tag::tagsLoaded() { return sharedTags().has_value(); }

// ---- LoadConfig ----------------------------------------------------------

std::string LoadConfig::keyByName(const std::vector<KeyName>& list, const std::string& name) {
    for (const auto& e : list)
        if (e.name == name) return e.key;
    return {};
}

std::string LoadConfig::nameByKey(const std::vector<KeyName>& list, const std::string& key) {
    for (const auto& e : list)
        if (e.key == key) return e.name;
    return {};
}

bool LoadConfig::connectHandler() {
    if (!connection_) connection_ = VqSQLHandler::getHandler();
    return connectOrNote(*connection_);
}

void LoadConfig::load() {
    // Each load starts with a new handler, whereas connectHandler reuses the one already there.
    connection_ = VqSQLHandler::getHandler();
    if (!connectOrNote(*connection_)) return;
    try {
        // Each loader replaces its own list as soon as its query succeeds. If loadPractices
        // throws, levels and insurances are already new while practices and pairs are still old.
        loadLevels();
        loadInsurances();
        loadPractices();
        loadInsforPractices();
    } catch (...) {
        connection_->disconnect();
        throw;
    }
    connection_->disconnect();
}

std::vector<KeyName> LoadConfig::readPairs(const std::string& sql) {
    std::vector<KeyName> out;
    // Keys and names are trimmed because the later lookups compare exactly, so a padded "A " would
    // not match "A". A row with fewer than two columns makes at() throw.
    for (auto& r : vq::db::query(connection_->getConnection(), sql)) out.push_back({trimmed(r.at(0)), trimmed(r.at(1))});
    return out;
}

namespace {
// Runs f on a connected handler; a connection the call opened is closed
// again, on success and on error alike.
template <class F>
void withConnection(std::optional<VqSQLHandler>& h, bool wasOpen, F f) {
    try {
        f();
    } catch (...) {
        // An error closes the connection even if the caller had opened it; wasOpen matters only on
        // success.
        h->disconnect();
        throw;
    }
    if (!wasOpen) h->disconnect();
}
}  // namespace

void LoadConfig::loadLevels() {
    // Must be read before connectHandler, after which the connection is open in either case and a
    // borrowed one could not be told from one opened here.
    bool wasOpen = connection_ && connection_->connected();
    if (!connectHandler()) return;
    withConnection(connection_, wasOpen, [&] { levels_ = readPairs("SELECT configLevel, descr FROM ConfigLevel"); });
}

void LoadConfig::loadInsurances() {
    bool wasOpen = connection_ && connection_->connected();
    if (!connectHandler()) return;
    withConnection(connection_, wasOpen, [&] {
        insurances_ = readPairs("SELECT Ins, Description FROM VqINS ORDER BY Description");
    });
}

void LoadConfig::loadPractices() {
    bool wasOpen = connection_ && connection_->connected();
    if (!connectHandler()) return;
    withConnection(connection_, wasOpen, [&] {
        practices_ = readPairs("SELECT Practice, Description FROM Practice ORDER BY Description");
    });
}

void LoadConfig::loadInsforPractices() {
    bool wasOpen = connection_ && connection_->connected();
    if (!connectHandler()) return;
    withConnection(connection_, wasOpen, [&] {
        std::vector<PracticeIns> out;
        // DISTINCT reduces repeated configvalues rows to one entry per pair, and the inner join
        // drops pairs whose Ins has no row in VqINS.
        for (auto& r : vq::db::query(connection_->getConnection(),
                                     "SELECT DISTINCT cv.Practice, cv.Ins, i.Description FROM configvalues cv "
                                     "JOIN VqINS i ON i.Ins = cv.Ins ORDER BY i.Description"))
            out.push_back({trimmed(r.at(0)), trimmed(r.at(1)), trimmed(r.at(2))});
        insforpractices_ = std::move(out);
    });
}

bool LoadConfig::configExists(const CString& practice, const CString& insurance) {
    if (!connectHandler()) return false;
    bool found = false;
    // Passing false closes the connection afterwards even if it was open before the call.
    withConnection(connection_, false, [&] {
        auto& c = connection_->getConnection();
        // The values are bound by position, so insurance comes first here although the method
        // takes practice first.
        found = !vq::db::query(c, c.dialect().firstRowOnly("SELECT Practice FROM configvalues WHERE Ins = ? AND Practice = ?"),
                               {insurance.str(), practice.str()})
                     .empty();
    });
    return found;
}

bool LoadConfig::setLastIns(const CString& practice, const CString& insurance) {
    if (!connectHandler()) return false;
    std::int64_t changed = 0;
    withConnection(connection_, false, [&] {
        changed = vq::db::execute(connection_->getConnection(), "UPDATE Practice SET lastIns = ? WHERE Practice = ?",
                                  {insurance.str(), practice.str()});
    });
    // No matching practice gives 0 and so false, the same answer as a failed connection.
    return changed == 1;
}

}  // namespace Maintenance
