// Provider reference qualifiers: which qualifier a payer accepts for a
// provider REF, and the licence-type table that maps a licence code, payer
// and insurance to that qualifier and to a number of leading characters to
// strip from the licence number.
#pragma once

#include "platform/CString.h"

// Leading characters STRIPLICENSEPREFIX removes from the next licence
// number. SETPROVLICTYPE clears it and sets it on a licence-type match;
// the segment loop resets it at every claim and at run start.
extern int iSavedLicCharStrip;

// Licence-type table lookup for a change request: the first row whose
// identifier pattern matches identifier, whose licence code equals code,
// whose payer pattern matches the payer key of selector ("I" the insurance's
// payer id, anything else the primary payer id), whose length (less the
// strip count) is identifier's length or "*", and whose insurance column is
// "*" or contains the saved insurance name. True: licType and strip set from
// the row. False: both unchanged. Building the payer key saves the payer id
// of the bill either way.
bool findProvLicType(CString identifier, CString code, CString selector, CString& licType, CString& strip);
