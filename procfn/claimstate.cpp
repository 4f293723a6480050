// Claim state: counters, saved numbers and charges that the engine reads when
// it writes the index file, the reports and the totals.
#include "engine/billfile.h"
#include "engine/state.h"
#include "procfn/registry.h"
#include "tables/strutil.h"

namespace {

void incNumBills(CString&) { iNbrBills += 1; }
void incNumClaims(CString&) { iNbrClaims += 1; }
void setBillNo(CString& v) { sBillNo = v; }
void clearBillNo(CString&) { sBillNo.Empty(); }
void setClaimNo(CString& v) {
    sClaimNo = v;
    CCurBillFile.setLstClaim(v);
}
void clearClaimNo(CString&) {
    sClaimNo.Empty();
    CCurBillFile.clearLstClaim();
}
void saveClaimCharge(CString& v) {
    dPreviousClaimCharge = dClaimCharge;
    dClaimCharge = CStringToMoney(v);
    dTotClaimCharge += dClaimCharge;
}

const ProcFnEntry kFns[] = {
    VQ_PROCFN("INCNUMBILLS", incNumBills, PF_NONE),
    VQ_PROCFN("INCNUMCLAIMS", incNumClaims, PF_NONE),
    VQ_PROCFN("SETBILLNO", setBillNo, PF_NONE),
    VQ_PROCFN("CLEARBILLNO", clearBillNo, PF_NONE),
    VQ_PROCFN("SETCLAIMNO", setClaimNo, PF_NONE),
    VQ_PROCFN("CLEARCLAIMNO", clearClaimNo, PF_NONE),
    VQ_PROCFN("SAVECLAIMCHARGE", saveClaimCharge, PF_NONE),
};

}  // namespace

std::span<const ProcFnEntry> claimStateFns() { return kFns; }
