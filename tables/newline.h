// The new-line table: segments the segment loop inserts into the claim
// file. A record is the rows of one trigger number; one line of it is the
// rows of one sequence number, each row giving one element (field) and
// component (subfield) of the segment, field 0 being the tag.
//
// The loader fills gaps in the field numbers of a line with empty filler
// rows and rejects (with a log entry) rows whose field or subfield cannot
// address a segment position.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/CString.h"

struct NewLineRow {
    CString trigger, seq, field, subfield, type, value, description;
};

struct NewLineTbl {
    // Rows of one file, filler rows included; the historical table had 1000.
    static constexpr int kCapacity = 1000;
    // Highest element and component a row may address (a segment has
    // elements 0..30 and components 0..20).
    static constexpr int kMaxField = 30;
    static constexpr int kMaxSubfield = 20;

    int count = 0;
    std::vector<NewLineRow> rows;
    // (trigger, seq) -> its rows in table order, for building one line
    // without scanning the table.
    std::unordered_map<std::string, std::vector<int>> rowsByLine;

    void reset();
    void append(NewLineRow row);
    // Rows of line seq of record trigger (exact texts), in table order; an
    // empty list when the record has no such line.
    const std::vector<int>& rowsOf(const CString& trigger, const CString& seq) const;
};

extern NewLineTbl stNewLineTbl;

// Empties the table and reads section NEW_LINE of the file.
void loadNewLineTable(CString fileName);
