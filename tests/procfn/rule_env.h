// Runs claim-rule processing functions through the segment loop, as a
// binding in "SegmentID.ctl" would: the flags of the name-table entry are
// honoured, so remittance-adjustment mode skips the flagged functions.
#pragma once

#include <gtest/gtest.h>

#include "engine/binding.h"
#include "engine/loop.h"
#include "engine/state.h"
#include "procfn/procfn_env.h"
#include "support/engine_env.h"

namespace vqtest {

constexpr int kRuleSegID = 13;

// Binds the function under key to element elem of segment kRuleSegID, runs
// the segment with value in that element and returns the element after it.
inline CString runBound(const char* key, const CString& value, int elem = 2) {
    ensureNameTables();
    const ProcFnEntry* e = lookupProcFnEntry(key);
    EXPECT_NE(e, nullptr) << key << " is not registered";
    if (!e) return value;
    ProcPos p;
    p.elem = elem;
    p.comp = 0;
    p.fn[0] = e->fn;
    p.flags[0] = e->flags;
    p.n = 1;
    stSegBindings[kRuleSegID].proc = {p};
    Segment seg;
    seg.iSegID = kRuleSegID;
    seg.sSegTag = "TST";
    seg[elem][0] = value;
    processSegment(seg);
    return seg[elem][0];
}

// Fresh parameters, claim variables and flags for each case.
class RuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureNameTables();
        resetAllVar();
        setParams({});
        setVars({});
        bRemitToAdjust = false;
        bNoNPI = false;
    }
    void TearDown() override {
        bRemitToAdjust = false;
        clearBindings();
    }
};

}  // namespace vqtest
