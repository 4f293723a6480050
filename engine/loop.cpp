#include "engine/loop.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <vector>

#include "config/cfgparam.h"
#include "engine/billfile.h"
#include "engine/binding.h"
#include "engine/report.h"
#include "engine/run_outputs.h"
#include "engine/state.h"
#include "engine/structure.h"
#include "engine/writer.h"
#include "platform/app_services.h"
#include "platform/async_out.h"
#include "platform/atomic_file.h"
#include "tables/ctlfile.h"
#include "tables/globals.h"
#include "tables/strutil.h"

namespace {
PracticeDbHooks gDb;
RunOutcome gOutcome;
NewLineHooks gNewLine;

// Publishes the running count a few times a second at most.
class StatusThrottle {
public:
    explicit StatusThrottle(vq::AppServices* app) : app_(app) {}
    // Runs for every segment: the test that nothing is due stays inline.
    [[gnu::always_inline]] void update(int bills, bool force = false) {
        if (!app_ || (bills == last_ && !force)) return;
        // Look at the clock only now and then.
        if (!force && (++calls_ & 63) != 0) return;
        publish(bills, force);
    }

private:
    [[gnu::noinline]] void publish(int bills, bool force) {
        auto t = std::chrono::steady_clock::now();
        if (!force && t - lastTime_ < std::chrono::milliseconds(200)) return;
        last_ = bills;
        lastTime_ = t;
        app_->SetStatusMessage("Total Number of Bills Processed: " + std::to_string(bills));
    }

    vq::AppServices* app_;
    int last_ = -1;
    unsigned calls_ = 0;
    std::chrono::steady_clock::time_point lastTime_{};
};
}  // namespace

void setPracticeDbHooks(PracticeDbHooks hooks) { gDb = hooks; }
void setNewLineHooks(NewLineHooks hooks) { gNewLine = hooks; }
const RunOutcome& lastRunOutcome() { return gOutcome; }

CString earlierClaimNote() {
    struct stat st;
    if (sCurXmitFilename.IsEmpty() || ::lstat(sCurXmitFilename.c_str(), &st) != 0) return CString();
    return "\r\nThe claim file " + sCurXmitFilename +
           " of an earlier run of this transmission id is still there: this run did not write it.";
}

void incrementiSegCnt(int segId) {
    auto counted = [] {
        iSegCnt += 1;
        sXmitWrittenFlag.Empty();
    };
    auto notCounted = [] { sXmitWrittenFlag = "NO"; };
    bool repeatedBatchHeader = iBHTCount > 1 && sOneBatch != "NO";
    switch (segId) {
        case SEGID_BHT:
            iBHTCount += 1;
            repeatedBatchHeader = iBHTCount > 1 && sOneBatch != "NO";
            [[fallthrough]];
        case SEGID_BHT_GROUP1:
        case SEGID_BHT_GROUP2:
        case SEGID_BHT_GROUP3:
        case SEGID_BHT_GROUP4:
            // A repeated batch header is not written, so it is not counted,
            // whatever the X12 version.
            if (repeatedBatchHeader) notCounted();
            else counted();
            break;
        case SEGID_GS:
            iSegCntSave = iSegCnt;
            if (firstGS) counted();
            else notCounted();
            break;
        case SEGID_ISA:
            if (firstISA) counted();
            else notCounted();
            break;
        case SEGID_ST:
            iHLNumSave = iHLNum;
            iSegCntBill = iSegCnt;
            if (firstST) {
                iSegCnt = 1;
                sXmitWrittenFlag.Empty();
            } else {
                notCounted();
            }
            break;
        case SEGID_SE:
            if (lastRecords) counted();
            else notCounted();
            break;
        case SEGID_GE:
        case SEGID_IEA:
        case SEGID_NEVER_WRITTEN:
        case SEGID_DROPPED:
            notCounted();
            break;
        default:
            counted();
            break;
    }
}

void decrementiSegCnt(int /*segId*/) {
    iSegCnt -= 1;
    sXmitWrittenFlag = "NO";
}

