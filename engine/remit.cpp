/*
 * Turns an X12 835 remittance into ERA part files by passing its segments, one at a time, through
 * a set of rewrite rules. Conversion reads ahead for values the rules need early, then
 * processRemitRpt changes the segment, counts it and appends its text to the shared report buffer.
 * EraPart moves that buffer into a temporary file and renames the file once the part is whole.
 * Rules and conversion communicate through globals: the bill number, the gathered claim values,
 * the substitution variables and the envelope counts. Order matters: a claim's values are gathered
 * before its CLP is rewritten, and the buffer is emptied before each BPR so that its position and
 * length are known.
 */
#include "engine/remit.h"

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <initializer_list>

#include "config/cfgparam.h"
#include "config/practice.h"
#include "engine/billfile.h"
#include "engine/report.h"
#include "engine/state.h"
#include "engine/structure.h"
#include "engine/writer.h"
#include "platform/app_services.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "tables/ctlfile.h"
#include "tables/globals.h"
#include "tables/strutil.h"
#include "tables/varsub.h"

CString sSaveERAIns;
CString sSaveProvName, sSaveBillNPI;
CString sSavedNM1QCLastName, sSavedRefEA, sSavedRefEAPart2, sSavedRefLQ;
CString sSavedRemitOption = "NEW";

