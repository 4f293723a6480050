// The four outputs of one "Process" run: the claim file, the index file and
// the two reports. Each is written to a temporary file beside its name by
// one background thread, and nothing appears under the names until the run
// puts its set in place: a run that fails or is killed leaves the outputs
// of an earlier run as they were, and a link planted under one of the names
// is replaced, its target never written.
#pragma once

#include <string>
#include <vector>

#include "platform/CString.h"
#include "platform/async_out.h"

class RunOutputs {
public:
    RunOutputs() = default;
    ~RunOutputs() { abandon(); }
    RunOutputs(const RunOutputs&) = delete;
    RunOutputs& operator=(const RunOutputs&) = delete;

    // Creates the temporary file of target behind file. On failure sets
    // sErrMsg to the message naming target and returns false.
    bool open(CString& sErrMsg, vq::AsyncOFStream& file, const CString& target);
    // Closes every file, the data on the disk; answers the targets of the
    // files whose write failed, in the order they were opened.
    std::vector<CString> finish();
    // Moves the files given into place in the order given and removes the
    // temporaries of the others. A move that fails stops there: the
    // temporaries not yet moved are removed, and failed names its target.
    bool commit(const std::vector<vq::AsyncOFStream*>& files, CString& failed);
    // Closes every file and removes every temporary.
    void abandon();

    vq::OutputThread writer;  // declared first: the files finish before it stops
    vq::AsyncOFStream err{writer}, rpt{writer}, xmit{writer}, idx{writer};

private:
    struct Entry {
        vq::AsyncOFStream* file;
        CString target;
        std::string temp;
    };
    std::vector<Entry> entries_;
};

// Message text of a run whose writes failed, one line per file.
CString writeFailureMsg(const std::vector<CString>& files);
