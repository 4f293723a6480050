// Adjustment claims from a billing file: the claims that hold a "90849"
// line become replacement claims carrying their TCN, each in an envelope of
// its own, with only their "H0005" lines.
#include <chrono>
#include <cstdio>
#include <vector>

#include "config/cfgparam.h"
#include "engine/billfile.h"
#include "engine/loop.h"
#include "engine/remit.h"
#include "engine/state.h"
#include "engine/writer.h"
#include "platform/app_services.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "tables/ctlfile.h"
#include "tables/globals.h"
#include "tables/strutil.h"
#include "tables/tcn.h"
#include "tables/varsub.h"

namespace {

constexpr const char* kSelectingCode = "90849";  // a claim holding this line is converted
constexpr const char* kKeptLineCode = "H0005";   // only these lines are carried over

// The TCN of a member and date of service, or the error text that "Process"
// later reports as a minor error of the bill.
CString tcnOf(const CString& member, const CString& date) {
    // A negative row means no match. The error text then takes the place of the TCN and the claim
    // still goes out.
    int row = stTCNTbl.find(member, date);
    if (row >= 0) return stTCNTbl.rows[static_cast<std::size_t>(row)].tcn;
    return "ERROR - no TCN to match member " + member + " for DOS " + date;
}

bool isBlockStart(const Segment& s) { return s.sSegTag == "HL" && s[3][0] == "20"; }
bool isBlockEnd(const Segment& s) { return isBlockStart(s) || s.sSegTag == "SE" || s.sSegTag == "GE"; }
// Each end test includes the wider one, so a loop over service lines also stops where the claim
// block or the group ends.
bool isLineEnd(const Segment& s) { return s.sSegTag == "LX" || isBlockEnd(s); }
const CString& procCodeOf(const Segment& sv2) { return sv2[2][2]; }

// Sets component c of element e, turning a simple value into component 1.
void setComponent(Segment& seg, int e, int c, const CString& value) {
    // Index 0 holds a simple value and components start at 1. Setting component 3 of a simple "A"
    // to "7" first moves "A" to component 1, then stores "7" and raises iLastSubField to 3.
    Field& f = seg[e];
    if (f.iLastSubField == 0 && !f[0].IsEmpty()) {
        f[1] = f[0];
        f[0].Empty();
        f.iLastSubField = 1;
    }
    f[c] = value;
    // Both counts are only ever raised, so changing an early component or element does not cut off
    // those after it.
    if (f.iLastSubField < c) f.iLastSubField = c;
    if (seg.iLastField < e) seg.iLastField = e;
}

void setElement(Segment& seg, int e, const CString& value) {
    // Clearing the whole field drops old components, which would otherwise stay beside the new
    // simple value.
    seg[e].clear();
    seg[e][0] = value;
    if (seg.iLastField < e) seg.iLastField = e;
}

CString todayYYMMDD() {
    std::tm tm = vq::localTime(vq::now());
    char buf[32];
    // tm_year counts from 1900 and tm_mon from 0, so 7 January 2025 (125, 0, 7) gives "250107".
    std::snprintf(buf, sizeof buf, "%02d%02d%02d", (tm.tm_year + 1900) % 100, tm.tm_mon + 1, tm.tm_mday);
    return CString(buf);
}

// One conversion of the current billing file. run copies the header, hands each billing-provider
// block to claimBlock and then copies the trailer. cur_ is the segment in hand throughout: each
// step finds it already read and leaves the first segment it did not handle for the next step. The
// engine counters and flags that run resets are globals, so two conversions must not overlap.
class Adjustment {
public:
    explicit Adjustment(vq::AppServices* app) : app_(app) {}
    // The early returns of run do no cleanup of their own; an output file that was not committed
    // is dropped here.
    ~Adjustment() {
        out_.abandon();
        reader_.close();
    }
    // true when the adjustment file was written whole.
    bool run();
    const std::vector<CString>& leftOut() const { return leftOut_; }

private:
    // False means both end of file and a read error; run tells them apart afterwards through
    // readError.
    bool read() { return have_ = reader_.getNxtSeg(cur_, 0) > 0; }
    void emit(Segment& s) { writePlainFile(s, out_); }
    void processAndEmit(Segment& s) {
        processSegment(s);
        emit(s);
    }
    // Looks through the segments after the current one up to (not
    // including) the first for which stop is true.
    template <class Stop, class Visit>
    void scanAhead(Stop stop, Visit visit) {
        // The read position is saved and put back, and cur_ is not touched, so the next read()
        // delivers the segment right after cur_. The visitor must copy what it wants to keep,
        // because s is reused.
        reader_.saveSeg();
        Segment s;
        while (reader_.peekNxtSeg(s, 0) > 0 && !stop(s)) visit(s);
        reader_.resetReadPtr();
    }
    void envelope();
    void claimBlock();
    void showStatus(bool force);