// Segment ids of the 835 the conversion relies on.
namespace {
enum : int {
    SEGID_REMIT_DROP = 6, SEGID_REMIT_BILLNO = 62, SEGID_REF_EA = 63, SEGID_NM1_QC = 84, SEGID_BPR = 110,
    SEGID_CAS = 111, SEGID_REMIT_RESET = 117, SEGID_LQ = 118, SEGID_SVC = 119, SEGID_CLP = 123,
    SEGID_PAYEE_N1 = 126, SEGID_DTM = 130, SEGID_MIA = 144, SEGID_MOA = 145
};

// The payer whose claim numbers carry the procedure code ("A-c-B").
constexpr const char* kCodeInClaimNoPayer = "EMEDNYBAT";

RemitPracticeHooks gPractice = {[] { CCurPracticeTbl.loadFromFile(); },
                                [](const CString& npi) { return CCurPracticeTbl.getRemoveCrossoverFlagfromNPI(npi); }};

// The table entry is the bracketed name followed directly by the value, in one string.
void setVar(const char* name, const CString& value) {
    CString entry = CString(name) + value;
    addVarSubEntry(entry);
}

bool isExemptSender(const CString& sender) {
    // An empty setting must match nobody; otherwise a remittance with a blank sender would count
    // as exempt.
    const CString& exempt = remitSettings().exemptSender;
    return !exempt.IsEmpty() && sender == exempt;
}

bool inHyphenList(const CString& number) {
    for (const CString& n : remitSettings().hyphenBillNumbers)
        if (n == number) return true;
    return false;
}

// Without a hook the answer is "N". The NPI is that of the last payee found, so nextPart must have
// stored it before claims are rewritten.
CString crossoverFlag() { return gPractice.crossoverFlag ? gPractice.crossoverFlag(sSaveBillNPI) : CString("N"); }

// The parameters the rules read, taken again whenever the set changes: the
// rules run for every segment of the remittance.
struct RemitParams {
    bool mcdc = false, chartReplace = false, keepChart = false, dropCas = false;
};
const RemitParams& remitParams() {
    static RemitParams p;
    static const ConfigParam::CCfgParam* owner = nullptr;
    static unsigned long gen = 0;
    // The cached values hold only for the same parameter object at the same generation. Generation
    // 0 is never taken as cached, so the first call always reads.
    if (owner != &CConfigParam || gen != CConfigParam.generation() || gen == 0) {
        owner = &CConfigParam;
        gen = CConfigParam.generation();
        p.mcdc = CConfigParam.getVal("INSTYPE") == "MCDC";
        p.chartReplace = CConfigParam.getVal("REMITCHARTREPLACE") == "YES";
        p.keepChart = CConfigParam.getVal("KEEPCHART") == "YES";
        p.dropCas = CConfigParam.getVal("KEEPCASCO") == "NO";
    }
    return p;
}

// The CLP rules (claim number, status) in their order.
void rewriteClp(Segment& seg, const CString& option, bool exempt, const RemitParams& p) {
    // The charge and paid amounts are stored before any rule runs. Under MCDC the caller has just
    // cleared these variables, so the clearing must stay ahead of this call.
    setVar("<CLPCHARGESAVE>", seg[3][0]);
    setVar("<CLPPAIDSAVE>", seg[4][0]);
    CString& clp01 = seg[1][0];
    if (p.chartReplace) {
        sBillNo = clp01;
        bool hyphen = false;
        // s refers to the text of sBillNo itself, so each replaced blank also changes what
        // inHyphenList compares.
        std::string& s = sBillNo.str();
        for (char& c : s) {
            if (c != ' ') continue;
            // The list can match only at the first blank, while the number is unchanged; the
            // hyphen flag carries that decision to the later blanks. A listed "12 34 5" becomes
            // "12-34-5", an unlisted one "12_34_5".
            if (hyphen || inHyphenList(sBillNo)) {
                c = '-';
                hyphen = true;
            } else {
                c = '_';
            }
        }
        clp01 = sBillNo;
    }
    // For OLD only sBillNo is shortened to the part before the first hyphen; CLP01 keeps its text.
    // The bill number and REF rules of later segments build on sBillNo. The status forced to "1"
    // passes through the crossover rules below unchanged.
    if (option == "OLD") {
        sBillNo = clp01;
        int dash = sBillNo.Find('-');
        if (dash >= 0) {
            sBillNo = sBillNo.Left(dash);
            removeLeadingZero(sBillNo);
        }
        if (sSavedRefEAPart2.GetLength() > 2) setVar("<REMITCPT>", sSavedRefEAPart2.Mid(2));
        seg[2][0] = "1";
    }
    if (sSavedIDPayor == kCodeInClaimNoPayer && option == "NEW") {
        int dash = clp01.Find('-');
        // Recognises exactly one character between two hyphens. "1234-P-B1" has its first hyphen
        // at 4 and the second at 6, giving claim number "1234", part "P" and code "B1". The length
        // test keeps the index inside the text.
        if (dash >= 0 && dash + 2 < clp01.GetLength() && clp01[dash + 2] == '-') {
            CString a = clp01.Left(dash), c = clp01.Mid(dash + 1, 1), b = clp01.Mid(dash + 3);
            clp01 = a;
            sSavedRefEAPart2 = c;
            sSavedRefEA = b;
            setVar("<REMITCPT>", b);
            // This runs after the part was taken from the claim number, because the N4 remark
            // overrides a "P" found there.
            if (c == "P" && sSavedRefLQ == "N4") sSavedRefEAPart2 = "S";
        } else if (dash >= 0) {
            // A hyphenated number of another shape is replaced by the letters among the first six
            // characters of the last name plus "0000": "AB-CDEFG" gives "ABCDE0000". KEEPCHART set
            // to YES keeps the number as it came.
            if (!p.keepChart) {
                std::string letters;
                for (char ch : sSavedNM1QCLastName.Left(6).view())
                    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) letters += ch;
                clp01 = CString(letters + "0000");
            }
        } else if (sSavedRefLQ == "N4") {
            sSavedRefEAPart2 = "S";
        }
        bool second = stErrHeader.count > 1 && stErrHeader.line[1] == "SECOND";
        CString& status = seg[2][0];
        if (status == "1" && second) status = sSavedRefEAPart2 == "P" ? "1" : "2";
        if (status == "1" && !second && sSavedRefEAPart2 == "S") status = "2";
    }
    if (!exempt) {
        CString flag = crossoverFlag();
        CString& status = seg[2][0];
        // The two changes need opposite flags, so a status cannot go from "22" through "19" to "1"
        // in one pass.
        if (status == "19" && flag == "Y") status = "1";
        if (status == "22" && flag != "Y") status = "19";
    }
}

// Keeps the last element number in step with the values a rule wrote.
void noteElement(Segment& seg, int e) {
    // The number is only raised, so a segment that came with more elements keeps them.
    if (seg.iLastField < e) seg.iLastField = e;
}

}  // namespace

std::string remitSafeNamePart(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 32 || u == 127) c = '_';
    }
    // Only the second dot of a pair is replaced and the search resumes at the same place, so
    // longer runs are broken up too: "...." becomes "._._".
    for (std::size_t p = out.find(".."); p != std::string::npos; p = out.find("..", p)) out[p + 1] = '_';
    return out;
}

RemitSettings& remitSettings() {
    static RemitSettings s;
    return s;
}

void setRemitPracticeHooks(RemitPracticeHooks hooks) { gPractice = hooks; }

