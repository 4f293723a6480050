// Program-wide file and folder names, the selected practice and insurance,
// and the line-end constants. Folder names end with "/".
#pragma once

#include "platform/CString.h"

extern const CString sEOL;      // CR LF
extern const int iEOLlen;
extern const CString sHtmlEOL;  // "</br>" CR LF
extern const int iHtmlEOLlen;

extern CString sInstallDir, sDataDir;
extern CString sDfltSegIDTblName, sDfltConnectionInfoTblName, sDfltRptCodesTblName, sHelpVarnoquisteFilename,
    sDfltNewLineTableFilename, sDfltPracticeTbl, sTransIDTrackerFilename;
extern CString sDfltBaseDirName, sCurBaseDataDirName, sCurWorkingDirName, sCurConfigDirName, sCurInsurDirName,
    sCurDownloadDirName, sCurOutputDirName, sDfltBillFileDirName, sCurConfigFilename;
extern CString sCurBillFilename, sCurXmitFilename, sSentXmitFilename, sCurErrFilename, sCurRptFilename,
    sCurBillCpyFilename, sCurBillIdxFilename, sEditPayTableFilename, sLastConfig;
extern CString sSelectedPractice, sSelectedInsurance;

// Returns the tables of this layer to their start values: the reference
// tables, the replacement, new-line and TCN tables, the tax-id table, the
// NoNPI list and the claim variables are emptied, and
// bUsesSystemWideReplacement is cleared. Every run's table load starts
// from it, and so do the tests. The file and folder names, the selection
// and the connection values (set once at start-up) are left alone.
void resetTableGlobals();

// Sets sDataDir and the names of the standard files inside it (the system
// error log, "SegmentID.ctl", "connectionTable.ctl", and the rest).
void setDataFolder(const CString& dataDir);

// Reads the data folder's installation settings file (vq::kInstallationSettingsFile)
// into the program settings; a line it cannot use, or a file it cannot read,
// is logged.
void loadDataFolderSettings();