    vq::AppServices* app_;
    CBillFile reader_;
    vq::AtomicFile out_;
    Segment cur_;
    bool have_ = false;
    Segment gs_, st_, bht_, submitter_, receiver_, perIC_;
    // Element 3 of the input's BHT, to which envelope appends the bill number.
    CString bht03_;
    int bills_ = 0;
    bool firstBlock_ = true;
    CString h0005Charge_, memberId_, statementDate_;
    std::vector<CString> leftOut_;
    std::chrono::steady_clock::time_point lastStatus_{};
};

void Adjustment::showStatus(bool force) {
    if (!app_) return;
    auto t = std::chrono::steady_clock::now();
    // The first bill is shown at once and later ones at most every 200 ms; the forced call at the
    // end of run shows the final total.
    if (!force && bills_ > 1 && t - lastStatus_ < std::chrono::milliseconds(200)) return;
    lastStatus_ = t;
    app_->SetStatusMessage("Total Number of Bills Processed: " + std::to_string(bills_));
}

// Closes the previous claim's envelope with SE and GE, then opens the next with GS, the "<V>"
// marker, ST, BHT and the saved submitter, contact and receiver. bills_ must already be the new
// claim's number. The last envelope is closed by the input's own trailer, which run copies.
void Adjustment::envelope() {
    Segment s;
    processAdjustAddSegments(s, 0, bills_, bht03_);
    emit(s);
    processAdjustAddSegments(s, 1, bills_, bht03_);
    emit(s);
    s = gs_;
    processAdjustAddSegments(s, 5, bills_, bht03_);
    emit(s);
    // Pass 6 sets no iSegID, unlike the other passes, so it starts from a copy of the ST.
    s = st_;
    processAdjustAddSegments(s, 6, bills_, bht03_);
    emit(s);
    s = st_;
    processAdjustAddSegments(s, 4, bills_, bht03_);
    emit(s);
    s = bht_;
    processAdjustAddSegments(s, 3, bills_, bht03_);
    emit(s);
    emit(submitter_);
    emit(perIC_);
    emit(receiver_);
}

// Entered with cur_ on the segment that opens the block. On return cur_ is the segment that ended
// the block, or have_ is false. The block is examined to its end before anything is written,
// because the CLM and the REF come before the service lines that decide whether the claim is
// converted and what it charges.
void Adjustment::claimBlock() {
    // What a claim needs is taken from its own block only: a claim never
    // goes out with another claim's member, date or charge.
    bool selected = false, haveCharge = false, haveMember = false, haveDate = false;
    h0005Charge_.Empty();
    memberId_.Empty();
    statementDate_.Empty();
    CString claimNo;
    const int line = cur_.iLineNo;
    scanAhead(isBlockEnd, [&](const Segment& s) {
        const CString& tag = s.sSegTag;
        if (tag == "CLM" && claimNo.IsEmpty()) claimNo = s[1][0];
        if (tag == "NM1" && s[1][0] == "IL" && !haveMember) {
            memberId_ = s[9][0];
            haveMember = !memberId_.IsEmpty();
        }
        if (tag == "DTP" && s[1][0] == "434" && !haveDate) {
            // A date range keeps only its start: "20240105-20240131" gives "20240105".
            statementDate_ = s[3][0].Left(8);
            haveDate = !statementDate_.IsEmpty();
        }
        if (tag != "SV2") return;
        if (procCodeOf(s) == kSelectingCode) selected = true;
        if (procCodeOf(s) == kKeptLineCode) {
            h0005Charge_ = s[3][0];
            haveCharge = true;
        }
    });
    // Only a claim with the selecting line is reported, and only its first missing item is named.
    // Blocks without that line are skipped without a message.
    if (selected && !(haveCharge && haveMember && haveDate)) {
        CString what = !haveCharge ? "no " + CString(kKeptLineCode) + " line"
                       : !haveMember ? CString("no member id (NM1*IL element 9)")
                                     : CString("no statement date (DTP*434)");
        CString msg = "Adjustment claims: the claim " + (claimNo.IsEmpty() ? CString("without a claim number") : claimNo) +
                      " of the billing-provider level at segment " + IntToCString(line) + " has " + what +
                      "; it is left out.";
        outputSystemError(msg);
        leftOut_.push_back(msg);
        selected = false;
    }
    // Skipping still has to read up to the next block, or run would look at the same block again.
    if (!selected) {
        while (read() && !isBlockEnd(cur_)) {}
        return;
    }
    // Counted only once the claim is certain to go out, so left-out claims use up no number and
    // open no envelope.
    ++bills_;
    showStatus(false);
    // The first converted claim goes under the header that run has already written; each later one
    // needs an envelope of its own.
    if (!firstBlock_) envelope();
    firstBlock_ = false;

    // Each claim has its own envelope, so HL numbering starts again. The 1 is set once more after
    // processSegment, which may change the element.
    iHLNum = iHLNumSave = 0;
    setElement(cur_, 1, "1");
    processSegment(cur_);
    setElement(cur_, 1, "1");
    emit(cur_);
    while (read() && !isLineEnd(cur_)) {
        const CString& tag = cur_.sSegTag;
        const CString& q = cur_[1][0];
        if (tag == "CLM") {
            setComponent(cur_, 5, 3, "7");
            setElement(cur_, 20, "11");
            setElement(cur_, 2, h0005Charge_);
        } else if (tag == "HL") {
            setElement(cur_, 1, "2");
        } else if (tag == "NM1" && q == "71") {
            setElement(cur_, 4, "OASAS");
        }
        // Noted beforehand because tag refers into cur_, which processSegment is free to change.
        bool cl1 = tag == "CL1";
        processAndEmit(cur_);
        if (cl1) {
            // The REF with the TCN goes directly after the CL1. It does not come from the file, so
            // its segment ID is taken from the reader.
            Segment ref;
            ref.iSegID = reader_.defaultSegID();
            ref.sSegTag = "REF";
            ref[1][0] = "F8";
            ref[2][0] = tcnOf(memberId_, statementDate_);
            ref.iLastField = 2;
            emit(ref);
        }
    }
    int lineNo = 0;
    // Each pass starts on an LX and ends on the next LX or the block end. Kept lines are
    // renumbered without gaps: of H0005, 90849, H0005 the first and third go out as 1 and 2.
    while (have_ && cur_.sSegTag == "LX") {
        bool carried = false;
        scanAhead(isLineEnd, [&](const Segment& s) {
            if (s.sSegTag == "SV2" && procCodeOf(s) == kKeptLineCode) carried = true;
        });
        if (carried) {
            ++lineNo;
            setElement(cur_, 1, IntToCString(lineNo));
            processAndEmit(cur_);
            while (read() && !isLineEnd(cur_)) processAndEmit(cur_);
        } else {
            while (read() && !isLineEnd(cur_)) {}
        }
    }
}

bool Adjustment::run() {
    // These globals keep their values between runs, so a second conversion would otherwise
    // continue the counts and flags of the first.
    iBHTCount = iHLNum = iHLNumSave = iSegCnt = 0;
    sRealBillNo.Empty();
    sXmitWrittenFlag.Empty();
    lastRecords = false;
    firstGS = firstST = firstISA = true;
    sOneBatch = "YES";
    GSNotEmpty = xmitFileNotEmpty = false;
    resetAllVar();

    reader_.reset();
    reader_.assocCfgParam(&CConfigParam);
    if (reader_.open(sCurBillFilename) != BILL_FILE_VALID) {
        outputSystemError("Adjustment claims: cannot open the billing file " + sCurBillFilename);
        return false;
    }
    if (!read() || cur_.sSegTag != "ISA") {
        outputSystemError("Adjustment claims: the billing file " + sCurBillFilename + " does not begin with an ISA");
        return false;
    }

    CString base = CCurBillFile.getName().IsEmpty() ? sCurBillFilename : CCurBillFile.getName();
    // The suffix is simply appended, extension included: "day1.txt" becomes "day1.txtadj".
    CString name = base + "adj";
    if (!out_.open(name.str())) {
        outputSystemError("couldn't open " + name);
        return false;
    }
    // Has to be loaded before the first claim block, since tcnOf searches this table.
    loadTCNCtlTbl(CString(vq::resolvePath(kTCNFileName, sDataDir.str())));

    processSegment(cur_);
    setElement(cur_, 9, todayYYMMDD());
    // Replaces the first character and keeps the rest: "000000123" becomes "900000123". These
    // changes come after processSegment so that it cannot overwrite them.
    setElement(cur_, 13, "9" + cur_[13][0].Mid(1));
    fmtISA(cur_);
    emit(cur_);

    // Header, up to the first billing-provider HL or the SE.
    while (read() && !isBlockStart(cur_) && cur_.sSegTag != "SE") {
        const CString& tag = cur_.sSegTag;
        const CString& q = cur_[1][0];
        if (tag == "GS") {
            // The header segments are saved before processAndEmit, so envelope later starts from
            // them as they were read.
            gs_ = cur_;
        } else if (tag == "ST") {
            // The marker written ahead of the header's ST carries bill number 0, as no claim has
            // been counted yet.
            Segment v = cur_;
            processAdjustAddSegments(v, 6, 0, bht03_);
            emit(v);
            st_ = cur_;
        } else if (tag == "BHT") {
            bht_ = cur_;
            bht03_ = cur_[3][0];
        } else if (tag == "NM1" && q == "40") {
            receiver_ = cur_;
        } else if (tag == "NM1" && q == "41") {
            submitter_ = cur_;
        } else if (tag == "PER" && q == "IC") {
            perIC_ = cur_;
        }
        processAndEmit(cur_);
    }

    // Claim blocks, until the segment after the current one ends the group.
    while (have_) {
        bool more = false;
        {
            reader_.saveSeg();
            Segment next;
            // Only a peek, so claimBlock still finds the block's opening segment in cur_.
            more = reader_.peekNxtSeg(next, 0) > 0 && next.sSegTag != "SE" && next.sSegTag != "GE";
            reader_.resetReadPtr();
        }
        if (!more) break;
        // Reads at least one segment whether or not the claim is converted, so this loop always
        // moves on.
        claimBlock();
    }
    showStatus(true);

    // cur_ has been read but not written, so it is written before the next read.
    for (; have_; read()) processAndEmit(cur_);
    const bool readFailed = !reader_.readError().empty();
    reader_.close();
    CCurBillFile.close();
    if (readFailed) {
        // A file that could not be read to its end gives no adjustment file.
        outputSystemError("Adjustment claims: " + CString(reader_.readError()) + " No adjustment file was written.");
        return false;
    }
    if (bills_ == 0) {
        // An envelope without a claim is nothing to send: "Process" would
        // make it a claim file without a bill.
        adjustFailure() = "Adjustment claims: the billing file " + sCurBillFilename +
                          " holds no claim to convert (a claim with a " + kSelectingCode + " line, an " +
                          kKeptLineCode + " line, its member id and statement date); no adjustment file was written.";
        outputSystemError(adjustFailure());
        return false;
    }
    if (!out_.commit()) {
        outputSystemError("Cannot write adjustment file " + name + ": " + CString(out_.error()));
        return false;
    }
    return true;
}

}  // namespace

