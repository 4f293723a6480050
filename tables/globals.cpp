#include "tables/globals.h"

#include "tables/ctlfile.h"

const CString sEOL = "\r\n";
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