void clearNewRemitLineVariables() {
    // Besides emptying the saved amounts, this sets the values that stand when a claim supplies
    // none: "UNKNOWN" for the code and "1-0001" for the reference.
    setVar("<CLPCHARGESAVE>", "");
    setVar("<CLPPAIDSAVE>", "");
    setVar("<SVCDATESAVE>", "");
    setVar("<CASSAVE2>", "");
    setVar("<CASSAVE3>", "");
    setVar("<CASSAVE4>", "");
    setVar("<REMITCPT>", "UNKNOWN");
    setVar("<REFEASAVE>", "1-0001");
}

namespace {
// What processRemitRpt has written of the current part, so that every SE,
// GE and IEA counts what its part holds (a part repeats only some of the
// input's transaction sets and segments).
struct EraEnvelopeCounts {
    // segs is never reset, because only its distance from stMark is used. stInGroup starts again
    // at each GS and gsInPart at each ISA.
    long segs = 0, stMark = 0;
    int stInGroup = 0, gsInPart = 0;
} gEraCounts;

// Called only for segments that are really written, so dropped ones do not enter the SE count. It
// must run before writeSegment, since it puts the trailer counts into the segment.
void countEnvelope(Segment& seg) {
    EraEnvelopeCounts& c = gEraCounts;
    auto set1 = [&](long n) {
        seg[1][0] = IntToCString(static_cast<int>(n));
        seg[1].iLastSubField = 0;
        if (seg.iLastField < 1) seg.iLastField = 1;
    };
    switch (seg.iSegID) {
        case SEGID_ISA: c.gsInPart = 0; break;
        case SEGID_GS:
            ++c.gsInPart;
            c.stInGroup = 0;
            break;
        case SEGID_ST:
            ++c.stInGroup;
            c.stMark = c.segs;
            break;
        // segs has not yet counted the SE, hence the 1. With ISA, GS, ST, BPR, SE the mark is 2
        // and segs is 4 at the SE, which gives 3: ST, BPR and SE.
        case SEGID_SE: set1(c.segs - c.stMark + 1); break;
        case SEGID_GE: set1(c.stInGroup); break;
        case SEGID_IEA: set1(c.gsInPart); break;
        default: break;
    }
    ++c.segs;
}
}  // namespace

// Changes the caller's segment in place, so whoever needs the original must pass a copy, as
// Conversion::apply does. Variables and sBillNo set here carry over to later segments, which makes
// the result depend on file order.
void processRemitRpt(Segment& seg, std::ofstream& /*rFile*/, std::ofstream& /*eFile*/) {
    const CString& option = sSavedRemitOption;
    const RemitParams& p = remitParams();
    const bool mcdc = p.mcdc;
    const bool exempt = isExemptSender(sSaveERAIns);
    const int id = seg.iSegID;

    if (id == SEGID_ISA) {
        fmtISA(seg);
        setVar("<REFEASAVE>", "1-0001");
        sBillNo = "1";
    }
    // Clears what the previous claim left behind before the switch stores new values, so a claim
    // lacking a segment does not inherit its neighbour's.
    if ((id == SEGID_CLP || id == SEGID_SE || id == SEGID_REMIT_RESET) && mcdc) {
        clearNewRemitLineVariables();
        sBillNo = "1";
    }
    switch (id) {
        case SEGID_CLP:
            rewriteClp(seg, option, exempt, p);
            noteElement(seg, 2);
            break;
        case SEGID_SVC:
            // The component count is tested first so that the code is looked at only where the SVC
            // has one. The replacement comes from the claim number or from the REF gathered ahead
            // of the CLP.
            if (sSavedIDPayor == kCodeInClaimNoPayer && option == "NEW" && seg[1].iLastSubField >= 2 &&
                seg[1][2] == "97530" && sSavedRefEAPart2 == "S")
                seg[1][2] = sSavedRefEA;
            break;
        case SEGID_REMIT_BILLNO:
            if (option == "OLD") seg[2][0] = sBillNo + "-0001";
            if (mcdc) seg[2][0] = sBillNo + "-" + seg[2][0];
            if (option == "OLD" || mcdc) noteElement(seg, 2);
            break;
        // Outside OLD a reference "55" is stored as "55-0001" and an empty one as "1-0001". OLD
        // uses the bill number taken from the CLP instead. Under MCDC the reference also becomes
        // the bill number for segments that follow.
        case SEGID_REF_EA: {
            const CString& ref = seg[2][0];
            if (option != "OLD" && mcdc) sBillNo = ref;
            if (option == "OLD") setVar("<REFEASAVE>", sBillNo + "-0001");
            else setVar("<REFEASAVE>", ref.IsEmpty() ? CString("1-0001") : ref + "-0001");
            break;
        }
        case SEGID_MIA:
        case SEGID_MOA:
            // The code is emptied where it stands rather than removed, so the elements after it
            // keep their positions. Elements with several components are passed over.
            if (!exempt && crossoverFlag() == "Y")
                for (int e = 1; e <= 29 && e <= seg.iLastField; ++e)
                    if (seg[e].iLastSubField == 0 && seg[e][0] == "MA07") seg[e][0].Empty();
            break;
        case SEGID_DTM: setVar("<SVCDATESAVE>", seg[2][0]); break;
        case SEGID_CAS:
            setVar("<CASSAVE2>", seg[2][0]);
            setVar("<CASSAVE3>", seg[3][0]);
            setVar("<CASSAVE4>", seg[4][0]);
            break;
        case SEGID_REMIT_DROP:
            // The mark "<<" in the first element is what the test after the switch uses to drop a
            // segment.
            seg[1][0] = "<<";
            noteElement(seg, 1);
            break;
        default: break;
    }
    // Tested after the switch, so the CASSAVE variables are filled even when the CAS itself is not
    // written.
    if (id == SEGID_CAS && p.dropCas) return;
    if (seg[1][0] == "<<") return;
    countEnvelope(seg);
    tmpRptBuf += writeSegment(seg).str();
}

