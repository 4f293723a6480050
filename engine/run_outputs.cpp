/*
 * Keeps one entry per output, pairing its stream and target with a temporary name that is emptied
 * once the file has been moved into place. The order is open, finish, then commit or abandon;
 * commit looks at no stream's state, so the caller must act on finish's answer first.
 */
#include "engine/run_outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/atomic_file.h"

bool RunOutputs::open(CString& sErrMsg, vq::AsyncOFStream& file, const CString& target) {
    std::string temp, why;
    int fd = vq::createTempFile(target.str(), temp, 0666, &why);
    // Written blocks go on to the disk as they are written, so the sync
    // before the rename has little left to wait for.
    if (fd < 0 || !file.adopt(fd, true)) {
        // No entry exists yet, so abandon would not remove this temporary.
        if (fd >= 0) {
            ::close(fd);
            ::unlink(temp.c_str());
        }
        sErrMsg = "System error while create file " + target + " for processing.\r\nPlease contact technical support.";
        return false;
    }
    entries_.push_back(Entry{&file, target, std::move(temp)});
    return true;
}

std::vector<CString> RunOutputs::finish() {
    std::vector<CString> failed;
    for (Entry& e : entries_) {
        e.file->flush();
        // Read before the close as well as after it, so a failure at either step counts.
        bool good = e.file->good();
        e.file->close(true);
        if (!good || !e.file->good()) failed.push_back(e.target);
    }
    return failed;
}

bool RunOutputs::commit(const std::vector<vq::AsyncOFStream*>& files, CString& failed) {
    bool ok = true;
    for (vq::AsyncOFStream* f : files) {
        for (Entry& e : entries_) {
            if (e.file != f || e.temp.empty()) continue;
            if (ok && std::rename(e.temp.c_str(), e.target.c_str()) == 0) {
                e.temp.clear();
            } else if (ok) {
                // Later files are now skipped: if B fails among A, B, C, then A stays in place and
                // abandon unlinks the temporaries of B and C.
                ok = false;
                failed = e.target;
            }
        }
    }
    abandon();
    return ok;
}

void RunOutputs::abandon() {
    for (Entry& e : entries_) {
        e.file->close();
        if (!e.temp.empty()) ::unlink(e.temp.c_str());
    }
    // With no entries left, the destructor's call after a commit does nothing.
    entries_.clear();
}

CString writeFailureMsg(const std::vector<CString>& files) {
    CString msg;
    for (const CString& f : files) msg += "System error while writing file " + f + ".\r\n";
    return msg + "Please contact technical support.";
}
