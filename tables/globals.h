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

// Sets sDataDir and the names of the standard files inside it (the system
// error log, "SegmentID.ctl", "connectionTable.ctl", and the rest).
void setDataFolder(const CString& dataDir);
