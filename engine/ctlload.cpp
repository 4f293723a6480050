/*
 * Rebuilds the control tables for a run: old contents go first, then functions are bound, then
 * standard and parameter-named files are read. The parameters and both folder names must be in
 * place before loadCtlTbl is called, since they decide which files are opened.
 */
#include "engine/ctlload.h"

#include <sys/stat.h>

#include "config/cfgparam.h"
#include "engine/binding.h"
#include "engine/newline_rules.h"
#include "engine/report.h"
#include "platform/paths.h"
#include "tables/directive.h"
#include "tables/globals.h"
#include "tables/newline.h"
#include "tables/reftables.h"
#include "tables/replacement.h"
#include "tables/taxid.h"
#include "tables/tcn.h"

namespace {

// While this is null, loadCtlTbl skips the practice reload.
void (*gPracticeReload)() = nullptr;

// A bare file name from a parameter, in the given folder, found whatever the
// case of its letters (parameter values arrive upper-cased).
CString inFolder(const CString& folder, const CString& name) {
    return CString(vq::resolvePath(name.str(), folder.str()));
}

}  // namespace

void setPracticeTableReloadHook(void (*hook)()) { gPracticeReload = hook; }

void loadCtlTbl() {
    const ConfigParam::CCfgParam& p = CConfigParam;
    // A table whose parameter is empty stays empty for the run.
    resetTableGlobals();
    // The load below is skipped when RPTCTL is empty, so report rows from an earlier run or from
    // ProcessRemitFile must be dropped here.
    clearRptCtlTbl();

    initializeProcFnTbl();
    initializeErrFnTbl();

    loadIDValidationTbl(sDfltSegIDTblName);
    loadPayorIDTbl(sDfltSegIDTblName);
    loadCPTInfoTbl(sDfltSegIDTblName);

    if (gPracticeReload) gPracticeReload();

    CString lic = p.getVal("PROVLICTYPECTL");
    // Unlike the optional tables below, an empty parameter here selects the standard file.
    loadProvLicTypeTbl(lic.IsEmpty() ? sDfltSegIDTblName : inFolder(sDataDir, lic));
    loadTCNCtlTbl(inFolder(sDataDir, "TCN.tbl"));
    loadVersionTbl(sDfltSegIDTblName);

    CString rpt = p.getVal("RPTCTL");
    if (!rpt.IsEmpty()) loadRptCtlTbl(inFolder(sDataDir, rpt));
    CString err = p.getVal("ERRCTL");
    if (!err.IsEmpty()) loadErrCtlTbl(inFolder(sDataDir, err));

    CString fac = p.getVal("FACTBL"), prov = p.getVal("PROVTBL"), proc = p.getVal("PROCTBL"), pay = p.getVal("PAYTBL");
    if (!fac.IsEmpty()) loadFacCtlTbl(inFolder(sCurConfigDirName, fac));
    if (!prov.IsEmpty()) loadProvCtlTbl(inFolder(sCurConfigDirName, prov));
    if (!proc.IsEmpty()) loadProcedureTbl(inFolder(sCurConfigDirName, proc));
    if (!pay.IsEmpty()) loadPayTbl(inFolder(sCurConfigDirName, pay));

    // Both names are passed on unresolved and even when empty, along with both folders.
    loadReplacementTables(sDataDir, sCurConfigDirName, p.getVal("RPLCTLTBL"), p.getVal("RPLVALUESTBL"));

    CString nl = p.getVal("NEWLINETBL");
    loadNewLineTable(nl.IsEmpty() ? sDfltNewLineTableFilename : inFolder(sDataDir, nl));
    // ProcessBillFile inserts lines only through these hooks; they look up their rows in
    // stNewLineTbl.
    installNewLineHooks();

    CString tax = p.getVal("TAXIDTBL"), nonpi = p.getVal("NONPITBL");
    if (!tax.IsEmpty()) CCurTaxIDTbl.loadFromFile(inFolder(sCurConfigDirName, tax));
    // checkNewLineTrigger consults this table under the same condition, a non-empty NONPITBL.
    if (!nonpi.IsEmpty()) CCNoNPITbl.loadFromFile(inFolder(sCurConfigDirName, nonpi));
}
