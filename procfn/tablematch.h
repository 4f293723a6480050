// Table matching: pay amounts, replacement procedure and rate codes, and the
// replacement control and values tables. Exported for the families that
// call these lookups from code (billing provider, payments, zero fill).
#pragma once

#include "platform/CString.h"
#include "tables/patindex.h"
#include "tables/replacement.h"

// Keys of the last pay-table lookup; a later lookup with the value "LOOKUP"
// reuses them. They live for the whole program, across runs.
struct MatchTbl {
    int count = 0;  // keys before the first empty one, 0 to 5
    vq::PartsIndex::Parts key;
};
extern MatchTbl stMatchTbl;

// Pay-table lookups: "ALLOW" followed by the allowed amount / the paid
// amount of the first matching row, times <UNITS> when that is above 1;
// "NotOnPayTable " / "NotOnPayTable: " when no row matches.
void setProcedureCodeAllow(CString& value);
void setProcedureCodeVal2(CString& value);

// The procedure-table lookup under prefix ("RATEFOR", "PROCFOR") followed
// by the values of RATEMATCH1..5; no matching row leaves value unchanged.
void processRateProcLookup(CString& value, CString prefix);

// Replaces value through the replacement tables under the asking function's
// key name. Leaves value unchanged when no replacement tables are in use,
// the key has no control row, or (unless the row demands one) no value row
// matches; writes a text beginning with "ERROR function " for a bad control
// row or a missing demanded value.
void globalReplacementControl(CString name, CString& value);

// First control row whose function name equals name exactly, copied into row.
void readReplacementControl(CString name, RplCtlRow& row, bool& found);
// First value row whose table name and codes 1..codeCount match the probe's
// as patterns; its three replacement values are copied into the probe.
void searchReplacementTable(int codeCount, RplValuesRow& probe, bool& found);
