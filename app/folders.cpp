/*
 * Builds the program's folder tree and file dialog defaults from the install folder, the practice
 * table and the configuration parameters, and keeps the results in global strings.
 * findInstallFolder sets the data folder that the start-up defaults build on. validWorkDir then
 * clears the derived folders and settles on a folder that can be opened, and setWorkingDirectory
 * fills them in again from that folder. The parameters must be loaded before the folders that
 * depend on them are derived. Apart from the config folder, no folder is created here.
 */
#include "app/folders.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "app/resource_ids.h"
#include "config/cfgparam.h"
#include "config/practice.h"
#include "config/vqsql.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "tables/ctlfile.h"
#include "tables/globals.h"

CString sCurDir;
CString EXPLOREPROGRAM = kDfltBrowser;
bool bFirstWorkingDirectorySet = false;

namespace {

// True for a folder as well as a file; a link whose target is missing counts as absent.
bool pathExists(const std::string& p) {
    struct stat st;
    return !p.empty() && ::stat(p.c_str(), &st) == 0;
}

// Tested by opening the folder for listing, so a plain file or a folder without read permission
// answers false.
bool canEnter(const CString& folder) {
    if (folder.IsEmpty()) return false;
    DIR* d = ::opendir(folder.c_str());
    if (!d) return false;
    ::closedir(d);
    return true;
}

// An empty name stays empty: adding the slash would turn "no folder" into the root folder.
CString withSlash(CString dir) {
    if (!dir.IsEmpty() && dir[dir.GetLength() - 1] != '/') dir += '/';
    return dir;
}

// A path-like parameter as a usable name: "\" becomes "/", each component
// found whatever its case, a relative name taken from base.
CString paramPath(const char* tag, const CString& base) {
    // The value is read with its case kept, because folder names on this platform depend on it. An
    // unset parameter returns empty before resolving, so callers can tell it from the base folder
    // itself and apply their own default.
    CString v = CConfigParam.getValNoCaseChange(tag);
    v.Trim();
    if (v.IsEmpty()) return v;
    return CString(vq::resolvePath(v.str(), base.str()));
}

// A browser named without a folder is looked for on the PATH, whatever the
// case the section reader left it in.
CString findProgram(const CString& name) {
    if (name.IsEmpty()) return "";
    // A name with a separator is a path, taken from the install folder when relative, and the PATH
    // is then not searched.
    if (name.Find('/') >= 0 || name.Find('\\') >= 0) {
        std::string p = vq::resolvePath(name.str(), sInstallDir.str());
        return pathExists(p) ? CString(p) : CString();
    }
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty PATH component, which a shell reads as the current folder, is passed over.
        if (dir.empty()) continue;
        std::string p = vq::resolvePath(name.str(), dir);
        if (pathExists(p) && ::access(p.c_str(), X_OK) == 0) return CString(p);
    }
    return "";
}

}  // namespace

bool changeCurrentDir(const CString& folder) {
    if (!canEnter(folder)) return false;
    sCurDir = withSlash(folder);
    return true;
}

void findInstallFolder() {
    if (sInstallDir.IsEmpty()) {
        std::string prog = vq::programFolder();
        // The final slash goes because "/data/" is appended below: "/opt/vq/" becomes "/opt/vq",
        // giving "/opt/vq/data/".
        if (!prog.empty() && prog.back() == '/') prog.pop_back();
        sInstallDir = CString(prog);
    }
    setDataFolder(sInstallDir + "/data/");
}

void getDfltBaseDirName() {
    CString base = paramPath("VQBASEPATH", sDataDir);
    if (base.IsEmpty() || !pathExists(base.str())) base = sDataDir;
    base = withSlash(base);
    sDfltBaseDirName = base;
    // Only a starting value: setBaseDirPath later replaces it with the parent of the chosen
    // working folder.
    sCurBaseDataDirName = base;
}

CString getDfltWorkingDirName() {
    // Every step reaches the configuration database; when it cannot be
    // reached, the first failure is kept for the caller to show.
    std::string failure;
    auto keepFailure = [&failure] {
        std::string box;
        if (takeConnectionFailure(box) && failure.empty()) failure = box;
    };
    auto handOver = [&failure] {
        if (failure.empty()) return;
        noteConnectionFailure(VqConnectionError(failure, "the configuration database cannot be reached"));
    };
    CString result;
    PracticeStruct p = CCurPracticeTbl.getDefaultPractice();
    keepFailure();
    // A failed query is logged here only when no connection failure is held, since that one is
    // handed over for display.
    if (!p.bQuerySucceeded && failure.empty()) outputSystemError(p.sMsg);
    if (p.sFolder.IsEmpty()) {
        // Without the database there are no system overrides to load either.
        if (failure.empty()) CConfigParam.loadSystemOverrides();
        keepFailure();
        getDfltBaseDirName();
        handOver();
        return result;
    }
    // The practice and insurance keys are set before loading because they select which parameters
    // loadFromFile reads.
    sSelectedPractice = p.sPractice;
    if (p.sLastIns.IsEmpty()) {
        CConfigParam.loadSystemOverrides();
    } else {
        sSelectedInsurance = p.sLastIns;
        CConfigParam.loadFromFile(sSelectedPractice, sSelectedInsurance);
    }
    keepFailure();
    // Must follow the loading above, as VQBASEPATH is itself a parameter. With base "/srv/vq/" and
    // practice folder "north" the answer is "/srv/vq/north/".
    getDfltBaseDirName();
    handOver();
    return CString(vq::resolvePath(p.sFolder.str(), sDfltBaseDirName.str())) + "/";
}

