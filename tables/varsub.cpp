/*
 * Keeps the claim variables in one global table: parallel name and value vectors plus a map from
 * name to row. Names include their angle brackets and match exactly, case included. Adding and
 * removing must keep count, vectors and map in step, since readers index the vectors with the
 * map's row unchecked.
 */
#include "tables/varsub.h"

#include "tables/ctlfile.h"

VarSubDefTbl stVarSubTbl;

void VarSubDefTbl::reset() {
    count = 0;
    name.clear();
    value.clear();
    index.clear();
}

// Splits "<PATREL>18" into name "<PATREL>" and value "18". Text without a leading "<...>" is
// ignored.
void addVarSubEntry(CString& text) {
    if (text.IsEmpty() || text[0] != '<') return;
    int close = text.Find('>');
    if (close < 0) return;
    CString n = text.Left(close + 1);
    CString v = text.Mid(close + 1);
    auto it = stVarSubTbl.index.find(n.str());
    // A held name keeps its row, so updates still work when the table is full.
    if (it != stVarSubTbl.index.end()) {
        stripSpace(v);
        stVarSubTbl.value[static_cast<std::size_t>(it->second)] = v;
        return;
    }
    if (stVarSubTbl.count >= kMaxVarSub) {
        outputSystemError("Claim variable table is full (1000 variables).  Variable is ignored: " + n);
        return;
    }
    stVarSubTbl.index.emplace(n.str(), stVarSubTbl.count);
    stVarSubTbl.name.push_back(n);
    stVarSubTbl.value.push_back(v);
    ++stVarSubTbl.count;
}

// Replaces once only: a value that itself names a variable is not looked up again.
void doVarSub(CString& text) {
    if (text.IsEmpty() || text[0] != '<') return;
    auto it = stVarSubTbl.index.find(text.str());
    if (it == stVarSubTbl.index.end()) return;
    text = stVarSubTbl.value[static_cast<std::size_t>(it->second)].Upper();
}

CString getVarValue(CString name) {
    auto it = stVarSubTbl.index.find(name.str());
    if (it == stVarSubTbl.index.end()) return "NOT FOUND";
    return stVarSubTbl.value[static_cast<std::size_t>(it->second)].Upper();
}

// Makes a missing variable look like an empty one; getVarStored tells them apart.
CString getVarValueN(CString name) {
    CString v = getVarValue(name);
    return v == "NOT FOUND" ? CString() : v;
}

void removeVarSubEntry(const CString& name) {
    auto it = stVarSubTbl.index.find(name.str());
    if (it == stVarSubTbl.index.end()) return;
    // Copied first, because erasing invalidates the iterator.
    auto row = static_cast<std::size_t>(it->second);
    stVarSubTbl.index.erase(it);
    stVarSubTbl.name.erase(stVarSubTbl.name.begin() + static_cast<std::ptrdiff_t>(row));
    stVarSubTbl.value.erase(stVarSubTbl.value.begin() + static_cast<std::ptrdiff_t>(row));
    --stVarSubTbl.count;
    // Later rows moved down by one: after row 1 goes, row 2 becomes 1.
    for (auto& [n, r] : stVarSubTbl.index)
        if (r > static_cast<int>(row)) --r;
}

bool getVarStored(const CString& name, CString& value) {
    auto it = stVarSubTbl.index.find(name.str());
    if (it == stVarSubTbl.index.end()) return false;
    value = stVarSubTbl.value[static_cast<std::size_t>(it->second)];
    return true;
}
