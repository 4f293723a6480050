#include "engine/writer.h"

#include <fstream>

#include "config/cfgparam.h"
#include "engine/report.h"
#include "engine/state.h"
#include "tables/ctlfile.h"
#include "tables/strutil.h"

std::string PreTmpOutBuf, Pre2TmpOutBuf, tmpOutBuf;
int iSegCntBill;

namespace {
char firstOf(const CString& v, char dflt) { return v.IsEmpty() ? dflt : v[0]; }
}  // namespace

void clearXmitBuffers() {
    PreTmpOutBuf.clear();
    Pre2TmpOutBuf.clear();
    tmpOutBuf.clear();
}

void stripStar(CString& line) {
    char le = firstOf(CConfigParam.getValNoCaseChange("ANSILINEEND"), '~');
    char es = firstOf(CConfigParam.getValNoCaseChange("ANSICOMPONENT"), '*');
    std::string& s = line.str();
    std::size_t term = s.rfind(le);
    if (term == std::string::npos) return;
    while (term > 0 && s[term - 1] == es) {
        s.erase(term - 1, 1);
        --term;
    }
}

CString writeSegment(const Segment& seg) {
    CString es = CConfigParam.getValNoCaseChange("ANSICOMPONENT");
    CString cs = CConfigParam.getValNoCaseChange("ANSIELEMENT");
    CString le = CConfigParam.getValNoCaseChange("ANSILINEEND");
    if (es.IsEmpty()) es = "*";
    if (cs.IsEmpty()) cs = ":";
    if (le.IsEmpty()) le = "~";
    std::string out;
    out.reserve(128);
    out += seg.sSegTag.str();
    out += es.str();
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
            out += f[0].str();
        } else {
            for (int c = 1; c <= lastComp; ++c) {
                if (c > 1) out += cs.str();
                out += f[c].str();
            }
        }
        out += n == last ? le.str() : es.str();
    }
    // A segment without elements still ends with its terminator.
    if (last == 0) out += le.str();
    CString line(std::move(out));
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

void writeTmpOut(Segment& seg) {
    if (seg.iSegID == SEGID_ISA) fmtISA(seg);
    CString line = writeSegment(seg);
    bool repeatedBatchHeader = iBHTCount > 1 && sOneBatch != "NO";
    switch (seg.iSegID) {
        case SEGID_ISA:
            if (firstISA) {
                fTmpOut = 1;
                firstISA = false;
                xmitFileNotEmpty = false;
            } else {
                fTmpOut = 4;
            }
            break;
        case SEGID_GS:
            if (firstGS) {
                fTmpOut = 2;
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
        case 3: tmpOutBuf += line.str(); break;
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
    tmpOutBuf.clear();
    xmitFileNotEmpty = true;
    GSNotEmpty = true;
}

void writeXmitFile(Segment& seg, std::ostream& oXFile, std::ostream& oEFile, std::ostream& oRFile) {
    iNbrErr = iMinErr + iCritErr;
    writeTmpOut(seg);
    switch (seg.iSegID) {
        case SEGID_SE:
            if (iNbrErr > 0) {
                iSECnt -= 1;
                tmpOutBuf.clear();
                writeToRptFile(oEFile);
                addToErrTotal();
                iHLNum = iHLNumSave;
                if (!xmitFileNotEmpty) {
                    // Nothing reached the claim file yet: the next bill's GS
                    // and ST become the first ones of the output.
                    iSegCnt = iSegCntSave;
                    firstGS = true;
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
                tmpOutBuf.clear();
                Pre2TmpOutBuf.clear();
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
    seg[2][0] = sTransmissionID;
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

CString writeIdxPrefix(const Segment& seg) {
    CString es = CConfigParam.getValNoCaseChange("ANSICOMPONENT");
    std::string out;
    out.reserve(96);
    auto add = [&](const std::string& v) {
        out += v;
        out += es.str();
    };
    add(std::to_string(seg.iLineNo));
    add(sTransmissionID.str());
    add(sBillNo.str());
    add(sNm1Type.str());
    add(sLevelNo.str());
    add(sClaimNo.str());
    add(sSbrType.str());
    add(sLineNo.str());
    add(sPayorID.str());
    add(std::to_string(seg.iSegID));
    add(sRealBillNo.str());
    add(sXmitWrittenFlag.str());
    add(std::to_string(iSegCnt));
    return CString(std::move(out));
}

void writeIdxFile(const Segment& seg, std::ostream& idx) {
    idx << writeIdxPrefix(seg).str() << writeSegment(seg).str() << "\r\n";
}

void outputErrMsg(const Segment& seg, const CString& sErrMsg, std::ostream& idx) {
    idx << writeIdxPrefix(seg).str() << "ERR" << CConfigParam.getValNoCaseChange("ANSICOMPONENT").str()
        << sErrMsg.str();
    appendErrMsg(sErrMsg);
}
