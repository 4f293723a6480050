// The segment loop: one billing file in, one claim file, index file and two
// reports out.
#pragma once

#include <functional>
#include <memory>
#include <ostream>

#include "engine/segment.h"
#include "platform/CString.h"
#include "platform/written_mark.h"

namespace vq { class AppServices; }

CString ProcessBillFile(vq::AppServices* app);
// A run that reads the rewrite of the billing file as it is written
// (CBillFile::openWritten), beside the check of the file, before either has
// ended. keep waits for both and says whether the run may have any effect
// beyond its own temporary outputs; it is asked before the practice database
// is opened and before any output is put in place, and answers the same
// every time. Until it answers, the run's system-error entries are held
// back: they are logged when it answers true and dropped otherwise, and then
// the run leaves nothing and returns "".
struct FollowedRewrite {
    std::shared_ptr<vq::WrittenMark> mark;
    std::function<bool()> keep;
};
CString ProcessBillFile(vq::AppServices* app, const FollowedRewrite* rewrite);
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
// Runs the processing functions bound to the segment; true when one of them
// changed the value it was handed (a segment none changed writes as it was
// read, where that is its written form).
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
    bool (*wanted)() = nullptr;      // whether open connects (null: it may)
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
