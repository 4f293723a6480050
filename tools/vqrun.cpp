// Headless driver of the "Process" road, for tests, the benchmark and
// diagnosis: vqrun --data DIR [--config DIR] (--params FILE | --practice P
// --ins I) [--now SECONDS] --out DIR BILLFILE. The parameters come from a file of "TAG:
// value" lines, or for a practice and insurance from the configuration
// database named by the data folder's "connectionTable.ctl". Loads the
// tables, checks the billing file, rewrites it one segment per line (a blank
// ISA13 drawn from the tracker), copies it to ".cpy" and runs the
// conversion; the outputs are named after the transmission id. --now pins
// the clock (seconds since 1970, time zone UTC) so that the outputs of a
// billing file are the same from day to day (the benchmark checks them).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <future>
#include <thread>
#include <vector>

#include "tools/driver_setup.h"
#include "tools/options.h"
#include "config/cfgparam.h"
#include "config/practice.h"
#include "config/vqsql.h"
#include "engine/billfile.h"
#include "engine/binding.h"
#include "engine/ctlload.h"
#include "engine/loop.h"
#include "engine/practice_db.h"
#include "engine/report.h"
#include "engine/structure.h"
#include "platform/app_services.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "procfn/registry.h"
#include "tables/connection_info.h"
#include "tables/globals.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: vqrun --data DIR [--config DIR] (--params FILE | --practice P --ins I) [--now SECONDS]\n"
                 "             --out DIR BILLFILE\n"
                 "BILLFILE is rewritten in place, one segment per line; a blank ISA13 gets the next\n"
                 "transmission id of the data folder's tracker.\n"
                 "Exit status: 0 with a claim file, 3 when every bill was left out (no claim file),\n"
                 "1 when the run failed or the file was refused (no claim file, the billing file unchanged).\n"
                 "A run that writes no claim file leaves the outputs of an earlier run of the same id as\n"
                 "they were, and says so.\n");
    return 2;
}


