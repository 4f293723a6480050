#include "editors/grid_table.h"

#include "platform/CString.h"

namespace Varnoquiste {

GridTable::GridTable(std::string table, std::vector<std::string> columns, std::size_t keyColumn)
    : table_(std::move(table)), columns_(std::move(columns)), key_(keyColumn) {}

void GridTable::load(vq::db::Connection& c) {
    const vq::db::Dialect& d = c.dialect();
    std::string sql = "SELECT ";
    // The select list follows columns_, so result column i is cell i of the row in every later
    // step.
    for (std::size_t i = 0; i < columns_.size(); ++i) sql += (i ? ", " : "") + d.quote(columns_[i]);
    sql += " FROM " + d.quote(table_);
    auto st = c.prepare(sql);
    std::vector<Row> rows;
    while (st->step()) {
        Row r;
        for (int i = 0; i < static_cast<int>(columns_.size()); ++i) r.cells.push_back({st->text(i), st->isNull(i)});
        r.originalKey = r.cells[key_].text;
        rows.push_back(std::move(r));
    }
    // The old rows are replaced only after the last new one is read; an error midway leaves the
    // grid as it was.
    rows_ = std::move(rows);
}

int GridTable::columnIndex(const std::string& name) const {
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i] == name) return static_cast<int>(i);
    return -1;
}

void GridTable::setColumnRules(std::vector<std::string> labels, std::vector<std::size_t> maxLengths) {
    labels_ = std::move(labels);
    maxLengths_ = std::move(maxLengths);
}

bool GridTable::isReadOnly(std::size_t row, std::size_t col) const {
    // The key of an added row stays open even when keys are fixed, because no stored row has to be
    // found by it yet.
    return col == key_ && !keyEditable_ && rows_.at(row).state != RowState::Added;
}

bool GridTable::setCell(std::size_t row, std::size_t col, const std::string& given) {
    if (isReadOnly(row, col)) return false;
    const std::string value = col == key_ ? vq::trimmed(given) : given;
    Row& r = rows_.at(row);
    Cell& c = r.cells.at(col);
    // Retyping the same text does not mark the row. Entering "" in a NULL cell does: the cell then
    // holds an empty string and is no longer written as NULL.
    if (!c.null && c.text == value) return true;
    c = {value, false};
    // An added row stays Added however often it is edited; as Changed it would be sent as an
    // UPDATE for a row the database does not have.
    if (r.state == RowState::Unchanged) r.state = RowState::Changed;
    return true;
}

std::size_t GridTable::addRow() {
    Row r;
    r.cells.resize(columns_.size());
    r.state = RowState::Added;
    rows_.push_back(std::move(r));
    return rows_.size() - 1;
}

bool GridTable::hasChanges() const {
    for (const auto& r : rows_)
        if (r.state != RowState::Unchanged) return true;
    return false;
}

// Stops at the first problem found, going row by row. Unchanged rows are not checked themselves,
// so old data that breaks a rule does not block a save.
std::string GridTable::check() const {
    auto label = [this](std::size_t i) { return i < labels_.size() ? labels_[i] : columns_[i]; };
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Row& r = rows_[i];
        if (r.state == RowState::Unchanged) continue;
        const std::string key = vq::trimmed(r.cells[key_].text);
        if (key.empty())
            return "Row " + std::to_string(i + 1) + " has no " + label(key_) + ": please enter one.";
        for (std::size_t c = 0; c < r.cells.size(); ++c) {
            // A column without an entry in maxLengths_, or with 0 there, has no limit.
            std::size_t max = c < maxLengths_.size() ? maxLengths_[c] : 0;
            if (max && r.cells[c].text.size() > max)
                return "The " + label(c) + " \"" + r.cells[c].text + "\" is too long: at most " + std::to_string(max) +
                       " characters.";
        }
        // Compares with all other rows, unchanged ones included: " ab1" clashes with a loaded
        // "AB1".
        for (std::size_t j = 0; j < rows_.size(); ++j)
            if (j != i && vq::upper(vq::trimmed(rows_[j].cells[key_].text)) == vq::upper(key))
                return "The " + label(key_) + " \"" + key + "\" is already in the table: each row needs its own.";
    }
    return {};
}

