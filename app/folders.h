// The folder tree of the program and the defaults each file dialog starts
// from. Every folder name ends in "/". The program never changes its
// process's working directory: sCurDir is the folder that relative names and
// file dialogs start from, and "changing into" a folder means checking it can
// be entered and recording it there.
#pragma once

#include "platform/CString.h"

namespace vq { class AppServices; }

// The folder a dialog starts from, as file dialogs leave it; ends in "/".
extern CString sCurDir;
// The program that shows HTML reports and help; a program path or name, run
// with the file as its one argument (never through a shell).
extern CString EXPLOREPROGRAM;
// Set while StartInitial runs: setWorkingDirectory then leaves the
// parameters as the start-up loaded them.
extern bool bFirstWorkingDirectorySet;

// The browser used when the segment-id file names none that exists.
constexpr const char* kDfltBrowser = "xdg-open";

// The install folder (sInstallDir, when not set already the folder of the
// program file, without a final "/") and the data folder below it, with the
// names of the data folder's standard files.
void findInstallFolder();

// Start-up defaults.
// Sets sDfltBaseDirName and sCurBaseDataDirName: parameter VQBASEPATH when it
// names something that exists, else the data folder.
void getDfltBaseDirName();
// Selects the practice table's default practice and its last insurance, loads
// their parameters (the system level only when there is no last insurance)
// and answers base folder + practice folder + "/", or "" when the default
// practice has no folder.
CString getDfltWorkingDirName();
// Sets EXPLOREPROGRAM from section BROWSER_EXE_NAME of the segment-id file
// (the last line wins); kDfltBrowser when none names an existing program.
void getDfltBrowserExeName();

// True when folder names something that can be entered; it then becomes
// sCurDir.
bool changeCurrentDir(const CString& folder);

// Empties the derived folders; an empty or unusable dir is replaced by the
// default working folder. True when dir can now be entered (it is then
// sCurDir). Missing folders are not created.
bool validWorkDir(CString& dir);
// Derives every folder from a working folder; creates only the config folder.
void setWorkingDirectory(CString dir);
void setBaseDirPath(CString dir);
void setConfigDirPath();
void setInsurDirName();
void setDwnldDirName();
void setOutputDirName();
// The bill-file folder: parameter BILLFILEDIR when it exists, else the
// working folder.
void setBillFileDirName();

// The folder a file dialog of MENU_ITEM item starts from; it becomes sCurDir
// when it can be entered (nothing is created).
CString GetDefaultDir(vq::AppServices* app, int item);
// The file name (without folder) a file dialog of MENU_ITEM item offers.
CString GetDefaultFilename(vq::AppServices* app, int item);

// Creates the transmission-id tracker holding "000000001" when it is missing.
void setTranIDTrackerName();

// Copies a file byte for byte; -1 copied, 0 not (the reason is logged). The
// copy appears whole or not at all.
int CopyFile(const CString& from, const CString& to);

// True for an empty line or one of blanks only (a tab is text).
bool isBlankLine(const CString& line);