bool processSegment(Segment& seg) {
    if (seg.iSegID < 0 || seg.iSegID >= kMaxSegIDs) return false;
    const SegBindings& b = stSegBindings[static_cast<std::size_t>(seg.iSegID)];
    // A function is handed one value of the segment and can change nothing
    // else of it: the segment is changed when one of them changed its value.
    thread_local std::string before;
    bool changed = false;
    for (const ProcPos& p : b.proc) {
        for (int k = 0; k < p.n; ++k) {
            ProcFn fn = p.fn[static_cast<std::size_t>(k)];
            if (!fn) continue;
            if (bRemitToAdjust && (p.flags[static_cast<std::size_t>(k)] & PF_SKIP_IN_REMIT_ADJUST)) continue;
            iProcessingFieldNo = p.elem;
            iProcessingSubFieldNo = p.comp;
            CString& v = seg[p.elem][p.comp];
            if (changed) {
                fn(v);
                continue;
            }
            before.assign(v.str());
            fn(v);
            changed = v.str() != before;
        }
    }
    // Recount from the contents, run or not: an empty last component or
    // element read from the file is not written. Only parsed components and bound positions
    // can hold text, so only they are looked at.
    int hiElem = std::min(std::max(seg.iLastField, b.maxProcElem), kMaxElements);
    int lastElem = -1;
    for (int e = 1; e <= hiElem; ++e) {
        // An element no function looked at is counted from its text.
        if (seg.isUnfilled(e) && seg.unfilledIsCounted(e)) {
            lastElem = e;
            continue;
        }
        Field& f = seg[e];
        int hiComp = std::min(std::max(f.iLastSubField, b.maxProcComp[static_cast<std::size_t>(e)]), kMaxComponents);
        for (int c = hiComp; c >= 0; --c)
            if (!f[c].IsEmpty()) {
                f.iLastSubField = c;
                lastElem = e;
                break;
            }
    }
    if (lastElem >= 0) seg.iLastField = lastElem;
    return changed;
}

namespace {
// The index line and error-report entry of a check that failed.
[[gnu::noinline, gnu::cold]] void reportFailedCheck(const Segment& seg, const ErrPos& p, int k, const CString& value,
                                                     CString& sErrMsg, std::ostream& idx) {
    sErrMsg = "(" + IntToCString(seg.iSegID) + ":" + seg.sSegTag + ":" + qualifierOf(seg) + ":" +
              IntToCString(p.elem) + ":" + IntToCString(p.comp) + ") - " + p.msg[static_cast<std::size_t>(k)] + " " +
              value + sHtmlEOL;
    outputErrMsg(seg, sErrMsg, idx);
}
}  // namespace

int doErrChk(Segment& seg, CString& sErrMsg, std::ostream& idx) {
    int result = 0;
    if (seg.iSegID < 0 || seg.iSegID >= kMaxSegIDs) return 0;
    for (const ErrPos& p : stSegBindings[static_cast<std::size_t>(seg.iSegID)].err) {
        for (int k = 0; k < p.n; ++k) {
            ErrFn fn = p.fn[static_cast<std::size_t>(k)];
            if (!fn) continue;
            const CString& value = seg[p.elem][p.comp];
            int code = fn(value);
            result |= code;
            if (code == 0) continue;
            reportFailedCheck(seg, p, k, value, sErrMsg, idx);
            if (code == CRIT_ERR) return result;
        }
    }
    return result;
}

void composeResultMsg(CString& sMsg) {
    std::string m;
    m += "Valid Claims:\r\n\tCharges:\t# bills:\t# Claims:\r\n";
    m += "\t$" + dTotValidCharges.toString2() + "\t\t" + std::to_string(iTotValidBills) + "\t" +
         std::to_string(iTotValidClaims) + "\r\n";
    m += "Invalid Claims:\t\n\tCharges:\t# bills:\t# Claims:\r\n";
    m += "\t$" + dTotInvalidCharges.toString2() + "\t\t" + std::to_string(iTotInvalidBills) + "\t" +
         std::to_string(iTotInvalidClaims) + "\r\n\r\n";
    m += "Press OK to continue or Cancel to stop.";
    sMsg = CString(std::move(m));
}

