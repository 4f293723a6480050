/*
 * Defines the global variables that the engine and the processing functions share, and returns
 * them to their starting values at three scopes: run, bill and claim. Code elsewhere registers
 * hooks here, so state kept outside this file is cleared at the same moments without this file
 * naming it. resetAllVar covers a whole run and finishes by going through endBill and startClaim,
 * so the first bill and claim of a run begin like later ones. The variables are plain globals with
 * no locking.
 */
#include "engine/state.h"

#include "config/cfgparam.h"
#include "tables/strutil.h"
#include "tables/varsub.h"

int iCritErr, iMinErr, iWarn, iNbrErr;
int iTotCritErr, iTotMinErr, iTotNbrErr, iTotErrWarn, iTotRptWarn;
int iNbrBills, iNbrClaims, iNbrPrimClaims, iNbrSecClaims, iNbrTertClaims, iNbrRegClaims, iNbrAdjClaims,
    iNbrVoidClaims;
Money dTotClaimCharge, dTotPrimClaimCharge, dTotSecClaimCharge, dTotTertClaimCharge, dTotRegClaimCharge,
    dTotAdjClaimCharge, dTotVoidClaimCharge;
int iTotValidBills, iTotInvalidBills, iTotValidClaims, iTotInvalidClaims;
Money dTotValidCharges, dTotInvalidCharges;
int iTotPrimValidClaims, iTotPrimInvalidClaims, iTotSecValidClaims, iTotSecInvalidClaims, iTotTertValidClaims,
    iTotTertInvalidClaims, iTotRegValidClaims, iTotRegInvalidClaims, iTotAdjValidClaims, iTotAdjInvalidClaims,
    iTotVoidValidClaims, iTotVoidInvalidClaims;
Money dTotPrimValidCharges, dTotPrimInvalidCharges, dTotSecValidCharges, dTotSecInvalidCharges,
    dTotTertValidCharges, dTotTertInvalidCharges, dTotRegValidCharges, dTotRegInvalidCharges, dTotAdjValidCharges,
    dTotAdjInvalidCharges, dTotVoidValidCharges, dTotVoidInvalidCharges;

// resetAllVar zeroes iSegCnt but leaves the other four counters on this line as they are.
int iSegCnt, iSegCntSave, iHLNum, iHLNumSave, iBHTCount;
CString sXmitWrittenFlag, sOneBatch = "YES";
// Of these flags resetAllVar touches only xmitFileNotEmpty; the others keep their last value until
// other code sets them.
bool firstISA = true, firstGS = true, firstST = true, lastRecords, xmitFileNotEmpty, GSNotEmpty;
int fTmpOut = 1, iSECnt, iGECnt;
int iISALevel, iGSLevel, iSTLevel;
int iProcessingFieldNo, iProcessingSubFieldNo;

PrefixText sTransmissionID, sBillNo, sNm1Type, sLevelNo, sClaimNo, sSbrType, sLineNo, sPayorID;
CString sSTBillNo, sBHTBillNo, sRealBillNo, sCASType, sClaimSvcDate, sDetailSvcDate, sBillLineno, sAdjCode, s90DayInd,
    sSavedIDType, sSavedIDPayor, sSavedInsName;
Money dClaimCharge, dPreviousClaimCharge, dDetailCharge, dPreviousDetailCharge, dTotDetailCharges, dDetailPaid,
    dSaveDetailPaid, dSaveDetailPR, dTotDetailPay, dClaimPay, dTotClaimPay, dTotLineParts;
double dInsPayRate;
bool fFirstClaim, fFirstLine, bZeroFill, bZeroFillClaim, bDeletedDetailPR, bNoNPI, bRemitToAdjust;
int iCountWCReq;
Money dPreviousClaimPay;
Money dRemainingCoIns;
bool bDeductPlusCoins, useReferNPIonly;
Money dBillAmtPaid, dSQLDeduct;

CString sBatchNum6, sBatchNum9;
int intSTNum;

int istRptTblOccurCount = 1, ilastRptSegID;

namespace {
// Null means no hook. The pointer is constant-initialized, so a hook registered while another
// file's globals are being constructed is not overwritten later.
void (*gRunResetHook)() = nullptr;
}

void setRunResetHook(void (*hook)()) { gRunResetHook = hook; }

namespace {
ClaimStateHooks gClaimHooks;
}

// Replaces all three hooks at once: passing a struct with only claim filled in removes a line or
// bill hook set earlier.
void setClaimStateHooks(ClaimStateHooks hooks) { gClaimHooks = hooks; }

void startClaim() {
    // The paid amounts, the deductible and the coinsurance rest of a claim
    // are its own; the running sums the claim checks compare and the claim
    // charge are RESETFIRSTCLAIM's, wherever it is bound.
    for (Money* m : {&dBillAmtPaid, &dDetailPaid, &dSaveDetailPaid, &dSaveDetailPR, &dSQLDeduct, &dRemainingCoIns})
        *m = Money();
    bDeductPlusCoins = false;
    useReferNPIonly = false;
    // Runs after the variables above are reset, so values the hook sets in them stay.
    if (gClaimHooks.claim) gClaimHooks.claim();
}

