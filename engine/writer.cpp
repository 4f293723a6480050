#include "engine/writer.h"

#include <string.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <charconv>
#include <cstring>
#include <fstream>

#include "config/cfgparam.h"
#include "engine/report.h"
#include "platform/async_out.h"
#include "platform/charbuf.h"
#include "engine/state.h"
#include "tables/ctlfile.h"
#include "tables/globals.h"
#include "tables/strutil.h"

std::string PreTmpOutBuf, Pre2TmpOutBuf, tmpOutBuf;
int iSegCntBill;
int iXmitSegCnt;
namespace {
int iTmpOutSegCnt;    // segments in tmpOutBuf
int iTmpOutClaimCnt;  // CLM segments in tmpOutBuf
// Control numbers of the ISA, GS and ST that head the claim file, for the
// rebuilt trailers.
CString sHeadISA13, sHeadGS06, sHeadST02;
void clearBillBuffer() {
    tmpOutBuf.clear();
    iTmpOutSegCnt = 0;
    iTmpOutClaimCnt = 0;
}
}  // namespace

void clearXmitBuffers() {
    PreTmpOutBuf.clear();
    Pre2TmpOutBuf.clear();
    clearBillBuffer();
    iXmitSegCnt = 0;
    sHeadISA13.Empty();
    sHeadGS06.Empty();
    sHeadST02.Empty();
}

void stripStar(CString& line) {
    const vq::Separators& sep = vq::separatorsOf(CConfigParam);
    char le = sep.lineEnd[0];
    char es = sep.element[0];
    std::string& s = line.str();
    std::size_t term = s.rfind(le);
    if (term == std::string::npos) return;
    while (term > 0 && s[term - 1] == es) {
        s.erase(term - 1, 1);
        --term;
    }
}

