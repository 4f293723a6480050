// Claim check functions: each takes a copy of an element value, returns a
// T_ERR_CODE and counts its own result in iCritErr, iMinErr or iWarn.
#pragma once

#include <span>

#include "engine/binding.h"

// Every check of the engine, in the order the check name table is filled.
std::span<const ErrFnEntry> checkFunctions();