void getDfltBrowserExeName() {
    std::ifstream in(sDfltSegIDTblName.c_str(), std::ios::binary);
    if (!in) {
        outputSystemError("Fatal Error - Cannot open Default Segment ID definition table");
    } else {
        bool notFound = readStartTag(in, "<START_BROWSER_EXE_NAME>");
        CString line;
        while (readFileWithTag(in, notFound, "<END_BROWSER_EXE_NAME>", line)) {
            line.Trim();
            if (!line.IsEmpty()) EXPLOREPROGRAM = line;
        }
    }
    // Runs even when the table could not be opened; the value already in EXPLOREPROGRAM is then
    // the one checked.
    CString found = findProgram(CString(EXPLOREPROGRAM).Trim());
    EXPLOREPROGRAM = found.IsEmpty() ? CString(kDfltBrowser) : found;
}

bool validWorkDir(CString& dir) {
    sCurWorkingDirName.Empty();
    sCurConfigDirName.Empty();
    sCurInsurDirName.Empty();
    sCurDownloadDirName.Empty();
    sCurOutputDirName.Empty();
    sDfltBillFileDirName.Empty();
    // The replacement goes back to the caller through dir. Fetching it also selects the default
    // practice and loads its parameters.
    if (dir.IsEmpty() || !canEnter(dir)) dir = getDfltWorkingDirName();
    return !dir.IsEmpty() && changeCurrentDir(dir);
}

void setBaseDirPath(CString dir) {
    sCurWorkingDirName = withSlash(dir);
    // For "/srv/vq/north" the working folder is "/srv/vq/north/", bare drops the last slash, and
    // the cut at index 7 leaves "/srv/vq/" as the base.
    CString bare = sCurWorkingDirName.Left(sCurWorkingDirName.GetLength() - 1);
    int cut = bare.ReverseFind('/');
    sCurBaseDataDirName = cut >= 0 ? bare.Left(cut + 1) : bare;
}

void setConfigDirPath() {
    sCurConfigDirName = sCurWorkingDirName + "config/";
    if (canEnter(sCurConfigDirName)) return;
    outputSystemError("Config directory: " + sCurConfigDirName + "Not Found, creating...");
    // mkdir makes one level only, so the working folder itself must already exist.
    if (::mkdir(sCurConfigDirName.c_str(), 0755) == 0)
        outputSystemError("Config directory: " + sCurConfigDirName + "Created.");
    else
        outputSystemError("System Error - Unable to create Config directory: " + sCurConfigDirName);
}

void setInsurDirName() {
    CString ins = paramPath("INSDIR", sCurWorkingDirName);
    if (ins.IsEmpty()) {
        // No configuration file names a configuration here: the practice and
        // insurance keys do.
        outputSystemError("INSDIR tag does not exists in config param file: " + sSelectedPractice + " " +
                          sSelectedInsurance);
        // Empty is the signal insurOrWorking tests to fall back to the working folder.
        sCurInsurDirName.Empty();
        return;
    }
    sCurInsurDirName = withSlash(ins);
}

// Without an insurance folder the run folders lie in the working folder:
// taking them relative to whatever folder a dialog last visited would scatter
// one configuration's outputs over several folders.
static CString insurOrWorking() { return sCurInsurDirName.IsEmpty() ? sCurWorkingDirName : sCurInsurDirName; }

// Must run after setInsurDirName, because the default lies below the insurance folder.
void setDwnldDirName() {
    CString down = paramPath("DOWNLOADDIR", sCurWorkingDirName);
    sCurDownloadDirName = down.IsEmpty() ? insurOrWorking() + "download/" : down;
}

void setOutputDirName() { sCurOutputDirName = insurOrWorking() + "output/"; }

void setBillFileDirName() {
    CString bill = paramPath("BILLFILEDIR", sCurWorkingDirName);
    sDfltBillFileDirName = !bill.IsEmpty() && pathExists(bill.str()) ? withSlash(bill) : sCurWorkingDirName;
}

