// Envelope structure of a billing or remittance file, checked before
// anything is written:
// one or more interchanges (ISA .. IEA), each of functional groups (GS ..
// GE) of transaction sets (ST .. SE), nothing outside them, every marked
// run closed. A file of another shape cannot become one sound claim file.
#pragma once

#include <mutex>
#include <string>
#include <thread>

#include "platform/CString.h"

// "" when the file's structure allows sound output; otherwise a message
// naming the line, the segment and what is wrong. kind names the file in
// the message ("billing file", "remittance file").
CString checkX12Structure(const CString& fileName, const char* kind);
inline CString checkBillStructure(const CString& fileName) { return checkX12Structure(fileName, "billing file"); }

// What the check says of a file, with whether the one-interchange rewrite of
// the billing file (CBillFile::preProcess) keeps the envelopes it took: then
// the check accepts the rewrite too, and need not read it again.
struct StructureVerdict {
    CString refusal;                    // "" when accepted
    bool rewriteKeepsEnvelopes = false; // only ever true when accepted
    char elementSep = 0;                // the separator the check read with
};
// The check with the element separator given: touches no global, so it may
// run on any thread.
StructureVerdict checkX12Structure(const CString& fileName, const char* kind, char elementSep);

// The check of a billing file run on a thread of its own while the main
// thread goes on (the rewrite reads the same file meanwhile). The separator
// of the parameter set is read when it starts; verdict() waits for the end.
class StructureCheck {
public:
    explicit StructureCheck(const CString& fileName, const char* kind = "billing file");
    ~StructureCheck();
    StructureCheck(const StructureCheck&) = delete;
    StructureCheck& operator=(const StructureCheck&) = delete;
    const StructureVerdict& verdict();

private:
    StructureVerdict verdict_;
    std::thread thread_;
    std::once_flag joined_;  // the verdict may be asked for from several threads
};
