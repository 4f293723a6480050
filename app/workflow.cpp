#include "app/workflow.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "config/cfgparam.h"
#include "config/vqsql.h"
#include "engine/billfile.h"
#include "engine/ctlload.h"
#include "engine/loop.h"
#include "engine/structure.h"
#include "platform/app_services.h"
#include "platform/atomic_file.h"
#include "tables/ctlfile.h"
#include "tables/globals.h"

namespace {

const char* kProcessTitle = "Varnoquiste - Process Billing File";

bool fileExists(const CString& name) {
    struct stat st;
    return ::stat(name.c_str(), &st) == 0;
}

// A folder counts as present when it can be entered.
bool folderUsable(const CString& folder) {
    // An empty name stands for the current folder, since opendir fails on an empty string. Opening
    // also rejects a plain file of that name, which a mere existence test would accept.
    DIR* d = ::opendir(folder.IsEmpty() ? "." : folder.c_str());
    if (!d) return false;
    ::closedir(d);
    return true;
}

}  // namespace

// Tries the plain ".sent" name first and reads the folder only when that is missing. A folder that
// cannot be opened counts as not sent.
bool transmissionSent(const CString& claimFile) {
    if (fileExists(claimFile + ".sent")) return true;
    const std::string full = claimFile.str();
    const std::size_t slash = full.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : full.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? full : full.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    // Without a dot, or with only a leading one, there is no id to put a time stamp after, so the
    // plain name was the only candidate.
    if (dot == std::string::npos || dot == 0) return false;
    // id.clm -> id.<digits>.clm.sent: the time-stamped names of packaging
    // (14 digits) and of the modem upload (8 digits).
    const std::string stem = name.substr(0, dot) + ".", tail = name.substr(dot) + ".sent";
    DIR* d = ::opendir(folder.c_str());
    if (!d) return false;
    bool found = false;
    while (dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        // For "000000101.clm" the stem is "000000101." (10 characters) and the tail ".clm.sent"
        // (9), so a match needs at least 20. The length test comes first: it keeps the subtraction
        // below from wrapping and ensures stem and tail do not overlap.
        if (n.size() <= stem.size() + tail.size() || n.compare(0, stem.size(), stem) != 0 ||
            n.compare(n.size() - tail.size(), tail.size(), tail) != 0)
            continue;
        const std::string mid = n.substr(stem.size(), n.size() - stem.size() - tail.size());
        // "000000101.20260105.clm.sent" leaves "20260105" and matches. The number of digits is not
        // checked; the length test above has already excluded an empty middle, which would pass
        // here.
        if (mid.find_first_not_of("0123456789") == std::string::npos) {
            found = true;
            break;
        }
    }
    ::closedir(d);
    return found;
}

// Names are joined without a separator, so the output folder name must already end in "/". The
// sent name builds on the claim file name and has to follow it.
void setOutputNames(const CString& transID) {
    sCurXmitFilename = sCurOutputDirName + transID + ".clm";
    sSentXmitFilename = sCurXmitFilename + ".sent";
    sCurErrFilename = sCurOutputDirName + transID + ".err.html";
    sCurRptFilename = sCurOutputDirName + transID + ".rpt.html";
    sCurBillCpyFilename = sCurOutputDirName + transID + ".cpy";
    sCurBillIdxFilename = sCurOutputDirName + transID + ".cli";
}

void ensureRunFolder(const CString& folder, const char* what) {
    if (folderUsable(folder)) return;
    // The log names the insurance folder with a capital, the others without.
    std::string lower = what;
    // Shifts one capital letter to lower case, "Download" to "download"; what must therefore start
    // with a letter from A to Z.
    if (lower != "Insurance") lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
    outputSystemError(CString(what) + " directory: " + folder + "Not Found, creating...");
    // A failure is only logged, not returned, so the caller carries on and meets the missing
    // folder later.
    if (::mkdir(folder.c_str(), 0755) == 0) outputSystemError(CString(what) + " directory: " + folder + "Created.");
    else outputSystemError("System Error - Unable to create " + CString(lower) + " directory: " + folder);
}

namespace {
int gCommandDepth = 0;
bool gFailureShown = false;
}  // namespace

ConnectionFailureScope::ConnectionFailureScope() {
    if (gCommandDepth++ > 0) return;
    clearConnectionFailure();
    gFailureShown = false;
}

ConnectionFailureScope::~ConnectionFailureScope() {
    if (--gCommandDepth > 0) return;
    clearConnectionFailure();
    gFailureShown = false;
}

