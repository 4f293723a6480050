// Holds a family's constant table against the keys its functions must be
// registered under, and against the set that returns at once in
// remittance-adjustment mode.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>
#include <vector>

#include "engine/binding.h"
#include "platform/CString.h"
#include "procfn/registry.h"

namespace vqtest {

inline void expectFamilyKeys(std::span<const ProcFnEntry> family, const std::vector<std::string>& keys,
                             const std::set<std::string>& skipInRemitAdjust) {
    if (!lookupProcFn("SAVETRANSMISSIONID")) initializeProcFnNameTbl();
    std::vector<std::string> got;
    for (const ProcFnEntry& e : family) {
        got.push_back(e.key);
        EXPECT_EQ(e.key, vq::upper(e.name)) << "key is not the function's name upper-cased";
        EXPECT_NE(e.fn, nullptr) << e.key;
        EXPECT_EQ(lookupProcFn(CString(e.key)), e.fn) << e.key << " does not reach the name table";
        EXPECT_EQ((e.flags & PF_SKIP_IN_REMIT_ADJUST) != 0, skipInRemitAdjust.count(e.key) != 0) << e.key;
    }
    EXPECT_EQ(got, keys);
}

}  // namespace vqtest
