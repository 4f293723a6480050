// The processing-function name table: every family's table gathered once at
// start-up.
#pragma once

#include <span>
#include <vector>

#include "engine/binding.h"

// Each family exports its constant table.
std::span<const ProcFnEntry> claimStateFns();
std::span<const ProcFnEntry> envelopeFns();
std::span<const ProcFnEntry> paramDefaultFns();
std::span<const ProcFnEntry> patRelFns();
std::span<const ProcFnEntry> wcAutoFns();
std::span<const ProcFnEntry> deletionFns();
std::span<const ProcFnEntry> versionRuleFns();
std::span<const ProcFnEntry> drugDataFns();
// The drug values saved from the billing file for the current line are
// taken back (the line or claim ends); when the bill's variables were
// emptied, only the record of them goes.
void forgetSavedDrugValues(bool tableEmptied);
std::span<const ProcFnEntry> claimAdjustFns();
std::span<const ProcFnEntry> diagnosisFns();
std::span<const ProcFnEntry> providerNpiFns();
std::span<const ProcFnEntry> providerIdFns();
std::span<const ProcFnEntry> providerLicFns();
std::span<const ProcFnEntry> payerFns();
std::span<const ProcFnEntry> tableMatchFns();
std::span<const ProcFnEntry> overrideFns();
std::span<const ProcFnEntry> paymentSqlFns();
std::span<const ProcFnEntry> paymentFns();
std::span<const ProcFnEntry> scrubFns();

// All families, in registry order.
std::vector<std::span<const ProcFnEntry>> allProcFnFamilies();

void initializeProcFnNameTbl();
