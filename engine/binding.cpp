/*
 * Connects control-file text to function pointers in two stages. The name tables are filled first
 * with keys and functions; the loaders then read a tagged section of a file, split each line into
 * segment, element, component and key, look the key up and append the function to that position in
 * stSegBindings. The accessors by position read the same lists back, slot by slot. Keys are
 * resolved while a line is loaded, so a name added later does not reach bindings already made.
 */
#include "engine/binding.h"

#include <algorithm>
#include <fstream>

#include "tables/ctlfile.h"
#include "tables/globals.h"
#include "tables/strutil.h"

ProcFnNameTbl stProcFnNameTbl;
ErrFnNameTbl stErrFnNameTbl;
std::array<SegBindings, kMaxSegIDs> stSegBindings;

// A new key gets the current count as its index, which is right only while count, entries and
// index grow together. emplace leaves an existing key alone, and the duplicate takes no slot: keys
// A, B, A added to an empty table give indexes 0 and 1 and a return value of 2. Once the capacity
// is reached, the remaining entries are dropped without a message.
int addProcFnNames(const ProcFnEntry* entries, int n) {
    int added = 0;
    for (int i = 0; i < n && stProcFnNameTbl.count < kNameTblCapacity; ++i) {
        if (!stProcFnNameTbl.index.emplace(entries[i].key, stProcFnNameTbl.count).second) continue;
        stProcFnNameTbl.entries.push_back(entries[i]);
        ++stProcFnNameTbl.count;
        ++added;
    }
    return added;
}

// Works as addProcFnNames does but on a separate table, so the same key may name both a processing
// function and a check.
int addErrFnNames(const ErrFnEntry* entries, int n) {
    int added = 0;
    for (int i = 0; i < n && stErrFnNameTbl.count < kNameTblCapacity; ++i) {
        if (!stErrFnNameTbl.index.emplace(entries[i].key, stErrFnNameTbl.count).second) continue;
        stErrFnNameTbl.entries.push_back(entries[i]);
        ++stErrFnNameTbl.count;
        ++added;
    }
    return added;
}

// Pointers obtained from lookupProcFnEntry die here. Bindings hold copies of the function pointers
// and stay usable.
void clearFnNameTables() {
    stProcFnNameTbl = ProcFnNameTbl();
    stErrFnNameTbl = ErrFnNameTbl();
}

// The result points into the entries vector, so it must not be kept across a later addProcFnNames
// or clearFnNameTables. The key is compared exactly; its case is not folded here.
const ProcFnEntry* lookupProcFnEntry(const CString& key) {
    auto it = stProcFnNameTbl.index.find(key.str());
    return it == stProcFnNameTbl.index.end() ? nullptr : &stProcFnNameTbl.entries[static_cast<std::size_t>(it->second)];
}

ProcFn lookupProcFn(const CString& key) {
    const ProcFnEntry* e = lookupProcFnEntry(key);
    return e ? e->fn : nullptr;
}

ErrFn lookupErrFn(const CString& key) {
    auto it = stErrFnNameTbl.index.find(key.str());
    return it == stErrFnNameTbl.index.end() ? nullptr : stErrFnNameTbl.entries[static_cast<std::size_t>(it->second)].fn;
}

