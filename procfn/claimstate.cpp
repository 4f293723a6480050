// Claim state: counters, saved numbers, charges and flags that the engine
// reads when it writes the index file, the reports and the totals, and that
// the checks compare. None of these functions changes the value unless its
// comment says so. The reader's loop markers are kept equal to the globals
// set here, for its look-ahead.
#include "engine/billfile.h"
#include "engine/claimtests.h"
#include "engine/state.h"
#include "procfn/registry.h"
#include "tables/strutil.h"
#include "tables/varsub.h"

namespace {

void incNumBills(CString&) { iNbrBills += 1; }
void incNumClaims(CString&) { iNbrClaims += 1; }

void setBillNo(CString& v) { sBillNo = v; }
void clearBillNo(CString&) { sBillNo.Empty(); }
void setSTBillNo(CString& v) { sSTBillNo = v; }
void clearSTBillNo(CString&) { sSTBillNo.Empty(); }
void setBHTBillNo(CString& v) { sBHTBillNo = v; }
void clearBHTBillNo(CString&) { sBHTBillNo.Empty(); }

// The practice system's bill number comes from the claim variable, not the
// element; an absent <BILLNO> leaves its name text.
void setRealBillNo(CString&) {
    sRealBillNo = varSubstituted("<BILLNO>");
    removeLeadingZero(sRealBillNo);
}
void clearRealBillNo(CString&) { sRealBillNo.Empty(); }

void setClaimNo(CString& v) {
    sClaimNo = v;
    CCurBillFile.setLstClaim(v);
}
void clearClaimNo(CString&) {
    sClaimNo.Empty();
    CCurBillFile.clearLstClaim();
}
void setNM1(CString& v) {
    sNm1Type = v;
    CCurBillFile.setLstNm1(v);
}
void clearNM1(CString&) {
    sNm1Type.Empty();
    CCurBillFile.clearLstNm1();
}
void setLevelNo(CString& v) {
    sLevelNo = v;
    CCurBillFile.setLstLevel(v);
}
void clearLevelNo(CString&) {
    sLevelNo.Empty();
    CCurBillFile.clearLstLevel();
}
// A new service line starts: it is not zero-filled until a payment rule says so.
void setLineNo(CString& v) {
    sLineNo = v;
    CCurBillFile.setLstLine(v);
    bZeroFill = false;
}
void clearLineNo(CString&) {
    sLineNo.Empty();
    CCurBillFile.clearLstLine();
}
void setSbrType(CString& v) {
    sSbrType = v;
    CCurBillFile.setSbr(v);
}
void clearSbrType(CString&) {
    sSbrType.Empty();
    CCurBillFile.clearSbr();
}
void clearPayorID(CString&) {
    sPayorID.Empty();
    CCurBillFile.clearLstPayor();
}
void setCASType(CString& v) { sCASType = v; }

void saveClaimCharge(CString& v) {
    dPreviousClaimCharge = dClaimCharge;
    dClaimCharge = CStringToMoney(v);
    dTotClaimCharge += dClaimCharge;
}
void savePreviousClaimCharge(CString&) { dPreviousClaimCharge = dClaimCharge; }
void setDetailCharge(CString& v) {
    dPreviousDetailCharge = dDetailCharge;
    dDetailCharge = CStringToMoney(v);
    dTotDetailCharges += dDetailCharge;
}

// CCYYMMDD of a date, or of the end of a range "CCYYMMDD-CCYYMMDD".
void setClaimSvcDate(CString& v) {
    if (v.GetLength() >= 8) sClaimSvcDate = v.Right(8);
}
void setDetailSvcDate(CString& v) { sDetailSvcDate = v; }

void incISALevel(CString&) { iISALevel += 1; }
void decISALevel(CString&) { iISALevel -= 1; }
void incGSLevel(CString&) { iGSLevel += 1; }
void decGSLevel(CString&) { iGSLevel -= 1; }
void incSTLevel(CString&) { iSTLevel += 1; }
void decSTLevel(CString&) { iSTLevel -= 1; }

void incSECnt(CString&) { iSECnt += 1; }
void clearSECntAftrOutput(CString&) { iSECnt = 0; }
void outputSECnt(CString& v) { v = IntToCString(iSECnt); }
void incGECnt(CString&) { iGECnt += 1; }
void clearGECnt(CString&) { iGECnt = 0; }
void outputGECnt(CString& v) { v = IntToCString(iGECnt); }
void resetSegCnt(CString&) { iSegCnt = 1; }
void outputSegCnt(CString& v) { v = IntToCString(iSegCnt); }
void setBillLineNo(CString&) { sBillLineno = IntToCString(iSegCnt); }

// The value is the claim frequency code. The charge counted is dClaimCharge
// as it stands, so SAVECLAIMCHARGE of the claim must run first.
void saveAdjCode(CString& v) {
    if (v == "7") {
        iNbrAdjClaims += 1;
        dTotAdjClaimCharge += dClaimCharge;
    } else if (v == "8") {
        iNbrVoidClaims += 1;
        dTotVoidClaimCharge += dClaimCharge;
    } else if (v == "1") {
        iNbrRegClaims += 1;
        dTotRegClaimCharge += dClaimCharge;
    }
    if (varValue("<PRIMFLAG>") == "T") {
        iNbrTertClaims += 1;
        dTotTertClaimCharge += dClaimCharge;
    } else if (sSbrType == "P") {
        iNbrPrimClaims += 1;
        dTotPrimClaimCharge += dClaimCharge;
    } else if (sSbrType == "S") {
        iNbrSecClaims += 1;
        dTotSecClaimCharge += dClaimCharge;
    }
}

void resetFirstClaim(CString&) {
    fFirstClaim = true;
    fFirstLine = true;
    for (Money* m : {&dTotDetailCharges, &dClaimCharge, &dDetailPaid, &dSaveDetailPaid, &dSaveDetailPR,
                     &dTotDetailPay, &dClaimPay})
        *m = Money();
    // No paid amount, deductible or coinsurance rest of the claim before
    // reaches this one.
    for (Money* m : {&dBillAmtPaid, &dSQLDeduct, &dRemainingCoIns}) *m = Money();
    bDeductPlusCoins = false;
    bDeletedDetailPR = false;
    bZeroFillClaim = false;
    iCountWCReq = 0;
    // The insured id is unknown until SETPRIMARYID finds it.
    CString entry = "<CLMINSUREDID>UNKNOWN";
    addVarSubEntry(entry);
}

void dumpToFile(CString&) {}

// Claim variables from the billing file: the value, "<NAME>" followed by the
// variable's value (such as a "<V>" line's "<BILLNO>7"), is stored as it is
// and left unchanged.
void addVarSub(CString& v) { addVarSubEntry(v); }

const ProcFnEntry kFns[] = {
    VQ_PROCFN("INCNUMBILLS", incNumBills, PF_NONE),
    VQ_PROCFN("INCNUMCLAIMS", incNumClaims, PF_NONE),
    VQ_PROCFN("SETBILLNO", setBillNo, PF_NONE),
    VQ_PROCFN("CLEARBILLNO", clearBillNo, PF_NONE),
    VQ_PROCFN("SETSTBILLNO", setSTBillNo, PF_NONE),
    VQ_PROCFN("CLEARSTBILLNO", clearSTBillNo, PF_NONE),
    VQ_PROCFN("SETBHTBILLNO", setBHTBillNo, PF_NONE),
    VQ_PROCFN("CLEARBHTBILLNO", clearBHTBillNo, PF_NONE),
    VQ_PROCFN("SETREALBILLNO", setRealBillNo, PF_NONE),
    VQ_PROCFN("CLEARREALBILLNO", clearRealBillNo, PF_NONE),
    VQ_PROCFN("SETCLAIMNO", setClaimNo, PF_NONE),
    VQ_PROCFN("CLEARCLAIMNO", clearClaimNo, PF_NONE),
    VQ_PROCFN("SETNM1", setNM1, PF_NONE),
    VQ_PROCFN("CLEARNM1", clearNM1, PF_NONE),
    VQ_PROCFN("SETLEVELNO", setLevelNo, PF_NONE),
    VQ_PROCFN("CLEARLEVELNO", clearLevelNo, PF_NONE),
    VQ_PROCFN("SETLINENO", setLineNo, PF_NONE),
    VQ_PROCFN("CLEARLINENO", clearLineNo, PF_NONE),
    VQ_PROCFN("SETSBRTYPE", setSbrType, PF_NONE),
    VQ_PROCFN("CLEARSBRTYPE", clearSbrType, PF_NONE),
    VQ_PROCFN("CLEARPAYORID", clearPayorID, PF_NONE),
    VQ_PROCFN("SETCASTYPE", setCASType, PF_NONE),
    VQ_PROCFN("SAVECLAIMCHARGE", saveClaimCharge, PF_NONE),
    VQ_PROCFN("SAVEPREVIOUSCLAIMCHARGE", savePreviousClaimCharge, PF_NONE),
    VQ_PROCFN("SETDETAILCHARGE", setDetailCharge, PF_NONE),
    VQ_PROCFN("SETCLAIMSVCDATE", setClaimSvcDate, PF_SKIP_IN_REMIT_ADJUST),
    VQ_PROCFN("SETDETAILSVCDATE", setDetailSvcDate, PF_NONE),
    VQ_PROCFN("INCISALEVEL", incISALevel, PF_NONE),
    VQ_PROCFN("DECISALEVEL", decISALevel, PF_NONE),
    VQ_PROCFN("INCGSLEVEL", incGSLevel, PF_NONE),
    VQ_PROCFN("DECGSLEVEL", decGSLevel, PF_NONE),
    VQ_PROCFN("INCSTLEVEL", incSTLevel, PF_NONE),
    VQ_PROCFN("DECSTLEVEL", decSTLevel, PF_NONE),
    VQ_PROCFN("INCSECNT", incSECnt, PF_NONE),
    VQ_PROCFN("CLEARSECNTAFTROUTPUT", clearSECntAftrOutput, PF_NONE),
    VQ_PROCFN("OUTPUTSECNT", outputSECnt, PF_NONE),
    VQ_PROCFN("INCGECNT", incGECnt, PF_NONE),
    VQ_PROCFN("CLEARGECNT", clearGECnt, PF_NONE),
    VQ_PROCFN("OUTPUTGECNT", outputGECnt, PF_NONE),
    VQ_PROCFN("RESETSEGCNT", resetSegCnt, PF_NONE),
    VQ_PROCFN("OUTPUTSEGCNT", outputSegCnt, PF_NONE),
    VQ_PROCFN("SETBILLLINENO", setBillLineNo, PF_NONE),
    VQ_PROCFN("SAVEADJCODE", saveAdjCode, PF_NONE),
    VQ_PROCFN("RESETFIRSTCLAIM", resetFirstClaim, PF_NONE),
    VQ_PROCFN("DUMPTOFILE", dumpToFile, PF_NONE),
    ProcFnEntry{"ADDVARSUBENTRY", addVarSub, PF_NONE, "addVarSubEntry"},
};

}  // namespace

std::span<const ProcFnEntry> claimStateFns() { return kFns; }