namespace {
// Room every piece copy may write beyond its end; the writers reserve it
// on top of what a line needs.
constexpr std::size_t kSlack = 16;

// Copies s to d and answers the end of the copy. A text shorter than 16
// bytes goes as one 16-byte copy: the string's buffer holds at least 16
// bytes, and what lands past the text is within the slack and overwritten
// by the next piece.
inline char* putText(char* d, const std::string& s) {
    std::size_t n = s.size();
    if (n < kSlack && vq::sixteenBytesReadable(s)) std::memcpy(d, s.data(), kSlack);
    else std::memcpy(d, s.data(), n);
    return d + n;
}
inline char* putText(char* d, const CString& s) { return putText(d, s.str()); }
inline char* putText(char* d, std::string_view s) {
    std::memcpy(d, s.data(), s.size());
    return d + s.size();
}

// A separator, with a one-character one stored as a byte.
struct Sep {
    // data()[0] is the terminator of an empty text.
    explicit Sep(const std::string& text) : s(text), c(text.data()[0]), one(text.size() == 1) {}
    const std::string& s;
    char c;
    bool one;
};
inline char* putSep(char* d, const Sep& e) {
    if (e.one) {
        *d = e.c;
        return d + 1;
    }
    return putText(d, e.s);
}

// The two digits of 0 to 99.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes a number in decimal: at most 11 characters, nothing beyond them.
inline char* intTo(char* d, int v) {
    unsigned u = static_cast<unsigned>(v);
    if (v < 0) {
        *d++ = '-';
        u = 0u - u;
    }
    if (u < 10) {
        *d = static_cast<char>('0' + u);
        return d + 1;
    }
    // The digits go straight into place from the last one back, two at a
    // time: a scratch buffer read back whole right after its byte stores
    // would stall on the store forwarding.
    int len = u < 100 ? 2 : u < 1000 ? 3 : u < 10000 ? 4 : u < 100000 ? 5 : u < 1000000 ? 6
            : u < 10000000 ? 7 : u < 100000000 ? 8 : u < 1000000000 ? 9 : 10;
    char* p = d + len;
    while (u >= 100) {
        unsigned q = u / 100;
        p -= 2;
        std::memcpy(p, kDigitPairs + 2 * (u - 100 * q), 2);
        u = q;
    }
    if (u >= 10) std::memcpy(p - 2, kDigitPairs + 2 * u, 2);
    else p[-1] = static_cast<char>('0' + u);
    return d + len;
}

// The most the text of seg can take, before stripStar, with the slack. An
// element with more components than a segment holds is reported (and
// written up to the last one there is).
// With direct, an element still held as text is counted from its text.
std::size_t segmentBound(const Segment& seg, int last, const vq::Separators& sep, bool direct) {
    std::size_t need = seg.sSegTag.str().size() + sep.element.size() + sep.lineEnd.size() + kSlack;
    std::size_t end = std::max(sep.element.size(), sep.lineEnd.size());
    for (int n = 1; n <= last; ++n) {
        if (direct && seg.isUnfilled(n)) {
            need += end + seg.unfilledText(n).size();
            continue;
        }
        const Field& f = seg[n];
        int lastComp = f.iLastSubField;
        need += end;
        if (lastComp == 0) {
            need += f[0].str().size();
            continue;
        }
        if (lastComp > kMaxComponents) {
            outputSystemError("WriteSegment found number of subfields greater than max. Number of subfields is  " +
                              IntToCString(lastComp) + " Segment is " + seg.sSegTag + " field is " + IntToCString(n));
            lastComp = kMaxComponents;
        }
        for (int c = 1; c <= lastComp; ++c) need += f[c].str().size() + sep.component.size();
    }
    return need;
}

// Writes the segment text, stripStar applied, into out, reusing its storage:
// the text is made in place in room of its bound, then cut to its length.
void putSegment(const Segment& seg, std::string& out) {
    const vq::Separators& sep = vq::separatorsOf(CConfigParam);
    const Sep es(sep.element), cs(sep.component), le(sep.lineEnd);
    int last = seg.iLastField;
    if (last > kMaxElements) {
        outputSystemError("WriteSegment found number of fields greater than max. Number of fields is  " +
                          IntToCString(last) + " Segment is " + seg.sSegTag);
        last = kMaxElements;
    }
    // An element no one has looked at is written from the segment's text
    // when that is already its written form with these separators.
    const bool direct = cs.one && seg.unfilledAsWritten(cs.c);
    std::size_t bound = segmentBound(seg, last, sep, direct);
    if (out.size() < bound) out.resize(bound);
    char* const b = out.data();
    char* d = putText(b, seg.sSegTag);
    d = putSep(d, es);
    for (int n = 1; n <= last; ++n) {
        if (direct && seg.isUnfilled(n)) {
            const std::string_view v = seg.unfilledText(n);
            // A short one goes as one 16-byte word: the segment's text has
            // the room to read it, the line the slack to take it.
            static_assert(SegmentText::kPad >= kSlack);
            if (v.size() <= kSlack) std::memcpy(d, v.data(), kSlack);
            else std::memcpy(d, v.data(), v.size());
            d = putSep(d + v.size(), n == last ? le : es);
            continue;
        }
        const Field& f = seg[n];
        int lastComp = std::min(f.iLastSubField, kMaxComponents);
        if (lastComp == 0) {
            d = putText(d, f[0]);
        } else if (lastComp > 0) {
            d = putText(d, f[1]);
            for (int c = 2; c <= lastComp; ++c) {
                d = putSep(d, cs);
                d = putText(d, f[c]);
            }
        }
        d = putSep(d, n == last ? le : es);
    }
    // A segment without elements still ends with its terminator.
    if (last == 0) d = putSep(d, le);
    std::size_t size = static_cast<std::size_t>(d - b);

    // stripStar: the element separators right before the last line-end
    // character go. The text ends with the line end, so that character is
    // within its last lineEnd-length bytes.
    const char lc = sep.lineEnd[0], ec = sep.element[0];
    std::size_t tail = std::min(size, sep.lineEnd.size());
    const void* hit = tail == 1 && b[size - 1] == lc ? b + size - 1
                      : tail     ? ::memrchr(b + size - tail, lc, tail)
                                 : nullptr;
    if (!hit && size > tail) hit = ::memrchr(b, lc, size - tail);
    if (hit) {
        std::size_t term = static_cast<std::size_t>(static_cast<const char*>(hit) - b);
        std::size_t from = term;
        while (from > 0 && b[from - 1] == ec) --from;
        if (from != term) {
            std::memmove(b + from, b + term, size - term);
            size -= term - from;
        }
    }
    out.resize(size);
}
}  // namespace

void writeSegment(const Segment& seg, CString& out) { putSegment(seg, out.str()); }

CString writeSegment(const Segment& seg) {
    CString line;
    writeSegment(seg, line);
    return line;
}

