#include "engine/checks.h"

namespace {
const ErrFnEntry kChecks[] = {
    {"", nullptr},
};
}  // namespace

std::span<const ErrFnEntry> checkFunctions() { return std::span<const ErrFnEntry>(kChecks, 0); }

void initializeErrFnNameTbl() {
    auto checks = checkFunctions();
    addErrFnNames(checks.data(), static_cast<int>(checks.size()));
}
