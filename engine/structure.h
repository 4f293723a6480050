// Envelope structure of a billing or remittance file, checked before
// anything is written:
// one or more interchanges (ISA .. IEA), each of functional groups (GS ..
// GE) of transaction sets (ST .. SE), nothing outside them, every marked
// run closed. A file of another shape cannot become one sound claim file.
#pragma once

#include <string>

#include "platform/CString.h"

// "" when the file's structure allows sound output; otherwise a message
// naming the line, the segment and what is wrong. kind names the file in
// the message ("billing file", "remittance file").
CString checkX12Structure(const CString& fileName, const char* kind);
inline CString checkBillStructure(const CString& fileName) { return checkX12Structure(fileName, "billing file"); }
