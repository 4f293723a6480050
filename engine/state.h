// Run state of the conversion engine and the claim state that processing
// functions write and the engine reads (counters, saved numbers, charges,
// flags). All of it lives for the whole program; resetAllVar and the start
// of ProcessBillFile reset what a run must not inherit.
#pragma once

#include "platform/CString.h"
#include "platform/money.h"

using vq::Money;

// Result of a check function.
enum T_ERR_CODE : int { NO_ERR = 0, CRIT_ERR = 1, MIN_ERR = 4, WARN_ERR = 8 };

// Fixed segment ids the engine relies on.
enum : int {
    SEGID_BHT = 5, SEGID_GE = 16, SEGID_GS = 17, SEGID_IEA = 28, SEGID_ISA = 29, SEGID_SE = 70, SEGID_ST = 71,
    SEGID_BHT_GROUP1 = 40, SEGID_BHT_GROUP2 = 41, SEGID_BHT_GROUP3 = 53, SEGID_BHT_GROUP4 = 55,
    SEGID_NEVER_WRITTEN = 148, SEGID_DROPPED = 149
};
constexpr int kMaxSegIDs = 300;

// --- error counters of the current bill and run totals
extern int iCritErr, iMinErr, iWarn, iNbrErr;
extern int iTotCritErr, iTotMinErr, iTotNbrErr, iTotErrWarn, iTotRptWarn;

// --- bill and claim counters of the current bill
extern int iNbrBills, iNbrClaims, iNbrPrimClaims, iNbrSecClaims, iNbrTertClaims, iNbrRegClaims, iNbrAdjClaims,
    iNbrVoidClaims;
extern Money dTotClaimCharge, dTotPrimClaimCharge, dTotSecClaimCharge, dTotTertClaimCharge, dTotRegClaimCharge,
    dTotAdjClaimCharge, dTotVoidClaimCharge;

// --- run totals, valid and invalid
extern int iTotValidBills, iTotInvalidBills, iTotValidClaims, iTotInvalidClaims;
extern Money dTotValidCharges, dTotInvalidCharges;
extern int iTotPrimValidClaims, iTotPrimInvalidClaims, iTotSecValidClaims, iTotSecInvalidClaims,
    iTotTertValidClaims, iTotTertInvalidClaims, iTotRegValidClaims, iTotRegInvalidClaims, iTotAdjValidClaims,
    iTotAdjInvalidClaims, iTotVoidValidClaims, iTotVoidInvalidClaims;
extern Money dTotPrimValidCharges, dTotPrimInvalidCharges, dTotSecValidCharges, dTotSecInvalidCharges,
    dTotTertValidCharges, dTotTertInvalidCharges, dTotRegValidCharges, dTotRegInvalidCharges, dTotAdjValidCharges,
    dTotAdjInvalidCharges, dTotVoidValidCharges, dTotVoidInvalidCharges;

// --- segment counting and writer flags
extern int iSegCnt, iSegCntSave, iHLNum, iHLNumSave, iBHTCount;
extern CString sXmitWrittenFlag, sOneBatch;
extern bool firstISA, firstGS, firstST, lastRecords, xmitFileNotEmpty, GSNotEmpty;
extern int fTmpOut, iSECnt, iGECnt;
extern int iISALevel, iGSLevel, iSTLevel;
extern int iProcessingFieldNo, iProcessingSubFieldNo;

// --- claim state (bookkeeping texts of the index prefix and friends)

// A text of the index line's prefix. Every change of one counts in
// prefixTextChanges, so the index writer reuses the prefix text it made
// until one of them changes; it can be changed only through this type.
class PrefixText {
public:
    static inline unsigned long changes = 0;

    PrefixText& operator=(const CString& v) {
        if (s_ != v) {
            s_ = v;
            ++changes;
        }
        return *this;
    }
    PrefixText& operator=(const char* v) { return *this = CString(v); }
    PrefixText& operator=(const PrefixText& o) { return *this = o.s_; }
    void Empty() {
        if (!s_.IsEmpty()) {
            s_.Empty();
            ++changes;
        }
    }
    // Changes the text in place through fn(CString&).
    template <class Fn>
    void change(Fn&& fn) {
        fn(s_);
        ++changes;
    }