void fmtISA(Segment& seg) {
    static const int widths[16] = {2, 10, 2, 10, 2, 15, 2, 15, 6, 4, 1, 5, 9, 1, 1, 1};
    CString sender = seg[6][0];
    sender.Trim(' ');
    sSavedIDPayor = sender;
    for (int e = 1; e <= 16; ++e) fillSpace(seg[e][0], widths[e - 1]);
    if (seg.iLastField < 16) seg.iLastField = 16;
}

namespace {
// Whether element 1's value, as it is written, begins with "<".
bool unresolvedVariable(const Segment& seg) {
    if (seg.iLastField < 1) return false;
    // An element no one has looked at begins as its text does.
    if (seg.isUnfilled(1) && seg.unfilledIsCounted(1)) return seg.unfilledText(1)[0] == '<';
    const Field& f = seg[1];
    const CString& v = f.iLastSubField == 0 ? f[0] : f[1];
    return !v.IsEmpty() && v[0] == '<';
}
}  // namespace

void writeTmpOut(Segment& seg, const std::string_view* text) {
    CString made;
    std::string_view line;
    if (seg.iSegID == SEGID_ISA || !text) {
        if (seg.iSegID == SEGID_ISA) fmtISA(seg);
        made = writeSegment(seg);
        line = made.view();
    } else {
        line = *text;
    }
    bool repeatedBatchHeader = iBHTCount > 1 && sOneBatch != "NO";
    switch (seg.iSegID) {
        case SEGID_ISA:
            if (firstISA) {
                fTmpOut = 1;
                sHeadISA13 = seg[13][0];
                firstISA = false;
                xmitFileNotEmpty = false;
            } else {
                fTmpOut = 4;
            }
            break;
        case SEGID_GS:
            if (firstGS) {
                fTmpOut = 2;
                sHeadGS06 = seg[6][0];
                firstGS = false;
                GSNotEmpty = false;
                // The GS buffer holds one GS: the first one of the output.
                Pre2TmpOutBuf.clear();
            } else {
                fTmpOut = 4;
            }
            break;
        case SEGID_ST:
            if (firstST) {
                fTmpOut = 3;
                sHeadST02 = seg[2][0];
                firstST = false;
            } else {
                fTmpOut = 4;
            }
            break;
        case SEGID_BHT:
        case SEGID_BHT_GROUP1:
        case SEGID_BHT_GROUP2:
        case SEGID_BHT_GROUP3:
        case SEGID_BHT_GROUP4:
            fTmpOut = repeatedBatchHeader ? 4 : 3;
            break;
        case SEGID_SE:
        case SEGID_GE:
        case SEGID_IEA:
            fTmpOut = lastRecords ? 3 : 4;
            break;
        case SEGID_NEVER_WRITTEN:
        case SEGID_DROPPED:
            fTmpOut = 4;
            break;
        default:
            fTmpOut = 3;
            break;
    }
    // An unresolved claim variable in element 1 ("<NAME>...") keeps the line
    // out; a line that was counted for SE01 is then uncounted so SE01 stays
    // true. The value is looked at, not a column of the line: a "<" inside
    // a value, or after a tag of two letters, is no variable.
    if (unresolvedVariable(seg)) {
        if (fTmpOut == 3 && sXmitWrittenFlag.IsEmpty()) {
            iSegCnt -= 1;
            sXmitWrittenFlag = "NO";
        }
        return;
    }
    switch (fTmpOut) {
        case 1: PreTmpOutBuf += line; break;
        case 2: Pre2TmpOutBuf += line; break;
        case 3:
            tmpOutBuf += line;
            if (!lastRecords) {
                ++iTmpOutSegCnt;
                if (seg.sSegTag == "CLM") ++iTmpOutClaimCnt;
            }
            break;
        default: break;
    }
}

void writeToXmitFile(std::ostream& oXFile) {
    if (tmpOutBuf.empty()) return;
    if (!PreTmpOutBuf.empty()) {
        oXFile << PreTmpOutBuf;
        PreTmpOutBuf.clear();
    }
    if (!Pre2TmpOutBuf.empty()) {
        oXFile << Pre2TmpOutBuf;
        Pre2TmpOutBuf.clear();
    }
    oXFile << tmpOutBuf;
    iXmitSegCnt += iTmpOutSegCnt;
    clearBillBuffer();
    xmitFileNotEmpty = true;
    GSNotEmpty = true;
}