namespace {

// Removes the temporary files of writes of runs no longer alive from the
// folder of path.
void removeLeftovers(const CString& path) {
    std::size_t slash = path.str().rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : path.str().substr(0, slash);
    std::vector<std::string> removed;
    vq::removeStaleTemps(folder, &removed);
    for (const auto& r : removed) outputSystemError(CString("Removed " + r + ", left over by an interrupted run."));
}

// Whether the writer's separators are the single characters the reader
// splits at, so that a raw segment can be its own text; looked at again
// only when the parameters change.
class RawAsText {
public:
    bool now() {
        if (gen_ != CConfigParam.generation() || gen_ == 0) {
            gen_ = CConfigParam.generation();
            const vq::Separators& sep = vq::separatorsOf(CConfigParam);
            char e, c, l;
            CCurBillFile.currentSeparators(e, c, l);
            same_ = sep.element.size() == 1 && sep.component.size() == 1 && sep.lineEnd.size() == 1 &&
                    sep.element[0] == e && sep.component[0] == c && sep.lineEnd[0] == l;
        }
        return same_;
    }

private:
    unsigned long gen_ = 0;
    bool same_ = false;
};

CString readFailure() {
    CString msg = "Error in reading billing file " + CCurBillFile.getName() + "\r\n Please contact technical support.";
    if (!CCurBillFile.readError().empty()) msg += CString("\r\n " + CCurBillFile.readError());
    return msg;
}

}  // namespace

CString ProcessBillFile(vq::AppServices* app) { return ProcessBillFile(app, nullptr); }

