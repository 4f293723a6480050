// Payer ids and payer-dependent claim codes: which payer a claim goes to,
// the payer type from the payer-id table, the reason Medicare is secondary,
// accept-assignment and group codes, and the delay reason of claims older
// than 90 days. Every function that saves a payer id keeps the reader's
// payer marker equal to it.
#include "procfn/payer.h"

#include <ctime>

#include "config/cfgparam.h"
#include "engine/billfile.h"
#include "engine/checks.h"
#include "engine/claimtests.h"
#include "engine/state.h"
#include "platform/clock.h"
#include "procfn/envelope.h"
#include "procfn/registry.h"
#include "tables/reftables.h"
#include "tables/varsub.h"

namespace {

CString param(const char* tag) { return CConfigParam.getVal(tag); }

void savePayor(const CString& v) {
    sSavedIDPayor = v;
    CCurBillFile.setPayor(v);
}

void determineInsPayorID(CString& v) {
    if (param("USEINSPAYORID") == "Y") v = param("INSPAYORID");
    savePayor(v);
}

void determinePrimPayorID(CString& v) {
    if (param("USEPRIMPAYORID") == "Y") v = param("PRIMPAYORID");
    savePayor(v);
}

void setPayorID(CString& v) {
    determinePrimPayorID(v);
    sPayorID = v;
    CCurBillFile.setPayor(v);
}

// A claim variable the bill lacks, as the text sent in its place: "missing"
// makes the keyword check report the bill, where the lookup would send
// "NOT FOUND" or the variable's name to the payer as data.
CString missingVar(const char* what, const char* name) { return CString(what) + " missing (" + name + ")"; }

// A special-procedure payer ("PAYR") is billed under the id in <INSCUST15>.
void setSpecialProcPayorID(CString& v) {
    if (varSubstituted("<SPECPROC>") != "PAYR") return;
    v = varIsPresent("<INSCUST15>") ? varValue("<INSCUST15>") : missingVar("Special procedure payer id", "<INSCUST15>");
}

// "ACTUAL" asks for the bill's own payer id; a bill without one says so
// (the receiver parameters stand in only for an empty id).
void setNM109_40_Then_GS03(CString& v) {
    if (v == "ACTUAL") {
        v = varIsPresent("<PAYORID>") ? getVarValue("<PAYORID>") : missingVar("Payer id", "<PAYORID>");
        insertConfigPrefix(v);
    }
    if (v.IsEmpty()) v = param("RECNAME_NM109_40");
    if (v.IsEmpty()) v = param("RECNAME_GS03");
    savePayor(v);
}

// "CHANGE" followed by a selector asks for the payer type of the insurance
// ("I") or the primary payer (anything else); without a matching row the
// request text stays, for the checks to see.
void setPayorType(CString& v) {
    if (v.Left(6) != "CHANGE") return;
    CString key = v.Mid(6, 1);
    getMatchPayor(key);
    int r = stPayorIDDefTbl.firstMatch(key);
    if (r >= 0) v = stPayorIDDefTbl[r].sPayorType;
}

void addPrimPayorType(CString& v) {
    if (is5010File()) {
        v.Empty();
        return;
    }
    if (isMedicaid()) return;
    CString key = "O";
    getMatchPayor(key);
    int r = stPayorIDDefTbl.firstMatch(key);
    if (r >= 0) v = stPayorIDDefTbl[r].sOtherPayorType;
}

// Error text of a secondary Medicare claim that carries no reason; the
// Medicare-secondary check stops the bill on it.
constexpr const char* kNeedSecReason = "NEED TO ENTER A REASON FOR MEDICARE SECONDARY";

void addSecPayorType(CString& v) {
    const CString ins = insType();
    if (ins == "MCDC" || ins == "MCDP") return;
    const CString prim = varSubstituted("<PRIMFLAG>");
    if (prim != "S" && prim != "T") return;
    if (varIsSet("<MCARERSNSEC>")) {
        v = varValue("<MCARERSNSEC>");
        return;
    }
    CString reason = param("REASONSEC").Left(2);
    if (reason == "I6")
        reason = varIsPresent("<INSCUST6>") ? varValue("<INSCUST6>") : missingVar("Medicare secondary reason", "<INSCUST6>");
    if (reason.IsEmpty()) reason = (is5010File() && ins == "MCAR") ? CString(kNeedSecReason) : CString("47");
    v = reason;
}

void setAdjReasonCode(CString& v) {
    if (param("PRIMWOCONTYN") == "Y" && param("PRIMWOCONTPTTYPE") == varValue("<PTTYPE>")) v = "38";
}

void setAcceptAssign07(CString& v) {
    if (param("USEACCEPTASSIGN") == "Y") v = "A";
}
void setAcceptAssign08(CString& v) {
    if (param("USEACCEPTASSIGN") == "Y") v = "Y";
}

void setGroupNumber(CString& v) {
    if (param("NOGROUP") == "Y") v.Empty();
}

void saveInsName(CString& v) { sSavedInsName = v.Upper(); }

constexpr std::time_t kNinetyDays = 7776000;

// Local midnight of a CCYYMMDD date; false for a text that is not a real
// calendar date (mktime would silently roll 20230231 into March).
bool midnightOf(const CString& date, std::time_t& out) {
    int n[8];
    for (int i = 0; i < 8; ++i) {
        char c = date[i];
        if (c < '0' || c > '9') return false;
        n[i] = c - '0';
    }
    int year = n[0] * 1000 + n[1] * 100 + n[2] * 10 + n[3];
    int month = n[4] * 10 + n[5];
    int day = n[6] * 10 + n[7];
    if (year < 1900 || !isCalendarDate(year, month, day)) return false;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_isdst = -1;  // the calendar rules decide daylight saving
    std::time_t t = vq::makeTime(tm);
    if (t == static_cast<std::time_t>(-1)) return false;
    out = t;
    return true;
}

// Service date of the claim: element 3 of the first date segment (id 15 or
// 13) after the current one, read without consuming the billing file. The
// search ends with the claim: another claim's date is not this claim's, and
// a claim without one must not read the rest of the file.
bool peekServiceDate(CString& date) {
    if (!CCurBillFile.isOpen()) return false;
    CCurBillFile.saveSeg();
    Segment seg;
    bool found = false;
    while (CCurBillFile.peekNxtSeg(seg, 0) > 0) {
        if (seg.sSegTag == "CLM" || seg.iSegID == SEGID_SE || seg.iSegID == SEGID_GE || seg.iSegID == SEGID_IEA)
            break;
        if (seg.iSegID == 15 || seg.iSegID == 13) {
            date = seg[3][0];
            found = true;
            break;
        }
    }
    CCurBillFile.resetReadPtr();
    return found;
}

void determine90DayInd(CString& v) {
    if (varIsSet("<TIMELY>")) v = varValue("<TIMELY>");
    if (v.IsEmpty()) {
        const std::time_t now = vq::now();
        CString date;
        std::time_t svc = 0;
        if (peekServiceDate(date) && date.GetLength() >= 8 && midnightOf(date, svc) && now - svc >= kNinetyDays) {
            const CString prim = varValue("<PRIMFLAG>");
            const CString second = param("NINETYDAY2");
            v = ((prim == "S" || prim == "T") && !second.IsEmpty()) ? second : param("NINETYDAY");
        }
    }
    s90DayInd = v;
    if (v == "N") v.Empty();
}

const ProcFnEntry kFns[] = {
    VQ_PROCFN("DETERMINEINSPAYORID", determineInsPayorID, PF_NONE),
    VQ_PROCFN("DETERMINEPRIMPAYORID", determinePrimPayorID, PF_NONE),
    VQ_PROCFN("SETPAYORID", setPayorID, PF_NONE),
    VQ_PROCFN("SETSPECIALPROCPAYORID", setSpecialProcPayorID, PF_NONE),
    VQ_PROCFN("SETNM109_40_THEN_GS03", setNM109_40_Then_GS03, PF_NONE),
    VQ_PROCFN("SETPAYORTYPE", setPayorType, PF_NONE),
    VQ_PROCFN("ADDPRIMPAYORTYPE", addPrimPayorType, PF_NONE),
    VQ_PROCFN("ADDSECPAYORTYPE", addSecPayorType, PF_NONE),
    VQ_PROCFN("SETADJREASONCODE", setAdjReasonCode, PF_NONE),
    VQ_PROCFN("SETACCEPTASSIGN07", setAcceptAssign07, PF_NONE),
    VQ_PROCFN("SETACCEPTASSIGN08", setAcceptAssign08, PF_NONE),
    VQ_PROCFN("SETGROUPNUMBER", setGroupNumber, PF_NONE),
    VQ_PROCFN("SAVEINSNAME", saveInsName, PF_NONE),
    VQ_PROCFN("DETERMINE90DAYIND", determine90DayInd, PF_NONE),
};

}  // namespace

void getMatchPayor(CString& selector) {
    CString payer = varSubstituted("<PAYORID>");
    const CString suffix = varSubstituted("<INSCUST10>");
    setSpecialProcPayorID(payer);
    insertConfigPrefix(payer);
    if (!selector.IsEmpty() && selector[0] == 'I') determineInsPayorID(payer);
    else determinePrimPayorID(payer);
    selector = (payer + suffix).Upper();
}

std::span<const ProcFnEntry> payerFns() { return kFns; }
