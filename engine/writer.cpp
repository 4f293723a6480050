#include "engine/writer.h"

#include <string.h>

#include <charconv>
#include <cstring>
#include <fstream>

#include "config/cfgparam.h"
#include "engine/report.h"
#include "platform/charbuf.h"
#include "engine/state.h"
#include "tables/ctlfile.h"
#include "tables/strutil.h"

std::string PreTmpOutBuf, Pre2TmpOutBuf, tmpOutBuf;
int iSegCntBill;
int iXmitSegCnt;
namespace {
int iTmpOutSegCnt;  // segments in tmpOutBuf
// Control numbers of the ISA, GS and ST that head the claim file, for the
// rebuilt trailers.
CString sHeadISA13, sHeadGS06, sHeadST02;
void clearBillBuffer() {
    tmpOutBuf.clear();
    iTmpOutSegCnt = 0;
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
// Copies one piece of a line into room already made for it. Pieces are
// mostly a few bytes: up to 16 they are copied as two overlapping words
// (fixed-size copies the compiler makes inline), longer ones by memcpy.
inline char* copyTo(char* d, std::string_view v) {
    const char* p = v.data();
    std::size_t n = v.size();
    if (n >= 8 && n <= 16) {
        std::memcpy(d, p, 8);
        std::memcpy(d + n - 8, p + n - 8, 8);
    } else if (n >= 4 && n < 8) {
        std::memcpy(d, p, 4);
        std::memcpy(d + n - 4, p + n - 4, 4);
    } else if (n > 0 && n < 4) {
        d[0] = p[0];
        d[n / 2] = p[n / 2];
        d[n - 1] = p[n - 1];
    } else if (n > 16) {
        std::memcpy(d, p, n);
    }
    return d + n;
}

// Writes a number in decimal; at most 11 characters.
inline char* intTo(char* d, int v) {
    unsigned u = static_cast<unsigned>(v);
    if (v < 0) {
        *d++ = '-';
        u = 0u - u;
    }
    char tmp[10];
    int k = 0;
    do {
        tmp[k++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    while (k > 0) *d++ = tmp[--k];
    return d;
}

// Appends the segment text, before stripStar, to out.
void appendSegment(const Segment& seg, vq::CharBuf& out) {
    const vq::Separators& sep = vq::separatorsOf(CConfigParam);
    const std::string_view es = sep.element, cs = sep.component, le = sep.lineEnd;
    char* d = out.room(seg.sSegTag.view().size() + es.size());
    d = copyTo(d, seg.sSegTag.view());
    d = copyTo(d, es);
    out.advance(d);
    int last = seg.iLastField;
    if (last > kMaxElements) {
        outputSystemError("WriteSegment found number of fields greater than max. Number of fields is  " +
                          IntToCString(last) + " Segment is " + seg.sSegTag);
        last = kMaxElements;
    }
    for (int n = 1; n <= last; ++n) {
        const Field& f = seg[n];
        int lastComp = f.iLastSubField;
        if (lastComp > kMaxComponents) {
            outputSystemError("WriteSegment found number of subfields greater than max. Number of subfields is  " +
                              IntToCString(lastComp) + " Segment is " + seg.sSegTag + " field is " + IntToCString(n));
            lastComp = kMaxComponents;
        }
        const std::string_view end = n == last ? le : es;
        if (lastComp == 0) {
            d = out.room(f[0].view().size() + end.size());
            d = copyTo(d, f[0].view());
        } else {
            std::size_t need = end.size();
            for (int c = 1; c <= lastComp; ++c) need += f[c].view().size() + cs.size();
            d = out.room(need);
            for (int c = 1; c <= lastComp; ++c) {
                if (c > 1) d = copyTo(d, cs);
                d = copyTo(d, f[c].view());
            }
        }
        d = copyTo(d, end);
        out.advance(d);
    }
    // A segment without elements still ends with its terminator.
    if (last == 0) out.put(le);
}

// stripStar on the text in buf: the element separators right before the
// last line-end character go.
void stripStarIn(vq::CharBuf& buf) {
    const vq::Separators& sep = vq::separatorsOf(CConfigParam);
    char le = sep.lineEnd[0];
    char es = sep.element[0];
    char* b = buf.data();
    const void* hit = buf.size() ? ::memrchr(b, le, buf.size()) : nullptr;
    if (!hit) return;
    std::size_t term = static_cast<std::size_t>(static_cast<const char*>(hit) - b);
    std::size_t from = term;
    while (from > 0 && b[from - 1] == es) --from;
    if (from == term) return;
    std::memmove(b + from, b + term, buf.size() - term);
    buf.shrink(term - from);
}
}  // namespace

void writeSegment(const Segment& seg, CString& out) {
    static vq::CharBuf buf;  // reused: the writers run once per segment
    buf.clear();
    appendSegment(seg, buf);
    stripStarIn(buf);
    out.str().assign(buf.view());
}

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

void writeTmpOut(Segment& seg, const CString* text) {
    CString made;
    if (seg.iSegID == SEGID_ISA || !text) {
        if (seg.iSegID == SEGID_ISA) fmtISA(seg);
        made = writeSegment(seg);
        text = &made;
    }
    const CString& line = *text;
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
    // An unresolved claim variable in element 1 keeps the line out; a line
    // that was counted for SE01 is then uncounted so SE01 stays true.
    if (line.GetLength() > 4 && line[4] == '<') {
        if (fTmpOut == 3 && sXmitWrittenFlag.IsEmpty()) {
            iSegCnt -= 1;
            sXmitWrittenFlag = "NO";
        }
        return;
    }
    switch (fTmpOut) {
        case 1: PreTmpOutBuf += line.str(); break;
        case 2: Pre2TmpOutBuf += line.str(); break;
        case 3:
            tmpOutBuf += line.str();
            if (!lastRecords) ++iTmpOutSegCnt;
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
                   const CString* text) {
    iNbrErr = iMinErr + iCritErr;
    writeTmpOut(seg, text);
    switch (seg.iSegID) {
        case SEGID_SE:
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
void appendIdxPrefix(const Segment& seg, vq::CharBuf& out) {
    const std::string_view es = vq::separatorsOf(CConfigParam).element;
    const CString* texts[] = {&sTransmissionID, &sBillNo, &sNm1Type, &sLevelNo, &sClaimNo,
                              &sSbrType,        &sLineNo, &sPayorID, &sRealBillNo, &sXmitWrittenFlag};
    // Three numbers of at most 11 characters, ten texts, thirteen separators.
    std::size_t need = 3 * 11 + 13 * es.size();
    for (const CString* t : texts) need += t->view().size();
    char* d = out.room(need);
    auto add = [&](const CString& v) {
        d = copyTo(d, v.view());
        d = copyTo(d, es);
    };
    auto addInt = [&](int v) {
        d = intTo(d, v);
        d = copyTo(d, es);
    };
    addInt(seg.iLineNo);
    for (int k = 0; k < 8; ++k) add(*texts[k]);
    addInt(seg.iSegID);
    add(sRealBillNo);
    add(sXmitWrittenFlag);
    addInt(iSegCnt);
    out.advance(d);
}
}  // namespace

CString writeIdxPrefix(const Segment& seg) {
    vq::CharBuf out;
    appendIdxPrefix(seg, out);
    return CString(out.view());
}

void writeIdxLine(const Segment& seg, const CString& text, std::ostream& idx) {
    static vq::CharBuf line;  // reused: one index line per segment
    line.clear();
    appendIdxPrefix(seg, line);
    line.put(text.view());
    line.put("\r\n");
    idx.write(line.data(), static_cast<std::streamsize>(line.size()));
}

void writeIdxFile(const Segment& seg, std::ostream& idx) { writeIdxLine(seg, writeSegment(seg), idx); }

void outputErrMsg(const Segment& seg, const CString& sErrMsg, std::ostream& idx) {
    idx << writeIdxPrefix(seg).str() << "ERR" << vq::separatorsOf(CConfigParam).element << sErrMsg.str();
    appendErrMsg(sErrMsg);
}