void GridTable::save(vq::db::Connection& c) {
    if (std::string why = check(); !why.empty()) throw vq::db::DbError(why);
    const vq::db::Dialect& d = c.dialect();
    const std::string table = d.quote(table_), keyCol = d.quote(columns_[key_]);
    auto label = [this](std::size_t i) { return i < labels_.size() ? labels_[i] : columns_[i]; };
    std::string cols, marks, sets;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        cols += (i ? ", " : "") + d.quote(columns_[i]);
        marks += i ? ", ?" : "?";
        if (i != key_ || keyEditable_) sets += (sets.empty() ? "" : ", ") + d.quote(columns_[i]) + " = ?";
    }
    const std::string insert = "INSERT INTO " + table + " (" + cols + ") VALUES (" + marks + ")";
    const std::string update = "UPDATE " + table + " SET " + sets + " WHERE " + keyCol + " = ?";
    const std::string rekey = "UPDATE " + table + " SET " + keyCol + " = ? WHERE " + keyCol + " = ?";
    const std::string taken = "SELECT COUNT(*) FROM " + table + " WHERE " + keyCol + " = ?";
    auto param = [](const Cell& cell) { return cell.null ? vq::db::Param::null() : vq::db::Param(cell.text); };
    auto isTaken = [&](const std::string& key) {
        auto rows = vq::db::query(c, taken, {key});
        return !rows.empty() && !rows[0].empty() && rows[0][0] != "0";
    };
    // A key another row of the database holds (one this grid does not
    // show, or gave up only in a row still to be written) is refused in
    // the grid's own words, before the database's constraint would be.
    auto refuseTaken = [&](const std::string& key) {
        if (isTaken(key))
            throw vq::db::DbError("The " + label(key_) + " \"" + key +
                                  "\" is already in the table: each row needs its own. Reload to see the table as it is.");
    };
    auto gone = [&](const Row& r) {
        return vq::db::DbError("The row " + r.originalKey + " of " + table_ +
                               " is no longer in the database; reload to see the table as it is.");
    };
    // Any other refusal of the database names the row it came on.
    auto run = [&](const std::string& sql, const std::vector<vq::db::Param>& p, const std::string& key) {
        try {
            return vq::db::execute(c, sql, p);
        } catch (const vq::db::DbError& e) {
            throw vq::db::DbError("The row " + key + " of " + table_ + " could not be saved, so nothing was: " + e.what());
        }
    };
    auto keyMoves = [&](const Row& r) {
        return keyEditable_ && r.state == RowState::Changed && r.cells[key_].text != r.originalKey;
    };

    vq::db::Transaction tx(c);
    // Rows whose key changes first move to a free temporary key, so that
    // keys can be exchanged between rows (a swap, a rotation) without two
    // rows ever holding the same key.
    std::vector<std::string> heldAt(rows_.size());
    int serial = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (!keyMoves(rows_[i])) continue;
        std::string temp;
        do temp = "~" + std::to_string(++serial) + "~moving"; while (isTaken(temp));
        if (run(rekey, {temp, rows_[i].originalKey}, rows_[i].originalKey) != 1) throw gone(rows_[i]);
        heldAt[i] = temp;
    }
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Row& r = rows_[i];
        if (r.state != RowState::Changed) continue;
        if (keyMoves(r)) refuseTaken(r.cells[key_].text);
        std::vector<vq::db::Param> p;
        for (std::size_t k = 0; k < r.cells.size(); ++k)
            if (k != key_ || keyEditable_) p.push_back(param(r.cells[k]));
        p.emplace_back(heldAt[i].empty() ? r.originalKey : heldAt[i]);
        if (run(update, p, r.originalKey) != 1) throw gone(r);
    }
    for (const auto& r : rows_) {
        if (r.state != RowState::Added) continue;
        refuseTaken(r.cells[key_].text);
        std::vector<vq::db::Param> p;
        for (const auto& cell : r.cells) p.push_back(param(cell));
        run(insert, p, r.cells[key_].text);
    }
    tx.commit();
    for (auto& r : rows_) {
        r.state = RowState::Unchanged;
        r.originalKey = r.cells[key_].text;
    }
}

std::string comboDisplay(const std::vector<Choice>& choices, const std::string& value, const std::string& emptyText) {
    if (value.empty()) return emptyText;
    for (const auto& ch : choices)
        if (ch.value == value) return ch.display;
    return value;
}

std::vector<Choice> validValueChoices(vq::db::Connection& c, const std::string& valkey) {
    std::vector<Choice> out;
    // desc is a reserved word in SQL, so it has to be quoted as a column name.
    for (auto& r : vq::db::query(c, "SELECT value, " + c.dialect().quote("desc") + " FROM validvalues WHERE valkey = ?",
                                 {valkey}))
        out.push_back({r.at(0), r.at(1)});
    return out;
}

}  // namespace Varnoquiste
