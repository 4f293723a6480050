/*
 * Keeps the replacement control and values tables in globals, fills them from control-file
 * sections and answers first-match lookups on them. The loaders build each table's index while
 * they append rows, and both find methods trust those indexes, so rows and indexes have to change
 * together. Until a loader has added rows, every lookup returns -1.
 */
#include "tables/replacement.h"

#include <filesystem>

#include "platform/paths.h"
#include "tables/ctlfile.h"
#include "tables/section_rows.h"
#include "tables/strutil.h"

RplCtlTbl stRplCtlTbl;
RplValuesTbl stRplValuesTbl;
bool bUsesSystemWideReplacement = false;

void RplCtlTbl::reset() {
    count = 0;
    rows.clear();
    firstByFunction.clear();
}

int RplCtlTbl::find(const CString& name) const {
    auto it = firstByFunction.find(name.str());
    return it == firstByFunction.end() ? -1 : it->second;
}

void RplValuesTbl::reset() {
    count = 0;
    rows.clear();
    rowsByName.clear();
    patternRows.clear();
}

int RplValuesTbl::find(const CString& tableName, const std::array<CString, 3>& codes, int codeCount) const {
    // An empty code pattern matches only an empty claim value, and with codeCount 0 the table name
    // alone decides.
    auto matches = [&](int r) {
        const RplValuesRow& row = rows[static_cast<std::size_t>(r)];
        if (!procCodeIsEqual(tableName, row.tableName)) return false;
        for (int i = 0; i < codeCount && i < 3; ++i)
            if (!procCodeIsEqual(codes[static_cast<std::size_t>(i)], row.code[static_cast<std::size_t>(i)])) return false;
        return true;
    };
    static const std::vector<int> kNone;
    auto it = rowsByName.find(tableName.str());
    const std::vector<int>& named = it == rowsByName.end() ? kNone : it->second;
    // Walk both candidate lists merged in row order: the first match in
    // table order wins, as the table's author laid it out.
    std::size_t a = 0, b = 0;
    // Both lists ascend and share no row, so taking the smaller head visits rows in file order:
    // named {0, 5} and patternRows {2} give 0, 2, 5.
    while (a < named.size() || b < patternRows.size()) {
        int r;
        if (b >= patternRows.size() || (a < named.size() && named[a] < patternRows[b])) r = named[a++];
        else r = patternRows[b++];
        if (matches(r)) return r;
    }
    return -1;
}

namespace {

void logFull(const char* what, int capacity, const CString& fileName) {
    outputSystemError(CString(what) + " is full (" + IntToCString(capacity) + " rows).  Further lines are ignored.  File " +
                      fileName);
}

// These are the two characters procCodeIsEqual treats as wildcards. A pattern row missed here
// would be filed under its literal text and never be tried for other names.
bool hasWildcard(const CString& s) { return s.Find('*') >= 0 || s.Find('?') >= 0; }

}  // namespace

void loadRplCtlTbl(CString fileName) {
    stRplCtlTbl.reset();
    bool full = false;
    bool opened = vq::forEachSectionLine(fileName, "<START_RPL_CTL>", "<END_RPL_CTL>", [&](const CString& line) {
        // The flag is set only when another line arrives after the last free row is used, so a
        // table filled exactly is not reported.
        if (stRplCtlTbl.count >= RplCtlTbl::kCapacity) {
            full = true;
            return false;
        }
        auto v = vq::splitValues<8>(line, ',');
        if (v[0].IsEmpty()) return true;
        stRplCtlTbl.rows.push_back(RplCtlRow{v[0], v[1], {v[2], v[3], v[4]}, v[5], v[6], v[7]});
        // emplace keeps an existing entry, so for a repeated function name the first row stays the
        // one found. It runs before the increment, while count is still the new row's index.
        stRplCtlTbl.firstByFunction.emplace(v[0].str(), stRplCtlTbl.count);
        ++stRplCtlTbl.count;
        return true;
    });
    if (!opened) outputSystemError("Cannot open replacement control file " + fileName);
    if (full) logFull("Replacement control table", RplCtlTbl::kCapacity, fileName);
}

void loadRplValuesTbl(CString fileName) {
    stRplValuesTbl.reset();
    bool full = false;
    bool opened = vq::forEachSectionLine(fileName, "<START_RPL_VAL>", "<END_RPL_VAL>", [&](const CString& line) {
        if (stRplValuesTbl.count >= RplValuesTbl::kCapacity) {
            full = true;
            return false;
        }
        auto v = vq::splitValues<7>(line, ',');
        if (v[0].IsEmpty()) return true;
        int r = stRplValuesTbl.count++;
        stRplValuesTbl.rows.push_back(RplValuesRow{v[0], {v[1], v[2], v[3]}, {v[4], v[5], v[6]}});
        if (hasWildcard(v[0])) stRplValuesTbl.patternRows.push_back(r);
        else stRplValuesTbl.rowsByName[v[0].str()].push_back(r);
        return true;
    });
    if (!opened) outputSystemError("Cannot open replacement values file " + fileName);
    if (full) logFull("Replacement values table", RplValuesTbl::kCapacity, fileName);
}

void loadReplacementTables(const CString& dataDir, const CString& configDir, const CString& rplCtlParam,
                           const CString& rplValuesParam) {
    // Cleared here as well as in the loaders, because a table for which no file is chosen below
    // would otherwise keep the rows of an earlier run.
    stRplCtlTbl.reset();
    stRplValuesTbl.reset();
    CString systemCtl = dataDir + kSystemRplCtlFile;
    std::error_code ec;
    // Only the control file's presence decides; a missing system-wide values
    // file is then reported by its loader.
    bUsesSystemWideReplacement = std::filesystem::is_regular_file(vq::resolvePath(systemCtl.str()), ec);
    if (bUsesSystemWideReplacement) loadRplCtlTbl(systemCtl);
    // The two parameters are independent: a practice can supply its own control rows and still
    // search the system-wide values.
    if (!rplCtlParam.IsEmpty()) loadRplCtlTbl(configDir + rplCtlParam);
    if (bUsesSystemWideReplacement) loadRplValuesTbl(dataDir + kSystemRplValuesFile);
    if (!rplValuesParam.IsEmpty()) loadRplValuesTbl(configDir + rplValuesParam);
}