void startLine() {
    // Resets nothing by itself; without a line hook the call has no effect, and dRemainingCoIns
    // and bDeductPlusCoins carry over from line to line within a claim.
    if (gClaimHooks.line) gClaimHooks.line();
}

void endBill() {
    stVarSubTbl.reset();
    if (gClaimHooks.bill) gClaimHooks.bill();
}

// The configuration must be loaded before this call, because the payment rate is read from it. A
// global added to this file is not reset until it is listed here or in startClaim.
void resetAllVar() {
    // Starts at 1, as in its definition, so it must stay out of the zeroing loop below.
    istRptTblOccurCount = 1;
    ilastRptSegID = 0;
    bNoNPI = false;
    bDeletedDetailPR = false;
    // A run starts with no zero-filled claim or line.
    bZeroFill = false;
    bZeroFillClaim = false;
    // A run starts with no claim or line total compared yet.
    fFirstClaim = true;
    fFirstLine = true;
    xmitFileNotEmpty = false;
    iCountWCReq = 0;

    for (CString* s : {&sSavedIDType, &sSavedIDPayor, &sSavedInsName, &sSTBillNo, &sBHTBillNo, &sCASType, &sAdjCode,
                       &s90DayInd, &sClaimSvcDate, &sDetailSvcDate})
        s->Empty();
    // These need their own loop because PrefixText is not a CString. Empty counts a change only
    // for a text that held something: if two of the seven are filled, PrefixText::changes rises by
    // 2, and the index writer's kept prefix becomes outdated.
    for (PrefixText* s : {&sTransmissionID, &sLevelNo, &sSbrType, &sNm1Type, &sClaimNo, &sLineNo, &sPayorID}) s->Empty();
    // The bill number and line count of the last run's last bill would go
    // into this run's index lines before its first bill sets them.
    sBillNo.Empty();
    sBillLineno.Empty();

    for (Money* m : {&dTotDetailCharges, &dTotDetailPay, &dClaimCharge, &dClaimPay, &dDetailPaid, &dSaveDetailPaid,
                     &dSaveDetailPR, &dTotClaimPay, &dTotLineParts, &dDetailCharge, &dTotClaimCharge,
                     &dTotPrimClaimCharge, &dTotSecClaimCharge, &dTotTertClaimCharge, &dTotRegClaimCharge,
                     &dTotAdjClaimCharge, &dTotVoidClaimCharge, &dTotValidCharges, &dTotInvalidCharges,
                     &dTotPrimValidCharges, &dTotPrimInvalidCharges, &dTotSecValidCharges, &dTotSecInvalidCharges,
                     &dTotTertValidCharges, &dTotTertInvalidCharges, &dTotRegValidCharges, &dTotRegInvalidCharges,
                     &dTotAdjValidCharges, &dTotAdjInvalidCharges, &dTotVoidValidCharges, &dTotVoidInvalidCharges,
                     &dBillAmtPaid, &dSQLDeduct})
        *m = Money();

    // Read again for each run, so a rate changed in the configuration between runs takes effect at
    // the next reset.
    dInsPayRate = CStringToDouble(CConfigParam.getVal("INSPAYRATE"));
    // A coinsurance rest left from the last run must not insert a line into this one.
    dRemainingCoIns = Money();
    bDeductPlusCoins = false;

    for (int* i : {&iCritErr, &iMinErr, &iWarn, &iNbrErr, &iTotCritErr, &iTotMinErr, &iTotNbrErr, &iTotErrWarn,
                   &iTotRptWarn, &iISALevel, &iSTLevel, &iGSLevel, &iGECnt, &iSECnt, &iSegCnt, &iNbrBills,
                   &iNbrClaims, &iNbrPrimClaims, &iNbrSecClaims, &iNbrTertClaims, &iNbrRegClaims, &iNbrAdjClaims,
                   &iNbrVoidClaims, &iTotValidBills, &iTotInvalidBills, &iTotValidClaims, &iTotInvalidClaims,
                   &iTotPrimValidClaims, &iTotPrimInvalidClaims, &iTotSecValidClaims, &iTotSecInvalidClaims,
                   &iTotTertValidClaims, &iTotTertInvalidClaims, &iTotRegValidClaims, &iTotRegInvalidClaims,
                   &iTotAdjValidClaims, &iTotAdjInvalidClaims, &iTotVoidValidClaims, &iTotVoidInvalidClaims})
        *i = 0;

    // Hooks fire in the order run, bill, claim, once the values above are in place. The line hook
    // is not called here; its state waits for the first startLine.
    if (gRunResetHook) gRunResetHook();
    endBill();
    // Also clears useReferNPIonly, which nothing above resets.
    startClaim();
}
