// Calls processing functions through the name table, as the segment loop
// does, with a parameter set and claim variables chosen per case.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "config/cfgparam.h"
#include "engine/binding.h"
#include "engine/state.h"
#include "procfn/registry.h"
#include "tables/varsub.h"

namespace vqtest {

using Params = std::vector<std::pair<std::string, std::string>>;

// Replaces the parameter set with exactly these tags and values.
inline void setParams(const Params& params) {
    std::vector<ConfigParam::CfgRecord> recs;
    for (const auto& [tag, value] : params) recs.push_back({tag, value, "c"});
    CConfigParam.load("c", "P", "I", std::move(recs));
}

// Replaces the claim variables: each entry is "<NAME>value".
inline void setVars(const std::vector<std::string>& vars) {
    stVarSubTbl.reset();
    for (const std::string& v : vars) {
        CString t(v);
        addVarSubEntry(t);
    }
}

// Runs the function registered under key on value and returns the result.
inline CString callFn(const char* key, CString value) {
    if (!lookupProcFn("SAVETRANSMISSIONID")) initializeProcFnNameTbl();
    ProcFn fn = lookupProcFn(key);
    EXPECT_NE(fn, nullptr) << key << " is not registered";
    if (fn) fn(value);
    return value;
}

// True when the keyword check ("FINDERRORKEYWORD"), bound to the element,
// would report the value.
inline bool keywordCheckReports(const CString& value) {
    if (!lookupErrFn("FINDERRORKEYWORD")) initializeErrFnNameTbl();
    ErrFn check = lookupErrFn("FINDERRORKEYWORD");
    EXPECT_NE(check, nullptr);
    return check && check(value) != NO_ERR;
}

}  // namespace vqtest
