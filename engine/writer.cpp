#include "engine/writer.h"

#include <charconv>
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
// Appends the segment text, before stripStar, to out.
void appendSegment(const Segment& seg, vq::CharBuf& out) {
    const vq::Separators& sep = vq::separatorsOf(CConfigParam);
    const std::string &es = sep.element, &cs = sep.component, &le = sep.lineEnd;
    out.put(seg.sSegTag.view());
    out.put(es);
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
        if (lastComp == 0) {
            out.put(f[0].view());
        } else {
            for (int c = 1; c <= lastComp; ++c) {
                if (c > 1) out.put(cs);
                out.put(f[c].view());
            }
        }
        out.put(n == last ? le : es);
    }
    // A segment without elements still ends with its terminator.
    if (last == 0) out.put(le);
}
}  // namespace

CString writeSegment(const Segment& seg) {
    static vq::CharBuf buf;  // reused: the writers run once per segment
    buf.clear();
    appendSegment(seg, buf);
    CString line(buf.view());
    stripStar(line);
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
    const std::string& es = vq::separatorsOf(CConfigParam).element;
    auto add = [&](const CString& v) {
        out.put(v.view());
        out.put(es);
    };
    auto addInt = [&](int v) {
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        out.put(buf, static_cast<std::size_t>(r.ptr - buf));
        out.put(es);
    };
    addInt(seg.iLineNo);
    add(sTransmissionID);
    add(sBillNo);
    add(sNm1Type);
    add(sLevelNo);
    add(sClaimNo);
    add(sSbrType);
    add(sLineNo);
    add(sPayorID);
    addInt(seg.iSegID);
    add(sRealBillNo);
    add(sXmitWrittenFlag);
    addInt(iSegCnt);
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