void writeXmitFile(Segment& seg, std::ostream& oXFile, std::ostream& oEFile, std::ostream& oRFile,
                   const std::string_view* text) {
    iNbrErr = iMinErr + iCritErr;
    writeTmpOut(seg, text);
    switch (seg.iSegID) {
        case SEGID_SE:
            // A transaction set without a claim is no bill to send: it is
            // left out as a bill with an error is, and the error report
            // says why.
            if (!lastRecords && iNbrErr == 0 && iTmpOutClaimCnt == 0) {
                ++iMinErr;
                iNbrErr = iMinErr + iCritErr;
                appendErrMsg("Transaction set " + seg[2][0] +
                             " holds no claim (no CLM segment): it is not a bill to send." + sHtmlEOL);
            }
            if (iNbrErr > 0) {
                iSECnt -= 1;
                clearBillBuffer();
                writeToRptFile(oEFile);
                addToErrTotal();
                iHLNum = iHLNumSave;
                if (!xmitFileNotEmpty) {
                    // Nothing reached the claim file yet: the next bill's ST
                    // and batch header become the first ones of the output.
                    // The group's GS stays buffered for the next bill of the
                    // group; the GE of a group without an accepted bill
                    // gives the next group's GS its turn.
                    iSegCnt = iSegCntSave;
                    firstST = true;
                    iBHTCount = 0;
                } else {
                    iSegCnt = iSegCntBill;
                }
            } else {
                writeToXmitFile(oXFile);
                writeToRptFile(oRFile);
                addToRptTotal();
            }
            break;
        case SEGID_IEA:
            if (xmitFileNotEmpty) writeToXmitFile(oXFile);
            else clearXmitBuffers();
            if (iNbrErr > 0) {
                writeToRptFile(oEFile);
                addToErrTotal();
            } else {
                writeToRptFile(oRFile);
                addToRptTotal();
            }
            break;
        case SEGID_GE:
            if (GSNotEmpty) {
                writeToXmitFile(oXFile);
            } else {
                clearBillBuffer();
                Pre2TmpOutBuf.clear();
                firstGS = true;
                iGECnt -= 1;
            }
            break;
        default:
            break;
    }
}

void processLastThreeSegments(Segment& seg, int pass) {
    lastRecords = true;
    for (int e = 0; e <= 14; ++e)
        for (int c = 0; c <= 9; ++c) seg[e][c].Empty();
    for (int e = 0; e <= 14; ++e) seg[e].iLastSubField = 0;
    static const struct { int id; const char* tag; } kinds[3] = {{SEGID_SE, "SE"}, {SEGID_GE, "GE"}, {SEGID_IEA, "IEA"}};
    seg.iSegID = kinds[pass].id;
    seg.sSegTag = kinds[pass].tag;
    seg[1][0] = pass == 0 ? IntToCString(iSegCnt) : CString("1");
    // Each trailer carries the control number of the header written; the
    // transmission id where none was.
    const CString& head = pass == 0 ? sHeadST02 : pass == 1 ? sHeadGS06 : sHeadISA13;
    seg[2][0] = head.IsEmpty() ? sTransmissionID : head;
    seg.iLastField = 2;
}

bool openOutputFile(CString& sErrMsg, std::ofstream& file, const CString& name) {
    file.close();
    file.clear();
    file.open(name.str(), std::ios::binary | std::ios::trunc);
    if (!file) {
        sErrMsg = "System error while create file " + name + " for processing.\r\nPlease contact technical support.";
        return false;
    }
    return true;
}

void closeOutputFile(std::ofstream& file) {
    if (file.is_open()) file.close();
}