namespace {

template <class Pos>
Pos* findPos(std::vector<Pos>& v, int e, int c) {
    // Relies on v being sorted by element, then component: (2,5) comes before (3,0). lower_bound
    // yields the first position not below the wanted one, which can be the end or a different
    // position, hence the equality test.
    auto it = std::lower_bound(v.begin(), v.end(), std::pair(e, c),
                               [](const Pos& p, std::pair<int, int> k) { return std::pair(p.elem, p.comp) < k; });
    return (it != v.end() && it->elem == e && it->comp == c) ? &*it : nullptr;
}

template <class Pos>
Pos& getPos(std::vector<Pos>& v, int e, int c) {
    // Inserting at the lower bound keeps the order that both searches depend on. The returned
    // reference lasts only until the next insertion, which may move the elements.
    auto it = std::lower_bound(v.begin(), v.end(), std::pair(e, c),
                               [](const Pos& p, std::pair<int, int> k) { return std::pair(p.elem, p.comp) < k; });
    if (it != v.end() && it->elem == e && it->comp == c) return *it;
    Pos p;
    p.elem = e;
    p.comp = c;
    return *v.insert(it, std::move(p));
}

// Must pass before s indexes stSegBindings or e indexes maxProcComp, since neither access is
// checked again.
bool inRange(int s, int e, int c) {
    return s >= 0 && s < kMaxSegIDs && e >= 0 && e < kBindElements && c >= 0 && c < kBindComponents;
}

// Splits a binding line at ":" into at most max values.
int splitBinding(const CString& line, CString* vals, int max) {
    int n = 0, idx = 0;
    while (n < max) {
        idx = getNxtVal(line, idx, ':', vals[n]);
        ++n;
        // A negative index marks the end of the line; the value just read still counts. With max
        // reached, the rest of the line is left unread.
        if (idx < 0) break;
    }
    return n;
}

void bindErrLine(const CString& line, const char* rangeMsg) {
    CString v[5];
    int n = splitBinding(line, v, 5);
    // Lines with fewer than four values are skipped silently. The fifth, the message, is optional.
    if (n < 4) return;
    int s = CStringToInt(v[0]), e = CStringToInt(v[1]), c = CStringToInt(v[2]);
    if (!inRange(s, e, c)) {
        outputSystemError(CString(rangeMsg) + line);
        return;
    }
    SegBindings& b = stSegBindings[static_cast<std::size_t>(s)];
    ErrPos* existing = findPos(b.err, e, c);
    // The slot to write is n itself, so a position with 10 functions has no room: the eleventh
    // line is reported and dropped.
    if (existing && existing->n >= kMaxFnPerPos) {
        outputSystemError(CString(rangeMsg) + line);
        return;
    }
    ErrPos& p = existing ? *existing : getPos(b.err, e, c);
    // A key absent from the name table still takes a slot, with a null function in it.
    p.fn[static_cast<std::size_t>(p.n)] = lookupErrFn(v[3]);
    if (n >= 5) p.msg[static_cast<std::size_t>(p.n)] = v[4];
    ++p.n;
}

template <class F>
bool forEachSectionLine(const CString& file, const char* start, const char* end, F f) {
    std::ifstream in(file.str(), std::ios::binary);
    // False means only that the file did not open; lines refused by f do not change the result.
    if (!in) return false;
    bool notFound = readStartTag(in, start);
    CString line;
    while (readFileWithTag(in, notFound, end, line)) f(line);
    return true;
}

}  // namespace

int iNbrProcFn(int s, int e, int c) {
    if (!inRange(s, e, c)) return 0;
    const ProcPos* p = findPos(stSegBindings[static_cast<std::size_t>(s)].proc, e, c);
    return p ? p->n : 0;
}
ProcFn pfProcFn(int s, int e, int c, int k) {
    if (!inRange(s, e, c) || k < 0 || k >= kMaxFnPerPos) return nullptr;
    const ProcPos* p = findPos(stSegBindings[static_cast<std::size_t>(s)].proc, e, c);
    return p && k < p->n ? p->fn[static_cast<std::size_t>(k)] : nullptr;
}
int iNbrErrFn(int s, int e, int c) {
    if (!inRange(s, e, c)) return 0;
    const ErrPos* p = findPos(stSegBindings[static_cast<std::size_t>(s)].err, e, c);
    return p ? p->n : 0;
}
ErrFn pfErrFn(int s, int e, int c, int k) {
    if (!inRange(s, e, c) || k < 0 || k >= kMaxFnPerPos) return nullptr;
    const ErrPos* p = findPos(stSegBindings[static_cast<std::size_t>(s)].err, e, c);
    return p && k < p->n ? p->fn[static_cast<std::size_t>(k)] : nullptr;
}
CString sEMsg(int s, int e, int c, int k) {
    if (!inRange(s, e, c) || k < 0 || k >= kMaxFnPerPos) return {};
    const ErrPos* p = findPos(stSegBindings[static_cast<std::size_t>(s)].err, e, c);
    return p ? p->msg[static_cast<std::size_t>(k)] : CString();
}