CString ProcessBillFile(vq::AppServices* app, const FollowedRewrite* rewrite) {
    gOutcome = RunOutcome{};
    // The bill number is set per bill by processing functions; an earlier
    // conversion (a remittance sets it) must not reach this run's index.
    sBillNo.Empty();
    sRealBillNo.Empty();
    sXmitWrittenFlag.Empty();
    lastRecords = false;
    firstGS = firstST = firstISA = true;
    iBHTCount = 0;
    iHLNum = 0;
    sOneBatch = "YES";

    if ((rewrite ? CCurBillFile.openWritten(sCurBillFilename, rewrite->mark) : CCurBillFile.open(sCurBillFilename)) !=
        BILL_FILE_VALID)
        return "Error in reading billing file " + CCurBillFile.getName() + "\r\n Please contact technical support.";
    // However the run ends, the read-ahead of the loop ends with it.
    struct EndReadAhead {
        ~EndReadAhead() { CCurBillFile.stopReadAhead(); }
    } endReadAhead;
    // A file whose envelopes cannot give one sound interchange is refused
    // before any output is opened. The file just rewritten from one that
    // passed (and unchanged since) passes too: it is not read twice.
    // A rewrite read as it is written is checked beside the run (keep).
    if (CString bad = rewrite || CCurBillFile.openIsCheckedRewrite(vq::separatorsOf(CConfigParam).element[0])
                          ? CString()
                          : checkBillStructure(sCurBillFilename);
        !bad.IsEmpty()) {
        CCurBillFile.close();
        bad += earlierClaimNote();
        outputSystemError(bad);
        return bad;
    }

    // A run that was killed left its partial claim file (and a rewrite its
    // temporary file) behind: they go before this run writes.
    removeLeftovers(sCurXmitFilename);
    removeLeftovers(sCurBillFilename);

    // Beside a check not yet answered, what the run would log waits for it.
    struct HeldUntilKept {
        const FollowedRewrite* rewrite;
        std::optional<SystemErrorHold> hold;
        ~HeldUntilKept() {
            if (hold) hold->release(rewrite->keep());
        }
    } held{rewrite, {}};
    if (rewrite) held.hold.emplace();

    // Every output goes to a temporary file and is put in place with the
    // others only when the run completes.
    RunOutputs f;
    CString sErrMsg;
    auto failOpen = [&]() {
        CCurBillFile.close();
        f.abandon();
        return sErrMsg + earlierClaimNote();
    };
    if (!f.open(sErrMsg, f.err, sCurErrFilename)) return failOpen();
    if (!f.open(sErrMsg, f.rpt, sCurRptFilename)) return failOpen();
    if (!f.open(sErrMsg, f.xmit, sCurXmitFilename)) return failOpen();
    if (!f.open(sErrMsg, f.idx, sCurBillIdxFilename)) return failOpen();

    // A connection is an effect beyond the run's own outputs.
    if (rewrite && gDb.open && (!gDb.wanted || gDb.wanted()) && !rewrite->keep()) {
        CCurBillFile.close();
        f.abandon();
        return {};
    }
    if (gDb.open && !gDb.open()) {
        CCurBillFile.close();
        f.abandon();
        return "Error connecting to LYTEC database. \r\n Maintenance option has Get payment from SQL Link is set to Y,  "
               "\r\n SQL data source set to " +
               CConfigParam.getValNoCaseChange("SQLDATASOURCE") + " \r\n Practice Database is set to " +
               (gDb.catalog ? gDb.catalog() : CString()) + "\r\n Please check these values and the Report password." +
               earlierClaimNote();
    }
    auto closeDb = [] {
        if (gDb.close) gDb.close();
    };

    clearRptBuffers();
    buildCommonHeader();
    f.err << "<HTML>\r\n<TT>\r\n";
    if (!sHtmlStart.IsEmpty()) f.err << sHtmlStart.str() << "\r\n";
    writeHeader(stErrHeader, f.err);
    f.rpt << "<HTML>\r\n<TT>\r\n";
    if (!sHtmlStart.IsEmpty()) f.rpt << sHtmlStart.str() << "\r\n";
    writeHeader(stRptHeader, f.rpt);

    clearXmitBuffers();
    fTmpOut = 1;
    GSNotEmpty = false;
    xmitFileNotEmpty = false;
    bool newLineMode = false;
    int newLineRecord = 0, newLineSeq = 1;
    resetAllVar();

    // The file is read and split into segments on a thread of its own, a
    // few batches ahead of the loop.
    CCurBillFile.startReadAhead();
    StatusThrottle status(app);
    // The report lines are made on a thread of their own, which writes the
    // two reports until it is finished; it ends before the outputs do.
    ReportThread reports(f.rpt, f.err);
    // So are the index lines, by a thread that writes the index file until
    // the loop ends.
    IndexLineThread idxLines(f.idx);
    RawAsText rawAsText;
    Segment seg;
    CString text;  // the segment's text, its storage reused from segment to segment
    std::string rawCopy;  // the segment as read, where the reader does not keep it
    int lastRead = 1;
    bool haveSeg = false;  // seg holds the segment read from the file last
    for (;;) {
        bool fromFile = false;
        if (!newLineMode) {
            int r = gNewLine.trigger && haveSeg ? gNewLine.trigger(seg) : 0;
            if (r > 0 && gNewLine.line && gNewLine.line(r, 1, seg)) {
                newLineRecord = r;
                newLineSeq = 2;
                CCurBillFile.lookupSegID(seg);
                newLineMode = true;
            } else {
                lastRead = CCurBillFile.getNxtSeg(seg, 0);
                fromFile = true;
            }
        } else if (gNewLine.line && gNewLine.line(newLineRecord, newLineSeq, seg)) {
            CCurBillFile.lookupSegID(seg);
            ++newLineSeq;
        } else {
            newLineMode = false;
            lastRead = CCurBillFile.getNxtSeg(seg, 0);
            fromFile = true;
        }
        if (lastRead <= 0) break;
        // The segment as read, taken before the processing functions run:
        // a look-ahead of theirs replaces what lastRaw() answers. Where the
        // reader keeps it until the next read it is taken where it lies.
        std::string_view asRead;
        if (fromFile) {
            haveSeg = true;
            if (CCurBillFile.lastRawKept()) {
                asRead = CCurBillFile.lastRaw();
            } else {
                rawCopy.assign(CCurBillFile.lastRaw());
                asRead = rawCopy;
            }
        }

        incrementiSegCnt(seg.iSegID);
        if (seg.sSegTag == "CLM") startClaim();
        else if (seg.sSegTag == "LX") startLine();
        const bool changed = processSegment(seg);
        if (seg.simpleValueIs(1, "<<") || seg.simpleValueIs(3, "<<")) {
            bool wasCounted = sXmitWrittenFlag.IsEmpty();
            seg.iSegID = SEGID_DROPPED;
            // Only a segment that was counted is taken off the count.
            if (wasCounted) decrementiSegCnt(SEGID_DROPPED);
            else sXmitWrittenFlag = "NO";
        }
        // The segment's text is made once, for the index line and the claim
        // file; nothing between them changes the segment.
        // A segment of the file that no processing function changed is
        // written as it was read when that is already its written form.
        std::string_view line;
        if (fromFile && !changed && seg.bRawIsText && rawAsText.now()) {
            line = asRead;
        } else {
            writeSegment(seg, text);
            line = text.view();
        }
        if (seg.iSegID != SEGID_DROPPED) idxLines.line(seg, line);

        CString msg;
        int code = doErrChk(seg, msg, idxLines.stream());
        if (code & CRIT_ERR) {
            CCurBillFile.close();
            reports.finish();
            idxLines.finish();
            f.abandon();
            closeDb();
            return msg + earlierClaimNote();
        }
        processRpt(seg, f.rpt, f.err);
        writeXmitFile(seg, f.xmit, f.err, f.rpt, &line);
        if (seg.sSegTag == "SE") endBill();
        status.update(iTotInvalidBills + iTotValidBills);
    }

    if (lastRead == 0) {
        CString msg = readFailure();
        CCurBillFile.close();
        reports.finish();
        idxLines.finish();
        f.abandon();
        closeDb();
        return msg + earlierClaimNote();
    }

    idxLines.finish();
    // Trailers: index lines always; claim-file and report lines whenever a
    // bill reached the claim file.
    // SE01 counts what the claim file holds from its ST, and the SE.
    if (xmitFileNotEmpty) iSegCnt = iXmitSegCnt;
    for (int pass = 0; pass < 3; ++pass) {
        sXmitWrittenFlag.Empty();
        iSegCnt += 1;
        processLastThreeSegments(seg, pass);
        processSegment(seg);
        writeIdxFile(seg, f.idx);
        if (xmitFileNotEmpty) {
            iNbrErr = 0;
            processRpt(seg, f.rpt, f.err);
            writeXmitFile(seg, f.xmit, f.err, f.rpt);
        }
    }
    status.update(iTotInvalidBills + iTotValidBills, true);

    CCurBillFile.close();
    reports.finish();
    writeFinalErr(f.err);
    writeFinalRpt(f.rpt);
    std::vector<CString> failed = f.finish();
    closeDb();
    if (rewrite && !rewrite->keep()) {
        f.abandon();
        return {};
    }

    CString result;
    composeResultMsg(result);
    // A failed write of any output fails the run: nothing of it is kept.
    if (!failed.empty()) {
        f.abandon();
        return writeFailureMsg(failed) + earlierClaimNote();
    }
    CString sMoveFailed;
    auto moveFailure = [&] {
        return "System error while create file " + sMoveFailed +
               " for processing.\r\nPlease contact technical support." + earlierClaimNote();
    };
    if (!xmitFileNotEmpty) {
        // No claim file: the index and reports say why, unless an earlier
        // run's claim file of this id stands there; they are not put
        // beside it, so that what is in place stays one run's set.
        if (CString note = earlierClaimNote(); !note.IsEmpty()) {
            f.abandon();
            const int at = result.Find("Press OK to continue");
            return result.Left(at) + note.Mid(2) +
                   " This run's index file and reports were not kept beside it.\r\n\r\n" + result.Mid(at);
        }
        if (!f.commit({&f.idx, &f.err, &f.rpt}, sMoveFailed)) return moveFailure();
        gOutcome.outputsKept = true;
        return result;
    }
    // The claim file goes last: it is in place only beside its own index
    // file and reports.
    if (!f.commit({&f.idx, &f.err, &f.rpt, &f.xmit}, sMoveFailed)) return moveFailure();
    gOutcome.outputsKept = true;
    gOutcome.claimWritten = true;
    return result;
}