namespace {
// The eight texts of the index line's prefix after the line number, each
// followed by the element separator es: made again only when one of them or
// the separator changed since (the texts count their changes).
const std::string& idxTexts(const std::string& es) {
    static const PrefixText* const kTexts[] = {&sTransmissionID, &sBillNo, &sNm1Type, &sLevelNo,
                                               &sClaimNo,        &sSbrType, &sLineNo, &sPayorID};
    static std::string made, madeSep;
    static unsigned long madeAt = ~0ul;  // no count yet: made the first time
    const bool sameSep = madeSep.size() == es.size() && (es.size() == 1 ? madeSep[0] == es[0] : madeSep == es);
    if (madeAt == PrefixText::changes && sameSep) return made;
    made.clear();
    for (const PrefixText* t : kTexts) {
        made += t->str();
        made += es;
    }
    madeAt = PrefixText::changes;
    madeSep = es;
    return made;
}

// The most the prefix can take, with the slack: three numbers of at most 11
// characters, the eight texts with their separators (texts), two more texts,
// five more separators.
std::size_t idxPrefixBound(std::size_t es, std::size_t texts, std::size_t realBillNo, std::size_t flag) {
    return 3 * 11 + 5 * es + kSlack + texts + realBillNo + flag;
}
std::size_t idxPrefixBound(const std::string& es, const std::string& texts) {
    return idxPrefixBound(es.size(), texts.size(), sRealBillNo.str().size(), sXmitWrittenFlag.str().size());
}

// The prefix of an index line: the line number, the eight texts (each with
// its separator), the segment id, the bill number, the written flag and the
// segment count, each followed by es.
template <class Text>
char* putIdxPrefix(char* d, int lineNo, const std::string& texts, int segId, const Text& realBillNo, const Text& flag,
                   int segCnt, const Sep& es) {
    d = putSep(intTo(d, lineNo), es);
    d = putText(d, texts);
    d = putSep(intTo(d, segId), es);
    d = putSep(putText(d, realBillNo), es);
    d = putSep(putText(d, flag), es);
    return putSep(intTo(d, segCnt), es);
}
char* putIdxPrefix(char* d, const Segment& seg, const Sep& es, const std::string& texts) {
    return putIdxPrefix(d, seg.iLineNo, texts, seg.iSegID, sRealBillNo, sXmitWrittenFlag, iSegCnt, es);
}

// The segment's text and the CR LF that end an index line.
char* putIdxTail(char* d, std::string_view text) {
    std::memcpy(d, text.data(), text.size());
    d += text.size();
    d[0] = '\r';
    d[1] = '\n';
    return d + 2;
}
// The whole index line.
char* putIdxLine(char* d, const Segment& seg, std::string_view text, const Sep& es, const std::string& texts) {
    return putIdxTail(putIdxPrefix(d, seg, es, texts), text);
}
}  // namespace

CString writeIdxPrefix(const Segment& seg) {
    const std::string& es = vq::separatorsOf(CConfigParam).element;
    const std::string& texts = idxTexts(es);
    vq::CharBuf out;
    out.advance(putIdxPrefix(out.room(idxPrefixBound(es, texts)), seg, Sep(es), texts));
    return CString(out.view());
}

void writeIdxLine(const Segment& seg, std::string_view text, std::ostream& idx) {
    static vq::CharBuf line;  // reused: one index line per segment
    const std::string& es = vq::separatorsOf(CConfigParam).element;
    const std::string& texts = idxTexts(es);
    line.clear();
    line.advance(putIdxLine(line.room(idxPrefixBound(es, texts) + text.size() + 2), seg, text, Sep(es), texts));
    idx.write(line.data(), static_cast<std::streamsize>(line.size()));
}


// ---------------------------------------------------------------- index lines on a thread

// Records of a batch: 'T' the prefix texts and the separator from here on;
// 'L' one line (its three numbers, then the bill number, the written flag and
// the segment's text); 'R' bytes written as they are.
struct IndexLineThread::Impl {
    explicit Impl(vq::AsyncOFStream& f) : idx(f) {}