void clearBindings() {
    for (auto& b : stSegBindings) b = SegBindings();
}

// Clears the old processing bindings and their maxima first, so a second load does not append to
// them. The check bindings in the same structures are left alone.
void initializeProcFnTbl() {
    for (auto& b : stSegBindings) {
        b.proc.clear();
        b.maxProcElem = -1;
        b.maxProcComp.fill(-1);
    }
    bool opened = forEachSectionLine(sDfltSegIDTblName, "<START_SEG_PROC_FN_TABLE>", "<END_SEG_PROC_FN_TABLE>",
                                     [](const CString& line) {
        CString v[4];
        int n = splitBinding(line, v, 4);
        if (n < 4) return;
        // The key is looked up before the position is tested, so a line wrong in both ways gives
        // only the unknown-function message.
        const ProcFnEntry* fn = lookupProcFnEntry(v[3]);
        if (!fn) {
            outputSystemError("Function in Process Function Table does not exist.  Line is: " + line);
            return;
        }
        int s = CStringToInt(v[0]), e = CStringToInt(v[1]), c = CStringToInt(v[2]);
        SegBindings* b = inRange(s, e, c) ? &stSegBindings[static_cast<std::size_t>(s)] : nullptr;
        ProcPos* existing = b ? findPos(b->proc, e, c) : nullptr;
        if (!b || (existing && existing->n >= kMaxFnPerPos)) {
            outputSystemError("Control in Process Function Table is out of range.  Line is: " + line);
            return;
        }
        ProcPos& p = existing ? *existing : getPos(b->proc, e, c);
        // The maxima grow only for accepted lines. After positions (2,1) and (4,0) are bound in a
        // segment, maxProcElem is 4, maxProcComp[2] is 1, maxProcComp[4] is 0 and maxProcComp[3]
        // stays -1.
        b->maxProcElem = std::max(b->maxProcElem, e);
        b->maxProcComp[static_cast<std::size_t>(e)] = std::max(b->maxProcComp[static_cast<std::size_t>(e)], c);
        p.fn[static_cast<std::size_t>(p.n)] = fn->fn;
        p.flags[static_cast<std::size_t>(p.n)] = fn->flags;
        ++p.n;
    });
    if (!opened) outputSystemError("Fatal Error - Cannot open Default Segment ID definition table");
}

// Empties the check lists before loading, so it also discards what loadErrCtlTbl added earlier.
void initializeErrFnTbl() {
    for (auto& b : stSegBindings) b.err.clear();
    bool opened = forEachSectionLine(sDfltSegIDTblName, "<START_SEG_ERR_FN_TABLE>", "<END_SEG_ERR_FN_TABLE>",
                                     [](const CString& line) {
        bindErrLine(line, "Control in Error Function Table is out of range.  Line is: ");
    });
    if (!opened) outputSystemError("Fatal Error - Cannot open Default Segment ID definition table");
}

// Adds to the existing check bindings without clearing them. Its lines follow those already bound
// at a position and share the same limit of 10 slots.
void loadErrCtlTbl(const CString& fileName) {
    bool opened = forEachSectionLine(fileName, "<START_ERR_CTL>", "<END_ERR_CTL>", [](const CString& line) {
        bindErrLine(line, "Control in Error Control Table is out of range.  Line is: ");
    });
    if (!opened) outputSystemError("Cannot open null error check control file " + fileName);
}