// ---------------------------------------------------------------- the conversion

namespace {

// One ERA part: written to a temporary file beside its name and renamed
// into place when it is closed. Knows its length so the BPR can be found
// again for the rewrite at a claim-limit cut.
class EraPart {
public:
    // Length and BPR position start afresh, so a rewrite can never use an offset from the part
    // before.
    bool open(const std::string& name) {
        len_ = 0;
        bprPos_ = -1;
        bprLen_ = 0;
        return file_.open(name);
    }
    bool isOpen() const { return file_.isOpen(); }
    long length() const { return len_; }
    // Moves the report buffer into the part; false when the write failed.
    bool writeBuffer() {
        // The report buffer goes first, then the error buffer. A failure of the first does not
        // skip the second, and both are emptied either way; the caller has to remember the
        // failure.
        bool ok = true;
        for (std::string* b : {&tmpRptBuf, &tmpErrBuf}) {
            if (b->empty()) continue;
            ok = file_.write(*b) && ok;
            len_ += static_cast<long>(b->size());
            b->clear();
        }
        return ok;
    }
    void markBpr() { bprPos_ = len_; }
    void noteBprText(std::size_t n) { bprLen_ = n; }
    long bprPos() const { return bprPos_; }
    // Puts text in place of the part's BPR, which may make the part longer
    // or shorter: the segments after the BPR are moved to follow it.
    bool rewriteBpr(const std::string& text) {
        if (bprPos_ < 0) return true;  // no BPR in this part: nothing to rewrite
        FILE* fp = file_.handle();
        // For a BPR of 80 bytes at offset 300 in a part of 1000, the old text ends at 380 and a
        // tail of 620 bytes must be kept.
        const long oldEnd = bprPos_ + static_cast<long>(bprLen_);
        // The flush is needed because the tail is read back through a second stream, which sees
        // only what has reached the file.
        if (!fp || oldEnd > len_ || std::fflush(fp) != 0) return false;
        std::string tail(static_cast<std::size_t>(len_ - oldEnd), '\0');
        {
            std::ifstream in(file_.tempName(), std::ios::binary);
            if (!in || !in.seekg(oldEnd) || !in.read(tail.data(), static_cast<std::streamsize>(tail.size())))
                return false;
        }
        if (std::fseek(fp, bprPos_, SEEK_SET) != 0) return false;
        bool ok = std::fwrite(text.data(), 1, text.size(), fp) == text.size();
        ok = ok && std::fwrite(tail.data(), 1, tail.size(), fp) == tail.size();
        // Buffered bytes must reach the file before it is cut to length. With 78 bytes in place of
        // 80 the part ends at 998, and truncating removes the two old bytes left behind.
        ok = std::fflush(fp) == 0 && ok;
        const long newLen = bprPos_ + static_cast<long>(text.size() + tail.size());
        ok = ok && ::ftruncate(::fileno(fp), newLen) == 0;
        // Back to the end, so that later writes append instead of overwriting the tail.
        ok = std::fseek(fp, 0, SEEK_END) == 0 && ok;
        if (ok) {
            len_ = newLen;
            bprLen_ = text.size();
        }
        return ok;
    }
    bool commit() {
        bool ok = file_.commit();
        if (!ok) outputSystemError("Cannot write ERA part " + CString(file_.target()) + ": " + CString(file_.error()));
        return ok;
    }
    void abandon() { file_.abandon(); }

private:
    vq::AtomicFile file_;
    long len_ = 0, bprPos_ = -1;
    std::size_t bprLen_ = 0;
};

// Publishes the claim count a few times a second at most; the last count is
// always shown.
class ClaimStatus {
public:
    explicit ClaimStatus(vq::AppServices* app) : app_(app) {}
    void update(int claims, bool force = false) {
        // shown_ starts at -1, so a first count of 0 still differs from it and is shown.
        if (!app_ || claims == shown_) return;
        auto t = std::chrono::steady_clock::now();
        if (!force && shown_ >= 0 && t - last_ < std::chrono::milliseconds(200)) return;
        shown_ = claims;
        last_ = t;
        app_->SetStatusMessage("Total Number of Remitted Claims Processed: " + std::to_string(claims));
    }

private:
    vq::AppServices* app_;
    int shown_ = -1;
    std::chrono::steady_clock::time_point last_{};
};

// An amount as X12 writes a decimal: no trailing zeros after the point and
// no point without decimals (300.25, 299.7, 300, -12.5).
std::string x12Amount(vq::Money m) {
    std::string s = m.toString2();
    // Zeros are stripped only when there is a point; without this test "300" would shrink to "3".
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    // A tiny negative amount printed as "-0.00" is stripped to "-0", which is turned into plain
    // zero.
    if (s == "-0") s = "0";
    return s;
}

// Claim limit from line 1 of ERR_HEADER.
int claimLimit() {
    CString line = stErrHeader.count > 0 ? stErrHeader.line[0] : CString();
    // An absent, non-numeric, zero or negative limit falls back to the default of 200.
    if (!IsValNumeric(line)) return kDfltRemitClaimLimit;
    int n = CStringToInt(line);
    return n > 0 ? n : kDfltRemitClaimLimit;
}

// One object serves one run. It keeps the envelope, BPR and header segments of the current
// transaction set so a new part can repeat them, and its destructor discards a part not yet
// committed on every early return.
class Conversion {
public:
    Conversion(vq::AppServices* app, const CString& file) : file_(file), status_(app) {}
    ~Conversion() {
        // Every way out leaves no half-written part and the flag off.
        part_.abandon();
        reader_.close();
        bProcessingRemit = false;
    }
    int run();

private:
    bool start();
    bool nextPart(const Segment* payee);
    bool createPart(const CString& payee);
    // Takes the segment by value: the rules alter the copy, and the stored ISA, GS, ST and header
    // segments can be replayed into any number of parts.
    void apply(Segment seg) { processRemitRpt(seg, unusedR_, unusedE_); }
    bool write() {
        // A failure is remembered for the rest of the run, so callers may ignore the result here;
        // closePart then discards the part instead of committing it.
        if (!part_.writeBuffer()) writeFailed_ = true;
        return !writeFailed_;
    }
    bool closePart() {
        if (!part_.isOpen()) return true;
        if (writeFailed_) {
            part_.abandon();
            return false;
        }
        if (!part_.commit()) writeFailed_ = true;
        return !writeFailed_;
    }
    // First segment ahead (before the end) whose id is one of ids.
    bool lookAhead(std::initializer_list<int> ids, Segment& found);
    void gatherClaim();
    bool cutAtClaimLimit();
    void writeBpr(Segment bpr);

