// Payment amounts and patient responsibility of secondary and tertiary
// claims: each amount element becomes an amount from, in this order of
// preference, the pay table, the practice database, the overrides typed
// into the bill (claim variables) and an estimate from the usual pay rate
// (dInsPayRate). The functions also keep the running amounts the claim
// checks compare, and the zero-fill flags of the claim and of the line.
//
// Amounts are exact (vq::Money) and written with two decimals rounded half
// away from zero. A failed database query writes its own text into the
// value ("SQL getClinicPaid Error" and the like), never an amount.
//
// The pay-table lookups are the functions registered under
// SETPROCEDURECODEALLOW and SETPROCEDURECODEVAL2; when none is registered a
// lookup gives the not-found text.
#pragma once

#include <span>

#include "engine/binding.h"
#include "platform/money.h"

// Paid amount of the current claim.
extern vq::Money dBillAmtPaid;

// The segment id whose element 2 holds the claim's paid amount, found by
// the look-ahead of the claim's patient responsibility.
constexpr int kSegIDClaimPaid = 3;

std::span<const ProcFnEntry> paymentFns();
