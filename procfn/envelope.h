// Envelope helpers that other processing-function families call from code.
//
// The envelope family itself (ISA widths, transmission id, batch and ST
// control numbers, HL numbering) is reached through the name table; these
// two are exported because the payer-id functions build on them.
#pragma once

#include "platform/CString.h"

// A value beginning with "PREFIX" gets parameter PREFIX in place of those six
// characters, unless the rest already begins with it; any other value is
// left unchanged.
void insertConfigPrefix(CString& value);

// value := batch number, blank, bill number without leading zeros, blank,
// transmission id; cut to 30 characters.
void setBHT03(CString& value);
