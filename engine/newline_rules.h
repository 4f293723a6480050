// New-line insertion rules: which record of the new-line table follows a
// segment read from the billing file, and how one line of a record is built
// into a segment.
//
// The segment loop asks checkNewLineTrigger once about every segment read
// from the file, after that segment went through processing, checks and
// writing; inserted segments are never asked. The rules read the parameters
// in force and the claim variables afresh at each call, and some of them
// store claim variables or flags as they match.
#pragma once

#include "engine/segment.h"
#include "platform/CString.h"

// The number of the new-line record that must follow seg, or 0. Always
// clears bDeletedDetailPR (after the rule that reads it).
int checkNewLineTrigger(const Segment& seg);

// Builds line sSeq of record sTriggerNo (exact texts) into seg and returns
// true; false when the record has no such line. Every element and component
// is emptied first, so nothing of the segment seg held before leaks into
// the new one; the segment id and line number are kept, and the tag too
// unless a row of field 0 sets it. The caller looks the segment id up.
bool processNewLineRecord(Segment& seg, CString sTriggerNo, CString sSeq);

// Answers the rules need from the provider and practice-database families.
// An unset hook answers "not found": no referring-NPI line, and today's date
// as the clinic adjudication date.
struct NewLineRuleHooks {
    // The referring provider's NPI into npi, true when found.
    bool (*findRefProvNPIValue)(CString& npi) = nullptr;
    // The clinic adjudication date (CCYYMMDD) into date, true when found.
    bool (*getClinicAdjudDateSQL)(CString& date) = nullptr;
};
void setNewLineRuleHooks(NewLineRuleHooks hooks);

// Plugs checkNewLineTrigger and processNewLineRecord into the segment loop.
void installNewLineHooks();
