// Binding of processing and check functions to segment positions.
//
// The name tables map an upper-case key to a function; "SegmentID.ctl"
// binds keys to (segment id, element, component). Bindings are kept per
// segment id as a short list of bound positions in (element, component)
// order, so the segment loop visits only positions that have functions.
#pragma once

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/segment.h"
#include "engine/state.h"
#include "platform/CString.h"

using ProcFn = void (*)(CString&);
using ErrFn = T_ERR_CODE (*)(CString);

// Flags of a processing function.
enum : unsigned {
    PF_NONE = 0,
    // Returns at once, value and state unchanged, in remittance-adjustment mode.
    PF_SKIP_IN_REMIT_ADJUST = 1u << 0,
};

struct ProcFnEntry {
    const char* key;
    ProcFn fn;
    unsigned flags;
    const char* name;  // the function's own name, for the key-rule test
};
// An entry whose name is taken from the function itself.
#define VQ_PROCFN(key, fn, flags) ProcFnEntry{key, fn, flags, #fn}

struct ErrFnEntry {
    const char* key;
    ErrFn fn;
    const char* name = nullptr;  // the function's own name, for the key-rule test
};
// A check entry whose name is taken from the function itself.
#define VQ_ERRFN(key, fn) ErrFnEntry{key, fn, #fn}

constexpr int kNameTblCapacity = 1800000;
constexpr int kMaxFnPerPos = 10;
constexpr int kBindElements = 31;    // elements 0..30
constexpr int kBindComponents = 21;  // components 0..20

struct ProcFnNameTbl {
    int count = 0;
    std::vector<ProcFnEntry> entries;
    std::unordered_map<std::string, int> index;
};
struct ErrFnNameTbl {
    int count = 0;
    std::vector<ErrFnEntry> entries;
    std::unordered_map<std::string, int> index;
};

extern ProcFnNameTbl stProcFnNameTbl;
extern ErrFnNameTbl stErrFnNameTbl;

// Adds a batch of entries to a name table (a key already present keeps its
// first function). Returns the number added.
int addProcFnNames(const ProcFnEntry* entries, int n);
int addErrFnNames(const ErrFnEntry* entries, int n);
void clearFnNameTables();

const ProcFnEntry* lookupProcFnEntry(const CString& key);
ProcFn lookupProcFn(const CString& key);
ErrFn lookupErrFn(const CString& key);

struct ProcPos {
    int elem, comp, n = 0;
    std::array<ProcFn, kMaxFnPerPos> fn{};
    std::array<unsigned, kMaxFnPerPos> flags{};
};
struct ErrPos {
    int elem, comp, n = 0;
    std::array<ErrFn, kMaxFnPerPos> fn{};
    std::array<CString, kMaxFnPerPos> msg;
};
struct SegBindings {
    std::vector<ProcPos> proc;  // sorted by (elem, comp)
    std::vector<ErrPos> err;    // sorted by (elem, comp)
    // Highest element with a processing function, and per element the
    // highest such component (-1: none): the positions a function may fill.
    int maxProcElem = -1;
    std::array<int, kBindElements> maxProcComp = filledMinusOne();
    static std::array<int, kBindElements> filledMinusOne() {
        std::array<int, kBindElements> a;
        a.fill(-1);
        return a;
    }
};
extern std::array<SegBindings, kMaxSegIDs> stSegBindings;

// Views of the bindings by position, as the tables are addressed in files.
int iNbrProcFn(int seg, int elem, int comp);
ProcFn pfProcFn(int seg, int elem, int comp, int slot);
int iNbrErrFn(int seg, int elem, int comp);
ErrFn pfErrFn(int seg, int elem, int comp, int slot);
CString sEMsg(int seg, int elem, int comp, int slot);

// Fills the check name table with every check of the engine.
void initializeErrFnNameTbl();

void initializeProcFnTbl();
void initializeErrFnTbl();
void loadErrCtlTbl(const CString& fileName);
void clearBindings();