void setWorkingDirectory(CString dir) {
    setBaseDirPath(dir);
    setConfigDirPath();
    // During start-up the parameters are already loaded. Otherwise they are loaded here, before
    // the four setters below read INSDIR, DOWNLOADDIR and BILLFILEDIR.
    if (!bFirstWorkingDirectorySet) {
        // A failure to reach the database is kept for the command to show.
        CConfigParam.loadFromFile(sSelectedPractice, sSelectedInsurance);
    }
    setInsurDirName();
    setDwnldDirName();
    setOutputDirName();
    setBillFileDirName();
}

CString GetDefaultDir(vq::AppServices*, int item) {
    CString dir;
    switch (item) {
        case MENU_NEW_FROM_TEMPLATE: case MENU_CHANGE_PASSWORD: case MENU_INS_DEFAULTS_FILE: case MENU_INS_DEFAULTS:
            dir = sDataDir; break;
        case MENU_COPY_TABLE: case MENU_SELECT_PRACTICE: dir = sCurBaseDataDirName; break;
        case MENU_TABLE_FILES: case MENU_EDIT_PRACTICE: dir = sCurConfigDirName; break;
        case MENU_SELECT_BILLFILE: dir = sDfltBillFileDirName; break;
        case MENU_DELETE_CLAIM: case MENU_OUTPUT_12: case MENU_ERR_REPORTS: case MENU_CLM_REPORTS:
        case MENU_SENT_CLAIMS: case MENU_CONNECT_NOW: case MENU_PACKAGE: dir = sCurOutputDirName; break;
        case MENU_DOWNLOAD_FILES: dir = sCurDownloadDirName; break;
        default: dir = sCurWorkingDirName; break;
    }
    // The result is ignored: dir is returned even when it cannot be entered, and sCurDir then
    // keeps its former value.
    changeCurrentDir(dir);
    return dir;
}

CString GetDefaultFilename(vq::AppServices*, int item) {
    CString name;
    switch (item) {
        case MENU_SELECT_BILLFILE: name = CConfigParam.getVal("INS_PAYOR_NAME"); break;
        case MENU_INS_DEFAULTS_FILE: case MENU_INS_DEFAULTS: name = sDataDir + "insDefault.ctl"; break;
        case MENU_ERR_REPORTS: name = sCurErrFilename; break;
        case MENU_CLM_REPORTS: name = sCurRptFilename; break;
        case MENU_CONNECT_NOW: case MENU_PACKAGE: name = sCurXmitFilename; break;
        default: break;
    }
    // Either separator ends the folder part, whichever comes last. Without one both searches give
    // -1 and the name is returned whole.
    int cut = std::max(name.ReverseFind('/'), name.ReverseFind('\\'));
    return cut >= 0 ? name.Mid(cut + 1) : name;
}

void setTranIDTrackerName() {
    if (pathExists(sTransIDTrackerFilename.str())) return;
    vq::AtomicFile f;
    // noReplace: a tracker another copy of the program created meanwhile is
    // never replaced by a fresh one.
    if (!f.open(sTransIDTrackerFilename.str()) || !f.write("000000001\r\n") || !f.commit(true)) {
        // Losing the race to another copy of the program is no error, as the tracker now exists.
        if (pathExists(sTransIDTrackerFilename.str())) return;
        outputSystemError("Cannot create Transmission ID tracking file: " + sTransIDTrackerFilename);
    }
}

int CopyFile(const CString& from, const CString& to) {
    const CString head = "Error while copying file " + from + " during processing.  ";
    if (from == to) {
        outputSystemError(head + "Duplicate filenames.");
        return 0;
    }
    std::ifstream in(from.c_str(), std::ios::binary);
    if (!in) {
        outputSystemError(head + "Cannot open input file.");
        return 0;
    }
    vq::AtomicFile out;
    if (!out.open(to.str())) {
        outputSystemError(head + "Cannot open copy file.");
        return 0;
    }
    // Byte for byte: a copied table or parameter file is the same file.
    char buf[65536];
    // The last, short block sets the fail state yet still has to be written, hence the gcount
    // test. A file of 70000 bytes is copied as 65536 and then 4464; an empty one skips the loop
    // and is committed empty.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        if (!out.write(std::string_view(buf, static_cast<std::size_t>(in.gcount())))) break;
        if (in.eof()) break;
    }
    // Checked before commit, so a read error partway never puts a truncated copy in place.
    if (in.bad()) {
        outputSystemError(head + "Cannot open input file.");
        return 0;
    }
    if (!out.commit()) {
        outputSystemError(head + "Cannot open copy file.");
        return 0;
    }
    return -1;
}

bool isBlankLine(const CString& line) {
    // Only the space character is blank, so a carriage return left at the end of a line makes it
    // text.
    for (char c : line.str())
        if (c != ' ') return false;
    return true;
}
