// An editable copy of one configuration-database table for the grid editors
// (practices, NoNPI entries): rows are loaded by a fixed query, edited cell
// by cell, added, never deleted, and written back in one transaction.
//
// Loaded rows keep their key column read-only, so an update always finds
// the row it came from. Cells keep NULL apart from "": an untouched NULL
// cell is written back as NULL. save throws vq::db::DbError on any failure
// and then keeps every edit (nothing of the save is left in the database).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/db.h"

namespace Varnoquiste {

class GridTable {
public:
    struct Cell {
        std::string text;
        bool null = true;
    };
    enum class RowState { Unchanged, Added, Changed };
    struct Row {
        std::vector<Cell> cells;
        RowState state = RowState::Unchanged;
        std::string originalKey;  // the key the row was loaded with
    };

    // table and columns are fixed in code; keyColumn indexes columns.
    GridTable(std::string table, std::vector<std::string> columns, std::size_t keyColumn);

    // What the checks before a save call each column and the longest value
    // it takes (0: no limit); by index of columns.
    void setColumnRules(std::vector<std::string> labels, std::vector<std::size_t> maxLengths);
    // Loaded rows may change their key too (the update finds the row by the
    // key it was loaded with).
    void setKeyEditable(bool editable) { keyEditable_ = editable; }

    // Replaces every row by the table's rows (columns in the order given).
    void load(vq::db::Connection& c);
    void clear() { rows_.clear(); }

    const std::vector<std::string>& columns() const { return columns_; }
    int columnIndex(const std::string& name) const;
    std::size_t rowCount() const { return rows_.size(); }
    const Row& row(std::size_t i) const { return rows_.at(i); }
    const std::string& cell(std::size_t row, std::size_t col) const { return rows_.at(row).cells.at(col).text; }

    bool isReadOnly(std::size_t row, std::size_t col) const;
    // False when the cell is read-only (nothing changes). A key is stored
    // without leading and trailing blanks.
    bool setCell(std::size_t row, std::size_t col, const std::string& value);
    // A new row of NULL cells at the end; answers its index.
    std::size_t addRow();
    bool hasChanges() const;

    // The checks of the added and changed rows before they are written: a
    // key that is empty, too long or taken (case and blanks aside), a value
    // longer than its column. "" when all pass, else the message to show.
    std::string check() const;

    // Inserts the added and updates the changed rows in one transaction;
    // then every row counts as loaded. Keys may be exchanged between rows
    // (the rows whose key changes pass through free temporary keys). Throws
    // vq::db::DbError with check()'s message, with a message of its own for
    // a key another row of the database holds, or naming the row the
    // database refused; nothing of the save is then stored.
    void save(vq::db::Connection& c);

private:
    bool keyEditable_ = false;
    std::vector<std::string> labels_;
    std::vector<std::size_t> maxLengths_;
    std::string table_;
    std::vector<std::string> columns_;
    std::size_t key_;
    std::vector<Row> rows_;
};

// A choice of a combo column: the text stored and the text shown.
struct Choice {
    std::string value, display;
    bool operator==(const Choice&) const = default;
};

// The text a combo column shows for a stored value: the choice's display
// text, emptyText for an empty cell, the value itself otherwise.
std::string comboDisplay(const std::vector<Choice>& choices, const std::string& value, const std::string& emptyText);

// The choices of validvalues for a key (value stored, desc shown), in the
// order the table answers them. Throws vq::db::DbError.
std::vector<Choice> validValueChoices(vq::db::Connection& c, const std::string& valkey);

}  // namespace Varnoquiste
