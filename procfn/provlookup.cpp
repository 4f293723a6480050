/*
 * Turns claim variables and configuration parameters into a payer key, and swaps values through
 * the replacement tables. The first path picks a payer id, records it as the payer of the bill,
 * and returns the key in the caller's selector. The second goes from control row to codes to value
 * row; having no return status, it reports bad table data as text in the value itself.
 */
#include "procfn/provlookup.h"

#include <array>

#include "config/cfgparam.h"
#include "engine/billfile.h"
#include "engine/claimtests.h"
#include "engine/state.h"
#include "procfn/envelope.h"
#include "tables/replacement.h"
#include "tables/strutil.h"
#include "tables/varsub.h"

namespace vqprov {

namespace {

// The payer id saved for the bill is also the reader's payer marker, which
// its look-ahead relies on.
void savePayer(const CString& payer) {
    sSavedIDPayor = payer;
    CCurBillFile.setPayor(payer);
}

}  // namespace

void getMatchPayor(CString& selector) {
    CString payer = varSubstituted("<PAYORID>");
    CString suffix = varSubstituted("<INSCUST10>");
    if (varSubstituted("<SPECPROC>") == "PAYR") payer = varSubstituted("<INSCUST15>");
    insertConfigPrefix(payer);
    // An "I" selector does not fall back to the primary setting when USEINSPAYORID is off. An
    // override replaces the prefixed id whole.
    if (!selector.IsEmpty() && selector[0] == 'I') {
        if (CConfigParam.getVal("USEINSPAYORID") == "Y") payer = CConfigParam.getVal("INSPAYORID");
    } else if (CConfigParam.getVal("USEPRIMPAYORID") == "Y") {
        payer = CConfigParam.getVal("PRIMPAYORID");
    }
    // Saved before the suffix and upper-casing: payer "ab1" with suffix "x" is saved as "ab1" but
    // gives the key "AB1X".
    savePayer(payer);
    selector = (payer + suffix).Upper();
}

void globalReplacementControl(const CString& name, CString& value) {
    if (CConfigParam.getVal("RPLCTLTBL").IsEmpty() && !bUsesSystemWideReplacement) return;
    int r = stRplCtlTbl.find(name);
    if (r < 0) return;
    const RplCtlRow& ctl = stRplCtlTbl.rows[static_cast<std::size_t>(r)];
    int n = CStringToInt(ctl.valueNumber);
    if (n < 1 || n > 3) {
        value = "ERROR function " + name + " has replacement value " + ctl.valueNumber +
                " on replacement control table.";
        return;
    }
    std::array<CString, 3> codes;
    int codeCount = 0;
    for (int slot = 0; slot < 3; ++slot) {
        const CString& codeName = ctl.codeName[static_cast<std::size_t>(slot)];
        if (codeName.IsEmpty()) continue;
        CString code = varSubstituted(codeName);
        if (code == codeName) {
            value = "ERROR function " + name + " replacement control table has invalid codename " + codeName;
            return;
        }
        codes[static_cast<std::size_t>(slot)] = code;
        // This is the last used slot plus one, not a tally: names in slots 0 and 2 give 3, with an
        // empty code between them.
        codeCount = slot + 1;
    }
    int v = stRplValuesTbl.find(ctl.valuesTableName, codes, codeCount);
    if (v >= 0) {
        value = stRplValuesTbl.rows[static_cast<std::size_t>(v)].value[static_cast<std::size_t>(n - 1)];
        doVarSub(value);  // a replacement value may itself name a claim variable
        return;
    }
    if (ctl.mustFind == "Y") value = "ERROR function " + name + " replacement value not found";
}

}  // namespace vqprov
