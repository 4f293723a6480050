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
    setVar("<CLPCHARGESAVE>", seg[3][0]);
    setVar("<CLPPAIDSAVE>", seg[4][0]);
    CString& clp01 = seg[1][0];
    if (p.chartReplace) {
        sBillNo = clp01;
        bool hyphen = false;
        sBillNo.change([&](CString& bill) {
            for (char& c : bill.str()) {
                if (c != ' ') continue;
                if (hyphen || inHyphenList(bill)) {
                    c = '-';
                    hyphen = true;
                } else {
                    c = '_';
                }
            }
        });
        clp01 = sBillNo;
    }
    if (option == "OLD") {
        sBillNo = clp01;
        int dash = sBillNo.Find('-');
        if (dash >= 0) {
            sBillNo = sBillNo.Left(dash);
            sBillNo.change([](CString& bill) { removeLeadingZero(bill); });
        }
        if (sSavedRefEAPart2.GetLength() > 2) setVar("<REMITCPT>", sSavedRefEAPart2.Mid(2));
        seg[2][0] = "1";
    }
    if (sSavedIDPayor == kCodeInClaimNoPayer && option == "NEW") {
        int dash = clp01.Find('-');
        if (dash >= 0 && dash + 2 < clp01.GetLength() && clp01[dash + 2] == '-') {
            CString a = clp01.Left(dash), c = clp01.Mid(dash + 1, 1), b = clp01.Mid(dash + 3);
            clp01 = a;
            sSavedRefEAPart2 = c;
            sSavedRefEA = b;
            setVar("<REMITCPT>", b);
            if (c == "P" && sSavedRefLQ == "N4") sSavedRefEAPart2 = "S";
        } else if (dash >= 0) {
            if (!p.keepChart) {
                std::string letters;
                const CString first6 = sSavedNM1QCLastName.Left(6);  // the loop reads from it
                for (char ch : first6.view())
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
// input's transaction sets and segments) and carries the control number of
// the header written before it, whatever the input's trailer says.
struct EraEnvelopeCounts {
    long segs = 0, stMark = 0;
    int stInGroup = 0, gsInPart = 0;
    CString isa13, gs06, st02;
} gEraCounts;

void countEnvelope(Segment& seg) {
    EraEnvelopeCounts& c = gEraCounts;
    auto set = [&](int e, const CString& v) {
        seg[e][0] = v;
        seg[e].iLastSubField = 0;
        if (seg.iLastField < e) seg.iLastField = e;
    };
    auto count = [&](long n) { set(1, IntToCString(static_cast<int>(n))); };
    switch (seg.iSegID) {
        case SEGID_ISA:
            c.gsInPart = 0;
            c.isa13 = seg[13][0];
            break;
        case SEGID_GS:
            ++c.gsInPart;
            c.stInGroup = 0;
            c.gs06 = seg[6][0];
            break;
        case SEGID_ST:
            ++c.stInGroup;
            c.stMark = c.segs;
            c.st02 = seg[2][0];
            break;
        case SEGID_SE:
            count(c.segs - c.stMark + 1);
            set(2, c.st02);
            break;
        case SEGID_GE:
            count(c.stInGroup);
            set(2, c.gs06);
            break;
        case SEGID_IEA:
            count(c.gsInPart);
            set(2, c.isa13);
            break;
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

// An amount as X12 writes a decimal, exactly as the money type holds it (up
// to four decimals): no trailing zeros after the point and no point without
// decimals (300.25, 299.7, 300, -12.5, 1.005).
std::string x12Amount(vq::Money m) {
    const std::int64_t u = m.units();
    const std::uint64_t a = u < 0 ? 0 - static_cast<std::uint64_t>(u) : static_cast<std::uint64_t>(u);
    std::string s = std::to_string(a / 10000);
    if (unsigned frac = static_cast<unsigned>(a % 10000)) {
        char d[5] = {static_cast<char>('0' + frac / 1000), static_cast<char>('0' + frac / 100 % 10),
                     static_cast<char>('0' + frac / 10 % 10), static_cast<char>('0' + frac % 10), 0};
        std::string f(d);
        while (f.back() == '0') f.pop_back();
        s += "." + f;
    }
    return u < 0 ? "-" + s : s;
}

// Why an element that a cut sums and splits is no amount the parts can
// carry: "" when it is an X12 decimal (an optional "-", digits with at most
// one point) of at most four decimals within the range of the money type.
std::string amountProblem(const CString& text, vq::Money& out) {
    const std::string_view t = text.view();
    std::size_t i = t.size() > 0 && t[0] == '-' ? 1 : 0;
    int digits = 0, decimals = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        if (t[i] == '.' && !point) {
            point = true;
        } else if (t[i] >= '0' && t[i] <= '9') {
            ++digits;
            if (point) ++decimals;
        } else {
            return "is not a number";
        }
    }
    if (digits == 0) return "is not a number";
    // Digits past the fourth decimal would be rounded: the parts' totals
    // would no longer add up to what the remittance says.
    if (decimals > 4) return "has more decimals than the split into parts can carry exactly (four at most)";
    out = vq::Money::parse(t);
    if (!out.valid()) return "is beyond the range of an amount";
    return "";
}

// Claim limit from line 1 of ERR_HEADER.
int claimLimit() {
    CString line = stErrHeader.count > 0 ? stErrHeader.line[0] : CString();
    // An absent, non-numeric, zero or negative limit falls back to the default of 200.
    if (!IsValNumeric(line)) return kDfltRemitClaimLimit;
    int n = CStringToInt(line);
    return n > 0 ? n : kDfltRemitClaimLimit;
}

std::string shownSegment(std::string_view raw) {
    std::string s(raw);
    if (!s.empty() && s.back() == '~') s.pop_back();
    return s.size() > 60 ? s.substr(0, 57) + "..." : s;
}

// Reads the whole remittance once, before any part is made, for what every
// part needs of each transaction set: its control numbers, one BPR ahead
// of its claims with an amount in BPR02, claims (an ERA part without one is
// nothing to import) whose CLP04 are amounts, and sums that stay amounts
// however the claims are cut. "" when the remittance can be converted, else
// the message, naming the segment by its position in the file.
CString remittanceRefusal(const CString& file) {
    CBillFile in;
    in.reset();
    in.assocCfgParam(&CConfigParam);
    if (in.open(file) != BILL_FILE_VALID) return CString("The remittance file " + file + " cannot be opened.");
    const std::string head = "The remittance file " + file.str() + " cannot be processed: ";
    const std::string tail = ". Nothing was written; correct the remittance file and try again.";
    Segment seg;
    int r, interchanges = 0, claims = 0, setAt = 0, setClaims = 0;
    bool inSet = false, haveBpr = false;
    vq::Money total, sum;
    CString st02;
    auto at = [&](const std::string& why) {
        return CString(head + "segment " + std::to_string(seg.iLineNo) + " \"" + shownSegment(in.lastRaw()) +
                       "\": " + why + tail);
    };
    auto set = [&] { return "the transaction set " + st02.str() + " (segment " + std::to_string(setAt) + ")"; };
    while ((r = in.getNxtSeg(seg, 0)) > 0) {
        switch (seg.iSegID) {
            case SEGID_ISA:
                if (++interchanges > 1) return at("a second interchange; a remittance file is converted one interchange at a time");
                if (CString id = seg[13][0]; id.Trim(' ').IsEmpty()) return at("the interchange control number ISA13 is blank");
                break;
            case SEGID_GS:
                if (seg[6][0].IsEmpty()) return at("the group control number GS06 is empty");
                break;
            case SEGID_ST:
                if (seg[2][0].IsEmpty()) return at("the transaction set control number ST02 is empty");
                inSet = true;
                haveBpr = false;
                setAt = seg.iLineNo;
                setClaims = 0;
                st02 = seg[2][0];
                break;
            case SEGID_BPR: {
                if (!inSet) break;
                if (setClaims > 0) return at("a BPR after the claims of " + set());
                if (haveBpr) return at("a second BPR in " + set());
                std::string why = amountProblem(seg[2][0], total);
                if (!why.empty()) return at("the payment amount BPR02 \"" + seg[2][0].str() + "\" " + why);
                haveBpr = true;
                sum = vq::Money();
                break;
            }
            case SEGID_CLP: {
                if (!inSet) break;
                if (!haveBpr) return at(set() + " has no BPR before its first claim");
                vq::Money paid;
                std::string why = amountProblem(seg[4][0], paid);
                if (!why.empty()) return at("the claim payment amount CLP04 \"" + seg[4][0].str() + "\" " + why);
                // A cut takes the sum of the claims so far and the total
                // less that sum: both must be amounts.
                sum += paid;
                if (!sum.valid() || !(total - sum).valid())
                    return at("the claims of " + set() + " add up beyond the range of an amount");
                ++setClaims;
                ++claims;
                break;
            }
            case SEGID_SE:
                if (!inSet) break;
                if (!haveBpr) return at(set() + " has no BPR, the payment it reports");
                if (setClaims == 0) return at(set() + " holds no claim (CLP); an ERA part must hold claims");
                inSet = false;
                break;
            default: break;
        }
    }
    if (r == 0) return CString(in.readError().empty() ? head + "it cannot be read to its end." : in.readError());
    if (claims == 0) return CString(head + "it holds no claim (CLP)" + tail);
    return {};
}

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
    void apply(Segment seg) { processRemitRpt(seg, unusedR_, unusedE_); }
    bool write() {
        lxInBuffer_ = false;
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
    // The next segment getNxtSeg will return, without reading it.
    bool peekNext(Segment& next);
    // First segment ahead (before the end) whose id is one of ids.
    bool lookAhead(std::initializer_list<int> ids, Segment& found);
    void gatherClaim();
    bool cutAtClaimLimit();
    // Ends the part after a transaction set or a group: rebuilt trailers for
    // what the part holds (GE only when inGroup), then a new part that
    // repeats the envelope.
    bool cutAtBoundary(bool inGroup);
    void writeBpr(Segment bpr);

    CString file_;
    ClaimStatus status_;
    CBillFile reader_;
    EraPart part_;
    std::ofstream unusedR_, unusedE_;
    Segment isa_, gs_, st_, bpr_;
    // What a new part repeats of the transaction set it continues: any
    // segments between the ST and the BPR, the segments between the BPR and
    // the first LX (or claim), and the LX loop header the claims that follow
    // belong to (its LX and what comes before its first claim).
    std::vector<Segment> beforeBpr_, header_, lxLoop_;
    enum class Collect { None, BeforeBpr, Header, LxLoop } collect_ = Collect::None;
    // The buffer holds the LX loop header of the claim to come, from
    // lxMark_ on (lxMarkSegs_ the segment count there): a cut moves it into
    // the new part with its claims.
    bool lxInBuffer_ = false;
    std::size_t lxMark_ = 0;
    long lxMarkSegs_ = 0;
    int partNo_ = 1, partCount_ = 0, claims_ = 0, claimsInSet_ = 0, limit_ = kDfltRemitClaimLimit;
    vq::Money partSum_;
    bool writeFailed_ = false;
};

bool Conversion::peekNext(Segment& next) {
    reader_.saveSeg();
    bool have = reader_.peekAsRead(next) > 0;
    reader_.resetReadPtr();
    return have;
}

bool Conversion::lookAhead(std::initializer_list<int> ids, Segment& found) {
    reader_.saveSeg();
    bool hit = false;
    while (reader_.peekAsRead(found) > 0) {
        for (int id : ids)
            if (found.iSegID == id) hit = true;
        if (hit) break;
    }
    reader_.resetReadPtr();
    return hit;
}

void Conversion::gatherClaim() {
    sSavedNM1QCLastName.Empty();
    sSavedRefEA.Empty();
    sSavedRefEAPart2.Empty();
    sSavedRefLQ.Empty();
    bool haveName = false, haveRef = false, haveLq = false;
    reader_.saveSeg();
    Segment s;
    while (reader_.peekAsRead(s) > 0) {
        if (s.iSegID == SEGID_CLP || s.iSegID == SEGID_IEA) break;
        if (s.iSegID == SEGID_NM1_QC && !haveName) {
            sSavedNM1QCLastName = s[3][0];
            haveName = true;
        } else if (s.iSegID == SEGID_REF_EA && !haveRef) {
            sSavedRefEA = s[2][0];
            haveRef = true;
        } else if (s.iSegID == SEGID_LQ && !haveLq) {
            if (s[1][0] == "HE") sSavedRefLQ = s[2][0];
            haveLq = true;
        }
    }
    reader_.resetReadPtr();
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
    gEraCounts = EraEnvelopeCounts();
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
    // A remittance whose envelopes or transaction sets cannot give sound
    // parts is refused before any part is written.
    CString bad = checkX12Structure(file_, "remittance file");
    if (bad.IsEmpty()) bad = remittanceRefusal(file_);
    if (!bad.IsEmpty()) {
        outputSystemError(bad);
        remitFailure() = bad;
        return false;
    }
    Segment seg;
    if (reader_.getNxtSeg(seg, 0) <= 0 || seg.sSegTag != "ISA") return false;
    isa_ = seg;
    sSaveERAIns = seg[6][0];
    if (gPractice.load) gPractice.load();

    Segment st;
    if (!lookAhead({SEGID_ST}, st)) return false;
    CString table = "REMIT." + st[1][0] + ".ctl";
    if (!vq::isSafeFileName(table.str())) {
        outputSystemError("Remittance " + file_ + " names no usable remittance control table: " + table);
        return false;
    }
    std::string path = vq::resolvePath(table.str(), sDataDir.str());
    if (::access(path.c_str(), R_OK) != 0) return false;
    loadRptCtlTbl(CString(path));
    limit_ = claimLimit();

    Segment found;
    bool payee = lookAhead({SEGID_PAYEE_N1, SEGID_CLP, SEGID_IEA}, found) && found.iSegID == SEGID_PAYEE_N1;
    if (!nextPart(payee ? &found : nullptr)) {
        outputSystemError("couldn't open " + file_);
        return false;
    }
    clearRptBuffers();
    clearXmitBuffers();
    fTmpOut = 1;
    GSNotEmpty = false;
    xmitFileNotEmpty = false;
    resetAllVar();
    bProcessingRemit = true;
    processRemitRpt(seg, unusedR_, unusedE_);
    return true;
}

bool Conversion::cutAtClaimLimit() {
    // The LX loop header of the claim to come goes with it into the new
    // part: the part ends with the last segment of its last claim.
    std::string moved;
    long movedSegs = 0;
    const bool move = lxInBuffer_;
    if (move) {
        moved = tmpRptBuf.substr(lxMark_);
        tmpRptBuf.resize(lxMark_);
        movedSegs = gEraCounts.segs - lxMarkSegs_;
        gEraCounts.segs = lxMarkSegs_;
    }
    Segment t;
    auto trailer = [&](int id, const char* tag) {
        t.clearFields();
        t.iSegID = id;
        t.sSegTag = tag;
        t[1][0] = "1";  // the count and control number of what the part holds, set as it is written
        t.iLastField = 2;
        apply(t);
    };
    trailer(SEGID_SE, "SE");
    trailer(SEGID_GE, "GE");
    trailer(SEGID_IEA, "IEA");
    write();

    // The part's total is the exact sum of its claims, and the next part
    // carries the exact remainder: the parts add up to the remittance.
    vq::Money oldTotal = CStringToMoney(bpr_[2][0]);
    vq::Money rest = oldTotal - partSum_;
    if (!partSum_.valid() || !rest.valid()) {
        // The check before the conversion keeps every sum an amount.
        remitFailure() = "The remittance file " + file_ + " cannot be processed: an amount of its split is out of range.";
        outputSystemError(remitFailure());
        writeFailed_ = true;
        return false;
    }
    bpr_[2][0] = CString(x12Amount(partSum_));
    {
        Segment b = bpr_;
        processRemitRpt(b, unusedR_, unusedE_);
        if (!part_.rewriteBpr(tmpRptBuf)) writeFailed_ = true;
        tmpRptBuf.clear();
    }
    if (!closePart()) return false;

    ++partNo_;
    if (!createPart(sSaveProvName)) return false;
    bpr_[2][0] = CString(x12Amount(rest));

    apply(isa_);
    apply(gs_);
    apply(st_);
    for (const Segment& h : beforeBpr_) apply(h);
    writeBpr(bpr_);
    for (const Segment& h : header_) apply(h);
    if (move) {
        lxMark_ = tmpRptBuf.size();
        lxMarkSegs_ = gEraCounts.segs;
        tmpRptBuf += moved;
        gEraCounts.segs += movedSegs;
        lxInBuffer_ = true;
    } else {
        for (const Segment& h : lxLoop_) apply(h);
    }
    partSum_ = vq::Money();
    partCount_ = 0;
    claimsInSet_ = 0;
    return true;
}

bool Conversion::cutAtBoundary(bool inGroup) {
    Segment t;
    auto trailer = [&](int id, const char* tag) {
        t.clearFields();
        t.iSegID = id;
        t.sSegTag = tag;
        t[1][0] = "1";
        t.iLastField = 2;
        apply(t);
    };
    if (inGroup) trailer(SEGID_GE, "GE");
    trailer(SEGID_IEA, "IEA");
    write();
    if (!closePart()) return false;
    partCount_ = 0;
    Segment found;
    bool payee = lookAhead({SEGID_PAYEE_N1, SEGID_CLP, SEGID_IEA}, found) && found.iSegID == SEGID_PAYEE_N1;
    if (!nextPart(payee ? &found : nullptr)) return false;
    apply(isa_);
    if (inGroup) apply(gs_);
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
            gatherClaim();
        }
        const std::size_t before = tmpRptBuf.size();
        const long segsBefore = gEraCounts.segs;
        processRemitRpt(seg, unusedR_, unusedE_);
        // The buffer was written just before a BPR, so it now holds the
        // BPR's text alone: its length is what a later rewrite must keep.
        if (seg.iSegID == SEGID_BPR) part_.noteBprText(tmpRptBuf.size());
        if (seg.sSegTag == "LX") {
            // An LX loop header begins; it ends at its first claim.
            collect_ = Collect::LxLoop;
            lxLoop_.clear();
            lxInBuffer_ = true;
            lxMark_ = before;
            lxMarkSegs_ = segsBefore;
        }

        bool cut = false;
        if (seg.iSegID == SEGID_SE) {
            // A part ends after a transaction set that another one of its
            // group follows, unless the sender is exempt; then only when the
            // part is over the claim limit (its SE counts too), so that a
            // cut never falls inside the next set's header.
            Segment found;
            bool ge = lookAhead({SEGID_GE, SEGID_CLP, SEGID_IEA}, found) && found.iSegID == SEGID_GE;
            if (!isExemptSender(isa_[6][0].Left(9))) {
                ++partNo_;
                cut = !ge;
            } else if (!ge && partCount_ + 1 > limit_) {
                ++partNo_;
                cut = true;
            }
            if (cut) {
                seg.iSegID = SEGID_IEA;  // handled below as the trailer it was turned into
                if (!cutAtBoundary(true)) return -1;
            }
        } else if (seg.iSegID == SEGID_GE && partCount_ > limit_ && peekNext(next) && next.iSegID == SEGID_GS) {
            // Over the limit at the end of a group: the next group starts a
            // part of its own rather than being cut at its first claim.
            ++partNo_;
            if (!cutAtBoundary(false)) return -1;
        }

        bool haveNext = peekNext(next);
        if (haveNext && next.iSegID == SEGID_BPR) {
            write();
            part_.markBpr();
        }
        // A claim-limit cut falls only between two claims of one set.
        if (haveNext && next.iSegID == SEGID_CLP && partCount_ > limit_ && claimsInSet_ > 0 && !cutAtClaimLimit())
            return -1;

        switch (seg.iSegID) {
            case SEGID_GS: gs_ = seg; break;
            case SEGID_ST:
                st_ = seg;
                claimsInSet_ = 0;
                beforeBpr_.clear();
                collect_ = Collect::BeforeBpr;
                break;
            case SEGID_BPR:
                bpr_ = seg;
                collect_ = Collect::Header;
                header_.clear();
                lxLoop_.clear();
                partSum_ = vq::Money();
                break;
            case SEGID_SE:
            case SEGID_CLP:
                collect_ = Collect::None;
                if (seg.iSegID == SEGID_CLP) {
                    partSum_ += CStringToMoney(seg[4][0]);
                    ++claimsInSet_;
                }
                ++partCount_;
                write();
                break;
            case SEGID_GE:
            case SEGID_IEA: write(); break;
            default:
                if (collect_ == Collect::BeforeBpr) beforeBpr_.push_back(seg);
                else if (collect_ == Collect::Header) header_.push_back(seg);
                else if (collect_ == Collect::LxLoop) lxLoop_.push_back(seg);
                break;
        }
        if (writeFailed_) break;
    }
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