    CString file_;
    ClaimStatus status_;
    CBillFile reader_;
    EraPart part_;
    std::ofstream unusedR_, unusedE_;
    Segment isa_, gs_, st_, bpr_;
    std::array<Segment, kRemitHeaderSlots> slots_;
    std::array<bool, kRemitHeaderSlots> slotUsed_{};
    int slot_ = 0;
    bool collecting_ = false;
    int partNo_ = 1, partCount_ = 0, claims_ = 0, limit_ = kDfltRemitClaimLimit;
    vq::Money partSum_;
    bool writeFailed_ = false;
};

bool Conversion::lookAhead(std::initializer_list<int> ids, Segment& found) {
    // The read position is restored whether or not something was found. Callers list CLP or IEA as
    // stops besides the id they want, then check which one was hit.
    reader_.saveSeg();
    bool hit = false;
    while (reader_.peekNxtSeg(found, 0) > 0) {
        for (int id : ids)
            if (found.iSegID == id) hit = true;
        if (hit) break;
    }
    reader_.resetReadPtr();
    return hit;
}

// Name, REF and LQ follow the CLP in the file but decide how it is rewritten, so they are
// collected up to the next CLP or the IEA. All four values are emptied first, so none survives
// from the previous claim.
void Conversion::gatherClaim() {
    sSavedNM1QCLastName.Empty();
    sSavedRefEA.Empty();
    sSavedRefEAPart2.Empty();
    sSavedRefLQ.Empty();
    bool haveName = false, haveRef = false, haveLq = false;
    reader_.saveSeg();
    Segment s;
    while (reader_.peekNxtSeg(s, 0) > 0) {
        if (s.iSegID == SEGID_CLP || s.iSegID == SEGID_IEA) break;
        if (s.iSegID == SEGID_NM1_QC && !haveName) {
            sSavedNM1QCLastName = s[3][0];
            haveName = true;
        } else if (s.iSegID == SEGID_REF_EA && !haveRef) {
            sSavedRefEA = s[2][0];
            haveRef = true;
        } else if (s.iSegID == SEGID_LQ && !haveLq) {
            // Only the claim's first LQ is considered; with a qualifier other than HE the value
            // stays empty.
            if (s[1][0] == "HE") sSavedRefLQ = s[2][0];
            haveLq = true;
        }
    }
    reader_.resetReadPtr();
    // The REF value is split at its first hyphen: "B1-S" leaves "B1" in sSavedRefEA and "S" in
    // sSavedRefEAPart2. Without a hyphen the second stays empty.
    int dash = sSavedRefEA.Find('-');
    if (dash >= 0) {
        sSavedRefEAPart2 = sSavedRefEA.Mid(dash + 1);
        sSavedRefEA = sSavedRefEA.Left(dash);
    }
}

bool Conversion::createPart(const CString& payee) {
    // The payee name comes from the remittance and joins a path, so "A/B" becomes "A_B" before it
    // is used.
    CString safe = payee.IsEmpty() ? CString() : CString(remitSafeNamePart(payee.str()));
    CString name = file_ + IntToCString(partNo_) + safe + ".era";
    return part_.open(name.str());
}

// Closes nothing; names and creates the part that follows, from the payee
// N1 found ahead (or none).
bool Conversion::nextPart(const Segment* payee) {
    // Without a payee the saved name and NPI stay as they were, and crossoverFlag goes on using
    // that NPI; only the file name lacks the payee.
    if (payee) {
        sSaveProvName = (*payee)[2][0];
        sSaveBillNPI = (*payee)[4][0];
    }
    return createPart(payee ? sSaveProvName : CString());
}

void Conversion::writeBpr(Segment bpr) {
    // Emptying the buffer first makes the part's length the BPR's offset and the buffer's size its
    // text length.
    write();
    part_.markBpr();
    processRemitRpt(bpr, unusedR_, unusedE_);
    part_.noteBprText(tmpRptBuf.size());
}

bool Conversion::start() {
    sSavedRefLQ.Empty();
    reader_.reset();
    reader_.assocCfgParam(&CConfigParam);
    if (reader_.open(file_) != BILL_FILE_VALID) return false;
    {
        // Parts of a conversion that was killed are left over beside it.
        std::size_t slash = file_.str().rfind('/');
        std::vector<std::string> removed;
        vq::removeStaleTemps(slash == std::string::npos ? std::string(".") : file_.str().substr(0, slash), &removed);
        for (const auto& r : removed) outputSystemError(CString("Removed " + r + ", left over by an interrupted run."));
    }
    // A remittance whose envelopes cannot give sound parts is refused
    // before any part is written.
    if (CString bad = checkX12Structure(file_, "remittance file"); !bad.IsEmpty()) {
        outputSystemError(bad);
        remitFailure() = bad;
        return false;
    }
    Segment seg;
    if (reader_.getNxtSeg(seg, 0) <= 0 || seg.sSegTag != "ISA") return false;
    // Copied before the rules format it, so each repeated ISA starts from the one that was read.
    isa_ = seg;
    sSaveERAIns = seg[6][0];
    if (gPractice.load) gPractice.load();

    Segment st;
    if (!lookAhead({SEGID_ST}, st)) return false;
    CString table = "REMIT." + st[1][0] + ".ctl";
    // ST01 comes from the remittance and is built into a file name, so the result is checked
    // before a path is made from it.
    if (!vq::isSafeFileName(table.str())) {
        outputSystemError("Remittance " + file_ + " names no usable remittance control table: " + table);
        return false;
    }
    std::string path = vq::resolvePath(table.str(), sDataDir.str());
    if (::access(path.c_str(), R_OK) != 0) return false;
    loadRptCtlTbl(CString(path));
    // Must follow the table load, because the limit is read from the table's header lines.
    limit_ = claimLimit();

    Segment found;
    // A payee counts only when its N1 comes before the first claim; stopping at CLP or IEA keeps a
    // later one from being taken.
    bool payee = lookAhead({SEGID_PAYEE_N1, SEGID_CLP, SEGID_IEA}, found) && found.iSegID == SEGID_PAYEE_N1;
    if (!nextPart(payee ? &found : nullptr)) {
        outputSystemError("couldn't open " + file_);
        return false;
    }
    // Text left in the shared buffers by an earlier run would otherwise be written into the first
    // part.
    clearRptBuffers();
    clearXmitBuffers();
    fTmpOut = 1;
    GSNotEmpty = false;
    xmitFileNotEmpty = false;
    resetAllVar();
    bProcessingRemit = true;
    // The ISA has already been read, so it is processed here and the loop in run starts with the
    // segment after it.
    processRemitRpt(seg, unusedR_, unusedE_);
    return true;
}

// Ends the open part between two claims and starts the next. Trailers are written first, then the
// BPR is corrected inside the file, because its total is known only now.
bool Conversion::cutAtClaimLimit() {
    Segment t;
    auto trailer = [&](int id, const char* tag, const CString& e2) {
        t.clearFields();
        t.iSegID = id;
        t.sSegTag = tag;
        t[1][0] = "1";  // the count of what the part holds, set as it is written
        t[2][0] = e2;
        t.iLastField = 2;
        apply(t);
    };
    // The control numbers come from the stored headers, so each trailer matches the header that
    // opened it.
    trailer(SEGID_SE, "SE", st_[2][0]);
    trailer(SEGID_GE, "GE", gs_[6][0]);
    trailer(SEGID_IEA, "IEA", isa_[13][0]);
    write();

    // The part's total is the exact sum of its claims, and the next part
    // carries the exact remainder: the parts add up to the remittance.
    vq::Money oldTotal = CStringToMoney(bpr_[2][0]);
    bpr_[2][0] = CString(x12Amount(partSum_));
    {
        Segment b = bpr_;
        // The buffer is empty here, so it receives the new BPR alone. The extra segment count does
        // no harm, since the SE is already written and the next ST sets a new mark.
        processRemitRpt(b, unusedR_, unusedE_);
        if (!part_.rewriteBpr(tmpRptBuf)) writeFailed_ = true;
        // The text is already in its place in the file; left in the buffer it would be written a
        // second time.
        tmpRptBuf.clear();
    }
    if (!closePart()) return false;

    ++partNo_;
    if (!createPart(sSaveProvName)) return false;
    bpr_[2][0] = CString(x12Amount(oldTotal - partSum_));

    apply(isa_);
    apply(gs_);
    apply(st_);
    writeBpr(bpr_);
    // The slots stay marked as used after the replay, so a further cut of the same transaction set
    // can repeat them again. The next BPR clears them.
    for (int k = 0; k < kRemitHeaderSlots && slotUsed_[static_cast<std::size_t>(k)]; ++k)
        apply(slots_[static_cast<std::size_t>(k)]);
    slot_ = 0;
    partSum_ = vq::Money();
    partCount_ = 0;
    return true;
}

int Conversion::run() {
    if (!start()) return -1;
    Segment seg, next;
    int r;
    while ((r = reader_.getNxtSeg(seg, 0)) > 0) {
        if (seg.iSegID == SEGID_CLP) {
            ++claims_;
            status_.update(claims_);
            // Has to precede processRemitRpt, whose CLP rules read the gathered values.
            gatherClaim();
        }
        processRemitRpt(seg, unusedR_, unusedE_);
        // The buffer was written just before a BPR, so it now holds the
        // BPR's text alone: its length is what a later rewrite must keep.
        if (seg.iSegID == SEGID_BPR) part_.noteBprText(tmpRptBuf.size());

        if (seg.iSegID == SEGID_SE && !isExemptSender(isa_[6][0].Left(9))) {
            ++partNo_;
            Segment found;
            // A GE ahead of any claim means the group ends here and its own trailers follow.
            // Otherwise another transaction set comes, and the part is closed with a GE and IEA
            // made up here.
            bool ge = lookAhead({SEGID_GE, SEGID_CLP, SEGID_IEA}, found) && found.iSegID == SEGID_GE;
            if (!ge) {
                CString gs06 = gs_[6][0], isa13 = isa_[13][0];
                // seg itself is turned into the trailers, so the switch below sees an IEA, not the
                // SE: partCount_ stays 0, and the repeated ISA and GS are written to the new part.
                seg.clearFields();
                seg.iSegID = SEGID_GE;
                seg.sSegTag = "GE";
                seg[1][0] = "1";
                seg[2][0] = gs06;
                seg.iLastField = 2;
                apply(seg);
                seg.clearFields();
                seg.iSegID = SEGID_IEA;
                seg.sSegTag = "IEA";
                seg[1][0] = "1";
                seg[2][0] = isa13;
                seg.iLastField = 2;
                apply(seg);
                write();
                if (!closePart()) return -1;
                partCount_ = 0;
                bool payee = lookAhead({SEGID_PAYEE_N1, SEGID_CLP, SEGID_IEA}, found) &&
                             found.iSegID == SEGID_PAYEE_N1;
                if (!nextPart(payee ? &found : nullptr)) return -1;
                apply(isa_);
                apply(gs_);
            }
        }

        bool haveNext = false;
        {
            // One segment of foresight is needed because both the BPR position and a cut must be
            // settled before that segment is read.
            reader_.saveSeg();
            haveNext = reader_.peekNxtSeg(next, 0) > 0;
            reader_.resetReadPtr();
        }
        if (haveNext && next.iSegID == SEGID_BPR) {
            // With the buffer flushed, the part's length is exactly where the coming BPR will
            // begin.
            write();
            part_.markBpr();
        }
        // The last segment of the previous claim is already in the buffer, so it lands ahead of
        // the trailers. In a part with one transaction set and a limit of 200, the cut comes
        // before the 202nd claim.
        if (haveNext && next.iSegID == SEGID_CLP && partCount_ > limit_ && !cutAtClaimLimit()) return -1;

        switch (seg.iSegID) {
            case SEGID_GS: gs_ = seg; break;
            case SEGID_ST: st_ = seg; break;
            case SEGID_BPR:
                bpr_ = seg;
                collecting_ = true;
                // A new BPR starts a new set of header segments; they are collected until the
                // first CLP or the SE.
                slotUsed_.fill(false);
                slot_ = 0;
                partSum_ = vq::Money();
                break;
            case SEGID_SE:
            case SEGID_CLP:
                collecting_ = false;
                // CLP04 is added up so that a cut can give the part's BPR the total of its own
                // claims.
                if (seg.iSegID == SEGID_CLP) partSum_ += CStringToMoney(seg[4][0]);
                ++partCount_;
                write();
                break;
            case SEGID_GE:
            case SEGID_IEA: write(); break;
            default:
                if (collecting_) {
                    slots_[static_cast<std::size_t>(slot_)] = seg;
                    slotUsed_[static_cast<std::size_t>(slot_)] = true;
                    slot_ = (slot_ + 1) % kRemitHeaderSlots;
                }
                break;
        }
        if (writeFailed_) break;
    }
    // Forced, because the last count may have fallen within the 200 ms pause and not been shown.
    status_.update(claims_, true);
    // A read error is not the end of the remittance: nothing is committed
    // and the file keeps its name.
    if (r == 0 || writeFailed_) return -1;
    reader_.close();
    bProcessingRemit = false;
    // Segments after the last trailer (a remittance cut short) are kept.
    write();
    if (!closePart()) return -1;

    CString proc = file_ + ".proc";
    // A failed rename is only logged and the result is still 0, since the parts are already in
    // place.
    if (!vq::renameNoReplace(file_.str(), proc.str()))
        outputSystemError("Cannot rename remittance " + file_ + " to " + proc +
                          (::access(proc.c_str(), F_OK) == 0 ? CString(": that file exists.") : CString(".")));
    return 0;
}

}  // namespace

CString& remitFailure() {
    static CString why;
    return why;
}

int ProcessRemitFileToEra(vq::AppServices* app, CString file) {
    // Cleared first, so that a reason from an earlier conversion is not reported for this one.
    remitFailure().Empty();
    Conversion c(app, file);
    return c.run();
}
