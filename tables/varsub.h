// Claim variables: named values ("<PATREL>") held for one run, written by
// processing functions and substituted wherever a whole value names one.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/CString.h"

constexpr int kMaxVarSub = 1000;

struct VarSubDefTbl {
    int count = 0;
    std::vector<CString> name;
    std::vector<CString> value;
    std::unordered_map<std::string, int> index;  // name -> row
    void reset();
};

extern VarSubDefTbl stVarSubTbl;

void addVarSubEntry(CString& text);
void doVarSub(CString& text);
CString getVarValue(CString name);
CString getVarValueN(CString name);
// Takes a variable out of the table, as if it had never been stored.
void removeVarSubEntry(const CString& name);
// A variable's value as stored (not upper-cased); false when not held.
bool getVarStored(const CString& name, CString& value);
