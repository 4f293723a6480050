/*
 * Holds the program-wide names and the functions that set them up or empty the tables.
 * setDataFolder has to run first: it fixes the data folder and the log's path, and
 * loadDataFolderSettings needs both, the folder to find the settings file and the log to report
 * problems. resetTableGlobals works on the tables alone and can be called again before a later
 * load.
 */
#include "tables/globals.h"

#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/settings.h"
#include "tables/ctlfile.h"
#include "tables/directive.h"
#include "tables/newline.h"
#include "tables/reftables.h"
#include "tables/replacement.h"
#include "tables/taxid.h"
#include "tables/tcn.h"
#include "tables/varsub.h"

const CString sEOL = "\r\n";
// Globals in one file are initialised in the order written, so the text has to stand above its
// length, here 2.
const int iEOLlen = sEOL.GetLength();
const CString sHtmlEOL = "</br>\r\n";
const int iHtmlEOLlen = sHtmlEOL.GetLength();

CString sInstallDir, sDataDir;
CString sDfltSegIDTblName, sDfltConnectionInfoTblName, sDfltRptCodesTblName, sHelpVarnoquisteFilename,
    sDfltNewLineTableFilename, sDfltPracticeTbl, sTransIDTrackerFilename;
CString sDfltBaseDirName, sCurBaseDataDirName, sCurWorkingDirName, sCurConfigDirName, sCurInsurDirName,
    sCurDownloadDirName, sCurOutputDirName, sDfltBillFileDirName, sCurConfigFilename;
CString sCurBillFilename, sCurXmitFilename, sSentXmitFilename, sCurErrFilename, sCurRptFilename,
    sCurBillCpyFilename, sCurBillIdxFilename, sEditPayTableFilename, sLastConfig;
CString sSelectedPractice, sSelectedInsurance;

void setDataFolder(const CString& dataDir) {
    sDataDir = dataDir;
    // "data" becomes "data/" and "data/" stays. An empty folder stays empty, so that the names
    // below are relative to the current directory and not to the root.
    if (!sDataDir.IsEmpty() && sDataDir[sDataDir.GetLength() - 1] != '/') sDataDir += "/";
    sSysErrLogFilename = sDataDir + "VarnoquisteSystemError.log";
    sDfltSegIDTblName = sDataDir + "SegmentID.ctl";
    sDfltConnectionInfoTblName = sDataDir + "connectionTable.ctl";
    sDfltRptCodesTblName = sDataDir + "RptCodesTbl.ctl";
    sHelpVarnoquisteFilename = sDataDir + "VarnoquisteHelp.html";
    sDfltNewLineTableFilename = sDataDir + "newlinetbl.ctl";
    sDfltPracticeTbl = sDataDir + "Practice.ctl";
    sTransIDTrackerFilename = sDataDir + "LastTransmissionIDUsed.bin";
}

void loadDataFolderSettings() {
    std::string file = vq::resolvePath(vq::kInstallationSettingsFile, sDataDir.str());
    std::vector<std::string> problems;
    if (!vq::loadInstallationSettings(file, &problems)) outputSystemError(CString("Cannot read the settings file " + file));
    for (const std::string& p : problems) outputSystemError(CString("Setting skipped: " + p));
}

void resetTableGlobals() {
    // clearRefTables covers the nine reference tables. A table added to this layer needs its own
    // call here, or rows of one run could reach the next.
    clearRefTables();
    stRplCtlTbl.reset();
    stRplValuesTbl.reset();
    bUsesSystemWideReplacement = false;
    stNewLineTbl.reset();
    stTCNTbl.reset();
    CCurTaxIDTbl.reset();
    CCNoNPITbl.reset();
    stVarSubTbl.reset();
}
