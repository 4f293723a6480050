// Payer helpers that other processing-function families call from code.
#pragma once

#include "platform/CString.h"

// Builds the payer key of the payer-id and licence-type tables into
// selector: the claim's payer id (through the special-procedure payer, the
// configured prefix and, for a selector starting with "I", the insurance
// payer id, otherwise the primary payer id), followed by <INSCUST10>,
// upper-cased. Building it saves that payer id as the payer of the bill.
void getMatchPayor(CString& selector);