// iPass picks the segment to make. Passes 0, 1, 2 and 6 build it from nothing and clear the fields
// first; passes 3, 4 and 5 change a copy the caller supplies and keep its other elements.
void processAdjustAddSegments(Segment& MakeS, int iPass, int iBillNoAdjust, CString sSaveBHTBatchNo) {
    const CString number = IntToCString(iBillNoAdjust);
    if (iPass == 0 || iPass == 1 || iPass == 2 || iPass == 6) MakeS.clearFields();
    switch (iPass) {
        case 0:
            MakeS.iSegID = SEGID_SE;
            MakeS.sSegTag = "SE";
            MakeS[1][0] = number;
            MakeS.iLastField = 2;
            break;
        case 1:
        case 2:
            MakeS.iSegID = iPass == 1 ? SEGID_GE : SEGID_IEA;
            MakeS.sSegTag = iPass == 1 ? "GE" : "IEA";
            MakeS[1][0] = "1";
            MakeS.iLastField = 2;
            break;
        case 3:
            MakeS.iSegID = SEGID_BHT;
            MakeS.sSegTag = "BHT";
            MakeS[3].clear();
            // Batch number "0042" and bill 3 give "00423", so the envelopes of one file differ.
            MakeS[3][0] = sSaveBHTBatchNo + number;
            if (MakeS.iLastField < 3) MakeS.iLastField = 3;
            break;
        case 4:
            MakeS.iSegID = SEGID_ST;
            MakeS.sSegTag = "ST";
            break;
        case 5:
            MakeS.iSegID = SEGID_GS;
            MakeS.sSegTag = "GS";
            MakeS[6].clear();
            MakeS[6][0] = number;
            if (MakeS.iLastField < 6) MakeS.iLastField = 6;
            break;
        case 6:
            MakeS.sSegTag = "<V>";
            MakeS[1][0] = "<BILLNO>" + number;
            MakeS.iLastField = 1;
            break;
        default: break;
    }
}

void writePlainFile(Segment& S, vq::AtomicFile& oOutFile) {
    CString text = writeSegment(S);
    // A segment that yields no text leaves no blank line in the file.
    if (text.IsEmpty()) return;
    oOutFile.write(text.view());
    oOutFile.write(sEOL.view());
}

// Holds the messages of the latest run only; ProcessRemitToAdjust replaces the list each time,
// also when the run fails.
std::vector<CString>& adjustLeftOut() {
    static std::vector<CString> left;
    return left;
}

// Filled only when no claim could be converted; other failures go to outputSystemError alone.
// Emptied at the start of each run so that an old reason does not linger.
CString& adjustFailure() {
    static CString why;
    return why;
}

int ProcessRemitToAdjust(vq::AppServices* app, CString /*sClaimResultFilename*/) {
    adjustFailure().Empty();
    Adjustment a(app);
    bool ok = a.run();
    adjustLeftOut() = a.leftOut();
    return ok ? 0 : -1;
}
