// The segment loop: one billing file in, one claim file, index file and two
// reports out.
#pragma once

#include <ostream>

#include "engine/segment.h"
#include "platform/CString.h"

namespace vq { class AppServices; }

CString ProcessBillFile(vq::AppServices* app);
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