    operator const CString&() const { return s_; }
    const CString& get() const { return s_; }
    const std::string& str() const { return s_.str(); }
    std::string_view view() const { return s_.view(); }
    const char* c_str() const { return s_.c_str(); }
    bool IsEmpty() const { return s_.IsEmpty(); }
    int GetLength() const { return s_.GetLength(); }
    int Find(char c, int start = 0) const { return s_.Find(c, start); }
    CString Left(int n) const { return s_.Left(n); }

    friend CString operator+(const PrefixText& a, const char* b) { return a.s_ + b; }
    friend CString operator+(const PrefixText& a, const CString& b) { return a.s_ + b; }
    friend CString operator+(const char* a, const PrefixText& b) { return a + b.s_; }
    friend CString operator+(const CString& a, const PrefixText& b) { return a + b.s_; }
    friend bool operator==(const PrefixText& a, const char* b) { return a.s_ == b; }
    friend bool operator==(const PrefixText& a, const CString& b) { return a.s_ == b; }
    friend bool operator!=(const PrefixText& a, const char* b) { return a.s_ != b; }
    friend bool operator!=(const CString& a, const PrefixText& b) { return a != b.s_; }

private:
    CString s_;
};

// The eight texts of the index prefix between the line number and the
// segment id.
extern PrefixText sTransmissionID, sBillNo, sNm1Type, sLevelNo, sClaimNo, sSbrType, sLineNo, sPayorID;
extern CString sSTBillNo, sBHTBillNo, sRealBillNo, sCASType, sClaimSvcDate, sDetailSvcDate, sBillLineno, sAdjCode,
    s90DayInd, sSavedIDType, sSavedIDPayor, sSavedInsName;
extern Money dClaimCharge, dPreviousClaimCharge, dDetailCharge, dPreviousDetailCharge, dTotDetailCharges,
    dDetailPaid, dSaveDetailPaid, dSaveDetailPR, dTotDetailPay, dClaimPay, dTotClaimPay, dTotLineParts;
extern double dInsPayRate;
extern bool fFirstClaim, fFirstLine, bZeroFill, bZeroFillClaim, bDeletedDetailPR, bNoNPI, bRemitToAdjust;
extern int iCountWCReq;
// Paid amount of the claim before the current one; not reset per run.
extern Money dPreviousClaimPay;

// Line-payment state the new-line rules read and write: the coinsurance left
// on the current line after its deductible, the flag that the line being
// processed is the coinsurance line inserted for it, and whether the
// referring provider goes out with its NPI only.
extern Money dRemainingCoIns;
extern bool bDeductPlusCoins, useReferNPIonly;
// Paid amount of the current claim, and the deductible of the current line
// (written by the payment functions; reset with the claim and the run).
extern Money dBillAmtPaid, dSQLDeduct;

// Envelope numbering that survives between runs: a binding that uses them
// starts them with its START function.
extern CString sBatchNum6, sBatchNum9;
extern int intSTNum;

// Report state reset per run (owned by the report writer).
extern int istRptTblOccurCount, ilastRptSegID;

// Resets the per-run state (counters, totals, saved texts, charges, claim
// variables and the duplicate-bill list).
void resetAllVar();

// Hook for tables that live with the checks (the duplicate-bill list) so
// resetAllVar can clear them without the engine core knowing them.
void setRunResetHook(void (*hook)());

// Every claim starts with none of the payment and flag state of the claim
// before it, whatever the bindings: the segment loop calls startClaim at
// every CLM (and resetAllVar at run start), startLine at every LX. The state
// that lives with the processing functions (the licence prefix to strip, the
// drug values saved from the file) is reset through the hooks.
void startClaim();
void startLine();
struct ClaimStateHooks {
    void (*claim)() = nullptr;
    void (*line)() = nullptr;
    void (*bill)() = nullptr;  // after the bill's variables were emptied
};
void setClaimStateHooks(ClaimStateHooks hooks);
// A bill ends at its SE, once it is written or left out: its claim variables
// go, so the next bill sees only what it stores itself.
void endBill();
