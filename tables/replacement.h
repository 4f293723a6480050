// Replacement control and values tables.
//
// A processing function that asks for a replacement looks up its own key in
// the control table (section RPL_CTL); the control row names a values table
// and up to three claim variables whose values are matched, as patterns on
// the table side, against the value rows (section RPL_VAL). Each load
// starts from an empty table, so a practice's own file replaces the
// system-wide one entirely.
#pragma once

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/CString.h"

struct RplCtlRow {
    CString functionName;             // key: the asking function's key
    CString valuesTableName;          // rows of the values table to search
    std::array<CString, 3> codeName;  // claim-variable names of the look-up codes
    CString valueNumber;              // which replacement value, "1" to "3"
    CString mustFind;                 // "Y": a missing value is an error
    CString eighth;                   // kept, not read
};

struct RplCtlTbl {
    // Rows of one control file; the historical table had 1000 slots.
    static constexpr int kCapacity = 1000;

    int count = 0;
    std::vector<RplCtlRow> rows;
    std::unordered_map<std::string, int> firstByFunction;  // function name -> first row

    void reset();
    // Index of the first row whose function name equals name exactly, or -1.
    int find(const CString& name) const;
};

struct RplValuesRow {
    CString tableName;                // pattern for the control row's values-table name
    std::array<CString, 3> code;      // code patterns, in order
    std::array<CString, 3> value;     // replacement values
};

struct RplValuesTbl {
    static constexpr int kCapacity = 1000;

    int count = 0;
    std::vector<RplValuesRow> rows;
    // Rows whose table name holds no "*" or "?" match only that name; the
    // other rows are candidates for every name. Both lists are in row order.
    std::unordered_map<std::string, std::vector<int>> rowsByName;
    std::vector<int> patternRows;

    void reset();
    // Index of the first row (in table order) whose table name matches
    // tableName and whose codes 1..codeCount match codes[0..codeCount-1],
    // each with procCodeIsEqual (pattern on the table side); -1 when none.
    int find(const CString& tableName, const std::array<CString, 3>& codes, int codeCount) const;
};

extern RplCtlTbl stRplCtlTbl;
extern RplValuesTbl stRplValuesTbl;

// Set when the system-wide replacement control file exists in the data
// folder (decided by loadReplacementTables).
extern bool bUsesSystemWideReplacement;

constexpr const char* kSystemRplCtlFile = "replacement_control_table_system.ctl";
constexpr const char* kSystemRplValuesFile = "replacement_values_table_system.ctl";

// Each loader empties its table, then reads the file's section; a file
// that cannot be opened is logged and leaves the table empty.
void loadRplCtlTbl(CString fileName);
void loadRplValuesTbl(CString fileName);

// Loads both tables for a run: the system-wide files of dataDir when the
// system-wide control file exists, then the practice's own files of
// configDir named by the parameters RPLCTLTBL and RPLVALUESTBL, each of
// which replaces its system-wide table whenever it is not empty (even when
// that file cannot be opened). Folder names end with "/".
void loadReplacementTables(const CString& dataDir, const CString& configDir, const CString& rplCtlParam,
                           const CString& rplValuesParam);
