// Provider NPIs through the version table, the group-or-individual decision
// for the billing provider, and its tax id and qualifier.
//
// The version table maps (version setting, lookup key) to the claim
// variable that holds an identifier in that export version, since where the
// practice system puts NPIs and legacy ids changed between versions. Every
// helper reads the parameters and claim variables afresh at each call.
#pragma once

#include "platform/CString.h"
#include "engine/state.h"

// The referring provider goes out with its NPI only. Set by the licence-type
// rule, cleared by CLEARUSEREFERNPIONLY; never reset by the engine.
// useReferNPIonly lives with the engine state (engine/state.h).

// Version-table lookup of key (FINDNPIFAC, FINDNPIREF, FINDNPIGROUP, ...)
// for VERSIONSETTING ("" searches the SET11 rows). Only the first row of a
// (version, key) pair is used. True: key := the identifier (upper-cased).
// False: key := "Value for V was empty." when the row's variable V is
// absent or empty, or key unchanged when no row matches.
bool getNPIVal(CString& key);

// The referring provider's NPI: true and out := it, or false with out unchanged.
bool findRefProvNPIValue(CString& out);

// level := "FINDNPIGROUP" for a group billing provider, else "FINDNPIPROV".
// A Medicaid physician on a file that is not 5010 (and <INSPROCTYPE> not
// "OP") is a group only in the pay-to loop (last NM1 entity "87"); anyone
// else is a group when <PRACTPROVID> substituted is not empty.
void determineBillProviderLevel(CString& level);
// level := "FINDLEGGROUP" or "FINDLEGPROV", following determineBillProviderLevel.
void determineLegacyProviderLevel(CString& level);

// The tax id and its qualifier ("EI" or "SY") of the group (level
// "FINDNPIGROUP") or the individual provider (any other level), by the
// tax-id table and the bill's tax and social-security variables.
void findProvTaxIDandType(CString level, CString& taxId, CString& taxType);

// What the writing functions put into an element: the identifier of a
// successful lookup, the lookup's own error text, or, when the version table
// has no row for the key, a text the keyword check rejects (the bare key
// would otherwise reach the payer as an identifier).
CString npiLookupResult(const CString& key);

// The value of claim variable name for an element: its value, or for a
// variable the bill lacks a text the keyword check rejects ("NOT FOUND"
// would otherwise reach the payer as a name or id).
CString providerVarValue(const CString& name);
