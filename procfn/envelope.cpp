// Envelope fields: the fixed-width ISA elements, version identifiers, the
// transmission id, batch and ST control numbers, the BHT03 reference and the
// HL numbering.
//
// State kept here outlives a run on purpose: sBatchNum6, sBatchNum9 and
// intSTNum keep their values until a START function runs. iHLNum, iBHTCount,
// sOneBatch and sTransmissionID are reset by the engine at each run start.
#include "procfn/envelope.h"

#include "config/cfgparam.h"
#include "engine/state.h"
#include "procfn/registry.h"
#include "tables/strutil.h"
#include "tables/varsub.h"

namespace {

// Keeps the last n characters of a longer text, or puts "0" in front of a
// shorter one. Control numbers keep their low-order digits this way.
CString adjustZeroes(const CString& v, int n) {
    if (v.GetLength() > n) return v.Right(n);
    return CString(static_cast<std::size_t>(n - v.GetLength()), '0') + v;
}

bool is5010File() { return CConfigParam.getVal("SPECID").Left(6) == "005010"; }

// Control-number functions act only on values marked "RPL" by the bindings
// or by inserted segments; every other value passes untouched.
bool isRpl(const CString& v) { return v.Left(3) == "RPL"; }

void fillFromParamIfEmpty(CString& v, const char* tag) {
    if (v.IsEmpty()) v = CConfigParam.getVal(tag);
}

// --- ISA element widths (X12 fixes every ISA element's length)
void fmtISA01(CString& v) { fillSpace(v, 2); }
void fmtISA02(CString& v) { fillSpace(v, 10); }
void fmtISA03(CString& v) { fillSpace(v, 2); }
void fmtISA04(CString& v) { fillSpace(v, 10); }
void isa05IfNull(CString& v) {
    fillFromParamIfEmpty(v, "SENDTYPE_ISA05");
    fillSpace(v, 2);
}
void isa06IfNull(CString& v) {
    // The override wins over whatever the billing file carries.
    CString ovr = CConfigParam.getVal("SENDID_ISA06_OVR");
    if (!ovr.IsEmpty()) v = ovr;
    else fillFromParamIfEmpty(v, "SENDID_ISA06");
    fillSpace(v, 15);
}
void isa07IfNull(CString& v) {
    fillFromParamIfEmpty(v, "RECTYPE");
    fillSpace(v, 2);
}
void isa08IfNull(CString& v) {
    fillFromParamIfEmpty(v, "RECNAME_ISA08");
    fillSpace(v, 15);
}
void fmtISA09(CString& v) { fillSpace(v, 6); }
void fmtISA10(CString& v) { fillSpace(v, 4); }
void setISA11(CString& v) {
    // 5010 turned ISA11 into the repetition separator.
    if (is5010File()) v = "^";
}
void fmtISA11(CString& v) { fillSpace(v, 1); }
void setISA12(CString& v) { v = CConfigParam.getVal("SPECID").Left(5); }
void fmtISA12(CString& v) { fillSpace(v, 5); }
void fmtISA14(CString& v) { fillSpace(v, 1); }
void testFlagIfNull(CString& v) {
    fillFromParamIfEmpty(v, "TEST");
    fillSpace(v, 1);
}
void fmtISA16(CString& v) {
    // ANSIELEMENT holds the component separator in this system's terms.
    v = CConfigParam.getVal("ANSIELEMENT");
    fillSpace(v, 1);
}

// --- version identifier
void setSTSpecID(CString& v) {
    if (is5010File()) v = CConfigParam.getVal("SPECID");
}

// --- transmission id
void saveTransmissionID(CString& v) {
    v = adjustZeroes(v, 9);
    sTransmissionID = v;
}
void setTransmissionID(CString& v) { v = sTransmissionID; }

// --- batch and ST control numbers
void startBatchNum6(CString& v) { sBatchNum6 = adjustZeroes(v, 3) + "000"; }
void startBatchNum9(CString& v) { sBatchNum9 = adjustZeroes(v, 6) + "000"; }
void incrementBatchNum6(CString& v) {
    if (!isRpl(v)) return;
    sBatchNum6 = adjustZeroes(IntToCString(CStringToInt(sBatchNum6) + 1), 6);
    setBHT03(v);
}
void incrementBatchNum9(CString& v) {
    if (!isRpl(v)) return;
    // 999999999 + 1 still fits a 32-bit int; the adjustment wraps it to zeros.
    sBatchNum9 = adjustZeroes(IntToCString(CStringToInt(sBatchNum9) + 1), 9);
    v = sBatchNum9;
}
void startSTNum(CString&) { intSTNum = 0; }
void incrementSTNum(CString& v) {
    if (!isRpl(v)) return;
    intSTNum += 1;
    v = adjustZeroes(v, 6) + adjustZeroes(IntToCString(intSTNum), 3);
}
void outputBillNo(CString& v) {
    if (isRpl(v)) v = sBillNo;
}
void outputSTBillNo(CString& v) {
    if (isRpl(v)) v = sSTBillNo;
}

// --- HL numbering and batches
void setOneBatch(CString&) { sOneBatch = CConfigParam.getVal("ONEBATCH"); }
// The engine already counts every BHT (segment id 5) itself; binding this on
// that id would count each batch twice.
void incrementBHTCount(CString&) { iBHTCount += 1; }
void startHL(CString&) {
    // One-batch mode: the numbers run on across bills under the first BHT.
    if (sOneBatch == "NO" || iBHTCount == 1) iHLNum = 0;
}
void incrementHL(CString& v) {
    // A segment dropped by an earlier function must not use up a number.
    if (v == "<<") return;
    iHLNum += 1;
    v = IntToCString(iHLNum);
}
void setParentHLBack1(CString& v) { v = IntToCString(iHLNum - 1); }

const ProcFnEntry kFns[] = {
    VQ_PROCFN("FMTISA01", fmtISA01, PF_NONE),
    VQ_PROCFN("FMTISA02", fmtISA02, PF_NONE),
    VQ_PROCFN("FMTISA03", fmtISA03, PF_NONE),
    VQ_PROCFN("FMTISA04", fmtISA04, PF_NONE),
    VQ_PROCFN("ISA05IFNULL", isa05IfNull, PF_NONE),
    VQ_PROCFN("ISA06IFNULL", isa06IfNull, PF_NONE),
    VQ_PROCFN("ISA07IFNULL", isa07IfNull, PF_NONE),
    VQ_PROCFN("ISA08IFNULL", isa08IfNull, PF_NONE),
    VQ_PROCFN("FMTISA09", fmtISA09, PF_NONE),
    VQ_PROCFN("FMTISA10", fmtISA10, PF_NONE),
    VQ_PROCFN("SETISA11", setISA11, PF_NONE),
    VQ_PROCFN("FMTISA11", fmtISA11, PF_NONE),
    VQ_PROCFN("SETISA12", setISA12, PF_NONE),
    VQ_PROCFN("FMTISA12", fmtISA12, PF_NONE),
    VQ_PROCFN("FMTISA14", fmtISA14, PF_NONE),
    VQ_PROCFN("TESTFLAGIFNULL", testFlagIfNull, PF_NONE),
    VQ_PROCFN("FMTISA16", fmtISA16, PF_NONE),
    VQ_PROCFN("SETSTSPECID", setSTSpecID, PF_NONE),
    VQ_PROCFN("SAVETRANSMISSIONID", saveTransmissionID, PF_NONE),
    VQ_PROCFN("SETTRANSMISSIONID", setTransmissionID, PF_NONE),
    VQ_PROCFN("STARTBATCHNUM6", startBatchNum6, PF_NONE),
    VQ_PROCFN("STARTBATCHNUM9", startBatchNum9, PF_NONE),
    VQ_PROCFN("INCREMENTBATCHNUM6", incrementBatchNum6, PF_NONE),
    VQ_PROCFN("INCREMENTBATCHNUM9", incrementBatchNum9, PF_NONE),
    VQ_PROCFN("STARTSTNUM", startSTNum, PF_NONE),
    VQ_PROCFN("INCREMENTSTNUM", incrementSTNum, PF_NONE),
    VQ_PROCFN("OUTPUTBILLNO", outputBillNo, PF_NONE),
    VQ_PROCFN("OUTPUTSTBILLNO", outputSTBillNo, PF_NONE),
    VQ_PROCFN("INSERTCONFIGPREFIX", insertConfigPrefix, PF_NONE),
    VQ_PROCFN("SETONEBATCH", setOneBatch, PF_NONE),
    VQ_PROCFN("INCREMENTBHTCOUNT", incrementBHTCount, PF_NONE),
    VQ_PROCFN("STARTHL", startHL, PF_NONE),
    VQ_PROCFN("INCREMENTHL", incrementHL, PF_NONE),
    VQ_PROCFN("SETPARENTHLBACK1", setParentHLBack1, PF_NONE),
};

}  // namespace

void insertConfigPrefix(CString& v) {
    if (v.Left(6) != "PREFIX") return;
    CString rest = v.Mid(6);
    CString prefix = CConfigParam.getVal("PREFIX");
    // An empty PREFIX is a prefix of every text, so the rest stays alone.
    v = rest.Left(prefix.GetLength()) == prefix ? rest : prefix + rest;
}

void setBHT03(CString& v) {
    CString bill = "<BILLNO>";
    doVarSub(bill);
    removeLeadingZero(bill);
    // An absent bill number is reported (the text keeps "missing" within
    // the 30 characters), never sent as the name.
    if (getVarValue("<BILLNO>") == "NOT FOUND") bill = "Bill no missing (<BILLNO>)";
    v = sBatchNum6 + " " + bill + " " + sTransmissionID;
    if (v.GetLength() > 30) v = v.Left(30);
}

std::span<const ProcFnEntry> envelopeFns() { return kFns; }
