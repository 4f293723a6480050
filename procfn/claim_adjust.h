// Claim adjustment and replacement: the TCN lookup that the conversion of a
// remittance into adjustment claims calls from code. The processing
// functions of the family are reached through the name table.
#pragma once

#include "platform/CString.h"

// The TCN of the first row of the TCN table whose member id and date of
// service equal these (whole texts, exact case); when no row matches, the
// text "ERROR - no TCN to match member <member> for DOS <date>".
CString getTCNValue(CString& sMember, CString& sDOS);