    // ---- the caller's side
    static char* putNumber(char* d, std::size_t v) { return vq::putBatchNumber(d, v); }
    static char* putBytes(char* d, std::string_view t) {
        d = putNumber(d, t.size());
        std::memcpy(d, t.data(), t.size());
        return d + t.size();
    }
    void line(const Segment& seg, std::string_view text) {
        const std::string& es = vq::separatorsOf(CConfigParam).element;
        if (sentAt != PrefixText::changes || sentSep != es) {
            const std::string& texts = idxTexts(es);
            vq::CharBuf& b = batches.buffer();
            char* d = b.room(1 + 2 * sizeof(std::uint32_t) + texts.size() + es.size());
            *d++ = 'T';
            b.advance(putBytes(putBytes(d, texts), es));
            sentAt = PrefixText::changes;
            sentSep = es;
        }
        const std::string& real = sRealBillNo.str();
        const std::string& flag = sXmitWrittenFlag.str();
        vq::CharBuf& b = batches.buffer();
        char* d = b.room(1 + 6 * sizeof(std::uint32_t) + real.size() + flag.size() + text.size());
        *d++ = 'L';
        d = putNumber(d, static_cast<std::uint32_t>(seg.iLineNo));
        d = putNumber(d, static_cast<std::uint32_t>(seg.iSegID));
        d = putNumber(d, static_cast<std::uint32_t>(iSegCnt));
        b.advance(putBytes(putBytes(putBytes(d, real), flag), text));
        batches.ended();
    }
    void raw(std::string_view bytes) {
        vq::CharBuf& b = batches.buffer();
        char* d = b.room(1 + sizeof(std::uint32_t) + bytes.size());
        *d++ = 'R';
        b.advance(putBytes(d, bytes));
        batches.ended();
    }
    void finish() {
        if (batches.finish()) return;
        // A stream that throws on failure has said so on the thread.
        try {
            idx.setstate(std::ios::badbit);
        } catch (...) {
        }
    }

    // ---- the thread's side
    void execute(const vq::CharBuf& batch) {
        vq::BatchRecords in{batch.data()};
        const char* const end = batch.data() + batch.size();
        while (in.p < end) {
            switch (*in.p++) {
                case 'T':
                    texts.assign(in.bytes());
                    es.assign(in.bytes());
                    break;
                case 'L': {
                    const int lineNo = static_cast<int>(in.number());
                    const int segId = static_cast<int>(in.number());
                    const int segCnt = static_cast<int>(in.number());
                    const std::string_view real = in.bytes(), flag = in.bytes(), text = in.bytes();
                    const std::size_t need =
                        idxPrefixBound(es.size(), texts.size(), real.size(), flag.size()) + text.size() + 2;
                    char* d = idx.good() ? idx.room(need) : nullptr;
                    if (!d) d = spill.room(need);
                    char* e = putIdxTail(putIdxPrefix(d, lineNo, texts, segId, real, flag, segCnt, Sep(es)), text);
                    if (d != spill.data()) {
                        idx.commit(e);
                    } else {
                        spill.advance(e);
                        idx.write(spill.data(), static_cast<std::streamsize>(spill.size()));
                        spill.clear();
                    }
                    break;
                }
                default: {  // 'R'
                    const std::string_view t = in.bytes();
                    idx.write(t.data(), static_cast<std::streamsize>(t.size()));
                    break;
                }
            }
        }
    }

    // Bytes written to the stream go over as they are, in order.
    struct RawBuf : std::streambuf {
        Impl* owner = nullptr;
        std::streamsize xsputn(const char* s, std::streamsize n) override {
            owner->raw(std::string_view(s, static_cast<std::size_t>(n)));
            return n;
        }
        int_type overflow(int_type c) override {
            if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
            const char ch = traits_type::to_char_type(c);
            owner->raw(std::string_view(&ch, 1));
            return c;
        }
    };

    vq::AsyncOFStream& idx;
    // The caller's: what the last 'T' record said.
    unsigned long sentAt = ~0ul;
    std::string sentSep;
    RawBuf rawBuf;
    std::ostream rawStream{&rawBuf};
    // The thread's own until it is finished.
    std::string texts, es;
    vq::CharBuf spill;  // a line for a file that takes no room
    // Last: its thread starts when all the rest is made, and ends first.
    vq::BatchThread batches{[this](const vq::CharBuf& b) { execute(b); }};
};

IndexLineThread::IndexLineThread(vq::AsyncOFStream& idx) : impl_(std::make_unique<Impl>(idx)) {
    impl_->rawBuf.owner = impl_.get();
}
IndexLineThread::~IndexLineThread() { finish(); }
void IndexLineThread::line(const Segment& seg, std::string_view text) { impl_->line(seg, text); }
std::ostream& IndexLineThread::stream() { return impl_->rawStream; }
void IndexLineThread::finish() { impl_->finish(); }

void writeIdxFile(const Segment& seg, std::ostream& idx) { writeIdxLine(seg, writeSegment(seg).view(), idx); }

void outputErrMsg(const Segment& seg, const CString& sErrMsg, std::ostream& idx) {
    idx << writeIdxPrefix(seg).str() << "ERR" << vq::separatorsOf(CConfigParam).element << sErrMsg.str();
    appendErrMsg(sErrMsg);
}