bool endsWith(const std::string& s, const char* tail) {
    std::size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A write beyond a file-size limit is an error the run reports, not the
    // end of the program.
    std::signal(SIGXFSZ, SIG_IGN);
    std::string data, params, out, bill, config, practice, ins, now;
    std::vector<std::string> plain;
    if (!vqdriver::parseOptions(argc, argv,
                                {{{"--data", &data}, {"--params", &params}, {"--out", &out}, {"--config", &config},
                                  {"--practice", &practice}, {"--ins", &ins}, {"--now", &now}},
                                 {},
                                 &plain}) ||
        plain.size() != 1)
        return usage();
    bill = plain[0];
    if (data.empty()) data = vq::programFolder() + "data/";
    bool fromDb = !practice.empty() || !ins.empty();
    if (bill.empty() || out.empty() || (fromDb ? practice.empty() || ins.empty() || !params.empty() : params.empty()))
        return usage();

    if (!now.empty()) {
        char* end = nullptr;
        long long t = std::strtoll(now.c_str(), &end, 10);
        if (end == now.c_str() || *end != '\0' || t < 0) return usage();
        vq::setTimeZone("UTC");
        vq::setClock([t] { return static_cast<std::time_t>(t); });
    }
    setDataFolder(CString(data));
    loadDataFolderSettings();
    if (fromDb) {
        loadConnectionInfoTbl(sDfltConnectionInfoTblName);
        sSelectedPractice = CString(practice);
        sSelectedInsurance = CString(ins);
        if (CConfigParam.loadFromFile(sSelectedPractice, sSelectedInsurance) != 0) {
            std::string box;
            if (takeConnectionFailure(box)) std::fprintf(stderr, "vqrun: Connection Error: %s\n", box.c_str());
            else std::fprintf(stderr, "vqrun: no parameters for practice %s and insurance %s\n", practice.c_str(), ins.c_str());
            return 1;
        }
        // The practice table gives the practice-management catalog; each
        // run's table load reads it again.
        setPracticeTableReloadHook([] { CCurPracticeTbl.loadFromFile(); });
    } else if (!vqdriver::loadParamsFile(params, "vqrun")) {
        return 1;
    }
    installPracticeDbHooks();
    vqdriver::setUpRun(data, config);

    if (CCurBillFile.open(CString(bill)) != BILL_FILE_VALID) {
        std::fprintf(stderr, "vqrun: Cannot open Billing file %s.\nPlease select another billing file.\n", bill.c_str());
        return 1;
    }
    T_BILL_FILE_STATE state = CCurBillFile.isValid();
    CCurBillFile.close();
    if (state != BILL_FILE_VALID) {
        std::fprintf(stderr, "vqrun: %s is not a billing file for these parameters (state %d):\n%s\n", bill.c_str(),
                     static_cast<int>(state), billFileStateMessage(state, true).c_str());
        return 1;
    }
    // The envelopes are checked beside the rewrite, which draws no id and
    // replaces nothing before the check has passed: a refused file and the
    // tracker stay as they are. The check's refusal comes before any other.
    StructureCheck check{CString(bill)};
    // The outputs are named after ISA13: an id that cannot name a file is
    // refused before the billing file is rewritten too. A blank one is drawn
    // from the tracker, always nine digits.
    std::string given = CCurBillFile.getTransID().str();
    // A refusal says whether a claim file of this id is there already.
    sCurXmitFilename.Empty();
    if (given.find_first_not_of(' ') != std::string::npos && vq::isSafeFileName(given))
        sCurXmitFilename = CString(vq::joinPath(out, given) + ".clm");
    auto refused = [&] {
        const CString& bad = check.verdict().refusal;
        if (!bad.IsEmpty()) std::fprintf(stderr, "vqrun: %s%s\n", bad.c_str(), earlierClaimNote().c_str());
        return !bad.IsEmpty();
    };
    if (given.find_first_not_of(' ') != std::string::npos && !vq::isSafeFileName(given)) {
        if (!refused()) std::fprintf(stderr, "vqrun: ISA13 of %s cannot name a file: %s\n", bill.c_str(), given.c_str());
        return 1;
    }
    auto rewriteFailed = [&](int code, const std::string& readError) {
        if (code != CPY_FAILED && code != CPY_NO_TRANS_ID) return false;
        std::fprintf(stderr, "vqrun: %s\n", kTransIDFailureMsg);
        // Why the rewrite failed, when it was the billing file itself.
        if (!readError.empty()) std::fprintf(stderr, "vqrun: %s\n", readError.c_str());
        return true;
    };
    auto nameOutputs = [&](const std::string& id) {
        ::mkdir(out.c_str(), 0755);
        std::string stem = vq::joinPath(out, id);
        sCurBillFilename = CString(bill);
        sCurXmitFilename = CString(stem + ".clm");
        sCurBillIdxFilename = CString(stem + ".cli");
        sCurErrFilename = CString(stem + ".err.html");
        sCurRptFilename = CString(stem + ".rpt.html");
        sCurBillCpyFilename = CString(stem + ".cpy");
    };
    auto gate = [&]() -> const StructureVerdict& { return check.verdict(); };
    // A file that gives its transmission id is run as it is rewritten: the
    // run reads the rewrite as it is written, beside the check, and keeps
    // its outcome only once the check has passed and the rewrite is in
    // place; a refusal or a failed rewrite is told as when they come first.
    // A blank id is drawn once the whole file is read, so such a file is
    // rewritten first.
    const bool follow = given.find_first_not_of(' ') != std::string::npos;
    auto mark = std::make_shared<vq::WrittenMark>();
    std::promise<int> rewriteDone;
    std::shared_future<int> rewritten = rewriteDone.get_future().share();
    std::string rewriteError;
    std::jthread rewriter;
    if (follow) {
        nameOutputs(given);
        rewriter = std::jthread([&] {
            int code = CPY_FAILED;
            try {
                CBillFile file;
                if (file.open(CString(bill)) == BILL_FILE_VALID) code = file.preProcess(sTransIDTrackerFilename, gate, mark);
                rewriteError = file.readError();
            } catch (const std::exception& e) {
                rewriteError = e.what();
            }
            // A rewrite that never started its file tells the reader too.
            if (code == CPY_FAILED || code == CPY_NO_TRANS_ID) mark->fail();
            rewriteDone.set_value(code);
        });
    } else {
        int code = CCurBillFile.preProcess(sTransIDTrackerFilename, gate);
        if (refused()) return 1;
        if (rewriteFailed(code, CCurBillFile.readError())) return 1;
        rewriteDone.set_value(code);
        std::string id = CCurBillFile.getTransID().str();
        if (!vq::isSafeFileName(id)) {
            std::fprintf(stderr, "vqrun: ISA13 of %s cannot name a file: %s\n", bill.c_str(), id.c_str());
            return 1;
        }
        nameOutputs(id);
    }
    auto rewriteKept = [&] {
        const int code = rewritten.get();
        return check.verdict().refusal.IsEmpty() && code != CPY_FAILED && code != CPY_NO_TRANS_ID;
    };
    // A copy that is processed again is not copied once more. The copy is
    // made of the rewrite once it is in place, while the run reads it, under
    // a temporary name: it is put in place with the run's other outputs, or
    // not at all.
    bool copied = true;
    std::string why, copyTemp;
    std::jthread copier;
    if (endsWith(bill, ".cpy")) {
        sCurBillCpyFilename = CString(bill);
    } else if (int fd = vq::createTempFile(sCurBillCpyFilename.str(), copyTemp, 0644, &why); fd < 0) {
        copied = false;
    } else {
        ::close(fd);
        copier = std::jthread([&, from = sCurBillFilename.str()] {
            if (!rewriteKept()) {
                copied = false;
                return;
            }
            copied = vq::copyFileAtomic(from, copyTemp, 0644, &why);
        });
    }

    vq::NullAppServices app;
    const FollowedRewrite followed{mark, rewriteKept};
    CString result = ProcessBillFile(&app, follow ? &followed : nullptr);
    if (copier.joinable()) copier.join();
    if (follow) {
        rewriter.join();
        if (refused() || rewriteFailed(rewritten.get(), rewriteError)) {
            if (!copyTemp.empty()) ::unlink(copyTemp.c_str());
            return 1;
        }
    }
    const RunOutcome outcome = lastRunOutcome();
    if (!copyTemp.empty()) {
        if (copied && outcome.outputsKept && std::rename(copyTemp.c_str(), sCurBillCpyFilename.c_str()) != 0) {
            copied = false;
            why = std::strerror(errno);
        }
        ::unlink(copyTemp.c_str());
    }
    if (!copied) std::fprintf(stderr, "vqrun: no copy written to %s: %s\n", sCurBillCpyFilename.c_str(), why.c_str());
    std::printf("%s\n", result.c_str());
    if (result.Left(13) != "Valid Claims:") return 1;
    if (outcome.outputsKept) {
        std::printf("claim file:  %s\n", outcome.claimWritten ? sCurXmitFilename.c_str() : "(none: no bill was valid)");
        std::printf("index file:  %s\n", sCurBillIdxFilename.c_str());
        std::printf("error report: %s\n", sCurErrFilename.c_str());
        std::printf("claim report: %s\n", sCurRptFilename.c_str());
        std::printf("copy:         %s\n", sCurBillCpyFilename.c_str());
    }
    // A run whose every bill was left out has nothing to send: a script must
    // not take it for a claim file ready to transmit.
    if (!outcome.claimWritten) {
        if (outcome.outputsKept)
            std::fprintf(stderr, "vqrun: no bill passed its checks, so no claim file was written; the error report says why\n");
        else
            std::fprintf(stderr, "vqrun: no bill passed its checks, so no claim file was written; the claim file, index file "
                                 "and reports in %s are an earlier run's\n", out.c_str());
        return 3;
    }
    return 0;
}
