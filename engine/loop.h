// The segment loop: one billing file in, one claim file, index file and two
// reports out.
#pragma once

#include <ostream>

#include "engine/segment.h"
#include "platform/CString.h"

namespace vq { class AppServices; }

CString ProcessBillFile(vq::AppServices* app);
// What the last ProcessBillFile put in place. Its outputs are the claim file,
// the index file and the reports; a run keeps them all (claimWritten), or
// the index file and reports alone when no bill was left to send and no
// claim file of an earlier run stands under the name, or none.
struct RunOutcome {
    bool claimWritten = false;
    bool outputsKept = false;
};
const RunOutcome& lastRunOutcome();
// "" when no file stands under the claim file's name; else a line break and
// the sentence that tells the user the claim file there is an earlier
// run's, for the message of a run that wrote none.
CString earlierClaimNote();
// Runs the processing functions bound to the segment; true when any ran.
bool processSegment(Segment& seg);
int doErrChk(Segment& seg, CString& sErrMsg, std::ostream& idx);
void incrementiSegCnt(int segId);
void decrementiSegCnt(int segId);
void composeResultMsg(CString& sMsg);

// Connection to the practice-management database for one run. The engine
// calls open before the first segment and close at every end of the run;
// open returns false when the parameters ask for a connection that fails.
struct PracticeDbHooks {
    bool (*open)() = nullptr;
    void (*close)() = nullptr;
    CString (*catalog)() = nullptr;  // the practice's catalog, for the failure text
};
void setPracticeDbHooks(PracticeDbHooks hooks);

// New-line insertion: after a segment read from the file, trigger names a
// record (> 0) whose lines are inserted after it; line builds line seq of
// that record into seg and returns false when the record has no such line.
struct NewLineHooks {
    int (*trigger)(const Segment& last) = nullptr;
    bool (*line)(int record, int seq, Segment& seg) = nullptr;
};
void setNewLineHooks(NewLineHooks hooks);
