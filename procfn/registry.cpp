#include "procfn/registry.h"

std::vector<std::span<const ProcFnEntry>> allProcFnFamilies() {
    return {claimStateFns(), envelopeFns(), paramDefaultFns(), paymentSqlFns(), paymentFns(), scrubFns()};
}

void initializeProcFnNameTbl() {
    for (auto family : allProcFnFamilies()) addProcFnNames(family.data(), static_cast<int>(family.size()));
}
