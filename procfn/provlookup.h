// Lookups the provider families share with the payer and replacement rules:
// the payer key of the payer-type and licence-type tables, and the
// replacement-table lookup under a function's key.
//
// They sit in a namespace of their own so that they cannot collide with the
// payer and replacement families' versions of the same rules.
#pragma once

#include "platform/CString.h"

namespace vqprov {

// Builds the payer key in selector: <PAYORID> (the special-procedure payer
// <INSCUST15> when <SPECPROC> is "PAYR"), given the configured prefix, then
// the insurance's own payer id (selector beginning with "I") or the primary
// payer id (any other or empty selector), followed by <INSCUST10>, upper-
// cased. The payer id chosen becomes the payer of the bill (sSavedIDPayor
// and the reader's payer marker). Variables the bill lacks keep their names.
void getMatchPayor(CString& selector);

// Replaces value through the replacement tables under the function key name.
// Does nothing unless RPLCTLTBL is set or the system-wide table is in use,
// or when no control row names the function. A bad control row or a value
// that must be found and is not writes a text beginning with "ERROR".
void globalReplacementControl(const CString& name, CString& value);

}  // namespace vqprov