void showConnectionFailure(vq::AppServices* app) {
    std::string box;
    if (!takeConnectionFailure(box) || gFailureShown) return;
    gFailureShown = gCommandDepth > 0;
    outputSystemError(CString(kConnectionErrorCaption) + ": " + CString(box));
    showConnectionError(*app, box);
}

void StartProcess(vq::AppServices* app) {
    // The practice table is read again with the other tables: a
    // configuration database that cannot be reached is shown here, by the
    // run whose reload failed, and the run goes on with the tables it has.
    ConnectionFailureScope command;
    loadCtlTbl();
    showConnectionFailure(app);
    // A billing file whose envelopes cannot give one sound claim file is
    // refused before it is rewritten or given a transmission id: the check
    // runs beside the rewrite, which waits for it before either.
    StructureCheck check{CCurBillFile.getName()};
    int code =
        CCurBillFile.preProcess(sTransIDTrackerFilename, [&]() -> const StructureVerdict& { return check.verdict(); });
    if (CString bad = check.verdict().refusal; !bad.IsEmpty()) {
        bad += earlierClaimNote();
        outputSystemError(bad);
        app->ShowMessageBox(bad.str(), kProcessTitle, vq::MB_TYPE_OK);
        app->SetStatusMessage("Ready for process");
        return;
    }

    ensureRunFolder(sCurInsurDirName, "Insurance");
    ensureRunFolder(sCurDownloadDirName, "Download");
    ensureRunFolder(sCurOutputDirName, "Output");

    if (code == CPY_FAILED || code == CPY_NO_TRANS_ID) {
        app->ShowMessageBox("Cannot generate valid transmission ID.  Please try again later.", kProcessTitle,
                            vq::MB_TYPE_OK);
        return;
    }
    if (code == CPY_NEW_TRANS_ID) {
        sCurBillFilename = CCurBillFile.getName();
        setOutputNames(CCurBillFile.getTransID());
    }

    CString question = "Do you want to process transmission number: " + CCurBillFile.getTransID() + " in the " +
                       CCurBillFile.getName() + " claim for " + CConfigParam.getVal("NAME") + "?";
    if (app->ShowConfirmationDialog(question.str()) != vq::ANSWER_YES) return;
    if (fileExists(sCurXmitFilename) &&
        app->ShowMessageBox("Do you want to write over the existing file for this transmission?", kProcessTitle,
                            vq::MB_TYPE_YES_NO) != vq::ANSWER_YES)
        return;
    // Any sent form of this transmission's claim file counts as sent.
    if (transmissionSent(sCurXmitFilename) &&
        app->ShowMessageBox("This transmission number has already been sent.\r\nDo you want to reprocess this file?",
                            kProcessTitle, vq::MB_TYPE_YES_NO) != vq::ANSWER_YES)
        return;

    // The copy is made under a temporary name and put in place with the
    // run's other outputs, or not at all.
    const CString name = CCurBillFile.getName();
    std::string copyTemp;
    if (name.Right(4) != ".cpy") {
        if (int fd = vq::createTempFile(sCurBillCpyFilename.str(), copyTemp, 0644); fd >= 0) {
            ::close(fd);
            // A failed copy is logged by makeCpy; its empty file goes.
            const int made = CCurBillFile.makeCpy(CString(copyTemp), sTransIDTrackerFilename);
            if (made == CPY_FAILED || made == CPY_NO_TRANS_ID) {
                ::unlink(copyTemp.c_str());
                copyTemp.clear();
            }
        } else {
            outputSystemError("Error while copying input billing file " + name + " to " + sCurBillCpyFilename);
        }
    } else {
        sCurBillCpyFilename = name;
    }

    CString result = ProcessBillFile(app);
    const RunOutcome outcome = lastRunOutcome();
    if (!copyTemp.empty()) {
        if (outcome.outputsKept && std::rename(copyTemp.c_str(), sCurBillCpyFilename.c_str()) != 0)
            outputSystemError("Error while copying input billing file " + name + " to " + sCurBillCpyFilename);
        ::unlink(copyTemp.c_str());
    }
    int answer = app->ShowProcessDialog(result.str());
    // Only a claim file this run wrote is ready to send or removed: one an
    // earlier run left, beside a run that wrote none, stays as it was.
    if (outcome.claimWritten && answer != vq::ANSWER_CANCEL) {
        app->SetStatusMessage("Ready for transmit");
    } else {
        if (outcome.claimWritten) ::unlink(sCurXmitFilename.c_str());
        app->SetStatusMessage("Ready for process");
    }
}
