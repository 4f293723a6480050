#include "procfn/registry.h"

#include "engine/newline_rules.h"
#include "engine/state.h"
#include "procfn/paymentsql.h"
#include "procfn/provlic.h"
#include "procfn/provnpi.h"

std::vector<std::span<const ProcFnEntry>> allProcFnFamilies() {
    return {
        claimStateFns(),
        envelopeFns(),
        paramDefaultFns(),
        patRelFns(),
        wcAutoFns(),
        deletionFns(),
        versionRuleFns(),
        drugDataFns(),
        claimAdjustFns(),
        diagnosisFns(),
        providerNpiFns(),
        providerIdFns(),
        providerLicFns(),
        payerFns(),
        tableMatchFns(),
        overrideFns(),
        paymentSqlFns(),
        paymentFns(),
        scrubFns(),
    };
}

void initializeProcFnNameTbl() {
    for (auto family : allProcFnFamilies()) addProcFnNames(family.data(), static_cast<int>(family.size()));
    // The new-line rules ask the provider family for the referring NPI.
    NewLineRuleHooks hooks;
    hooks.findRefProvNPIValue = findRefProvNPIValue;
    // ... and the practice database for the clinic adjudication date.
    hooks.getClinicAdjudDateSQL = getClinicAdjudDateSQL;
    setNewLineRuleHooks(hooks);
    // The state of a claim or line that lives with its functions.
    ClaimStateHooks claim;
    claim.claim = [] {
        iSavedLicCharStrip = 0;
        forgetSavedDrugValues(false);
    };
    claim.line = [] { forgetSavedDrugValues(false); };
    claim.bill = [] { forgetSavedDrugValues(true); };
    setClaimStateHooks(claim);
}
