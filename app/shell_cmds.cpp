/*
 * Carries out the menu commands for help, recent files, billing-file choice, claim reports and the
 * transmission id, and holds the text and path helpers that the dialogs use. File commands run in
 * one pattern: dialogFolder prepares and enters the default folder, the user chooses through app,
 * and the result goes to a viewer or to SetBillingFile. The helpers for filters, recent names, ids
 * and folder names mostly compute on their arguments alone, while selectFolderOnOK also reads the
 * current folder and may create one.
 */
#include "app/shell_cmds.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/folders.h"
#include "app/resource_ids.h"
#include "app/selection.h"
#include "config/cfgparam.h"
#include "engine/billfile.h"
#include "platform/app_services.h"
#include "tables/ctlfile.h"
#include "tables/globals.h"
#include "tables/strutil.h"

namespace {

const char* kBuiltInVersion = "Varnoquiste Version 1.0.0.13";

// Tests only that the path is a folder, following symbolic links; permissions are not looked at.
bool canEnterFolder(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An empty name counts as absent without asking the file system.
bool exists(const CString& p) {
    struct stat st;
    return !p.IsEmpty() && ::stat(p.c_str(), &st) == 0;
}

}  // namespace

CString dialogFolder(vq::AppServices* app, int item) {
    CString dir = GetDefaultDir(app, item);
    if (dir.IsEmpty() || changeCurrentDir(dir)) return dir;
    // The run folders lie below the practice's folder, the output folder two
    // levels down (insurance, output): the levels missing there are made as
    // "Process" makes them. Elsewhere only the last level is made.
    std::string work = sCurWorkingDirName.str(), path = dir.str();
    // Below an existing working folder the scan starts behind its name: with "/p/a/" and
    // "/p/a/ins/out/" the loop makes "/p/a/ins", then "/p/a/ins/out". Otherwise it starts at the
    // last character, so at most the final level is made. The path cannot be empty here, because
    // the early return took that case.
    std::size_t from = !work.empty() && path.rfind(work, 0) == 0 && canEnterFolder(work) ? work.size() : path.size() - 1;
    for (std::size_t slash = path.find('/', from); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0755);
    // A path without a closing slash has its last level left over by the loop. The mkdir results
    // are ignored, since a level that exists already also reports an error, and the folder name is
    // returned in either case.
    if (path.back() != '/') ::mkdir(path.c_str(), 0755);
    changeCurrentDir(dir);
    return dir;
}

CString getVersionNumber() {
    std::ifstream in((sDataDir + "AboutVarnoquiste2009.txt").c_str(), std::ios::binary);
    if (!in) {
        outputSystemError("Fatal Error - Cannot open AboutVarnoquiste2009.txt file");
        return kBuiltInVersion;
    }
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The prefix tested below takes 20 of the 31 characters, leaving 11 for the number. An empty,
    // short or different first line fails that test and gives the built-in text.
    line = line.substr(0, 31);
    return line.compare(0, 20, "Varnoquiste Version ") == 0 ? CString(line) : CString(kBuiltInVersion);
}

void StartHelp(vq::AppServices* app, int type) {
    if (type == HELP_PAGE) {
        if (exists(sHelpVarnoquisteFilename)) app->ShowHelpWindow(sHelpVarnoquisteFilename.str());
        else app->ShowHelpFile("Sorry, Help is not available.\r\nPlease contact customer support.");
        return;
    }
    // No configuration file names a configuration here: its practice and
    // insurance keys do.
    app->ShowHelpFile(("Practice: " + sCurWorkingDirName + "\r\nConfiguration: " + sSelectedPractice + " " +
                       sSelectedInsurance).str());
}

void MyFileOpen(vq::AppServices* app, int index) {
    CString file(app->RecentFile(index));
    if (file.IsEmpty()) return;
    if (!exists(file)) {
        // A recent entry whose file has gone is removed when it is picked, and nothing is opened.
        app->RemoveRecentFile(index);
        return;
    }
    // The lower-case copy serves the comparison only; the file is opened under its original
    // spelling, as names may be case-sensitive.
    CString lower = file;
    lower.MakeLower();
    if (lower.Find(".html") >= 0) app->ShowNewHTML(file.str());
    else if (lower.Find(".ctl") >= 0 || lower.Find(".cfg") >= 0) app->ShowNewNodepad(file.str());
    else SetBillingFile(app, file);
}

void OnSelectBillingFile(vq::AppServices* app) {
    CString dir = dialogFolder(app, MENU_SELECT_BILLFILE);
    std::string file = app->ChooseFile("Select Billing File", dir.str(), GetDefaultFilename(app, MENU_SELECT_BILLFILE).str(),
                                       "Billing Files(*.inp) |*.inp|Billing Files(*.cpy) |*.cpy|All Files(*.*) |*.*||");
    // A cancelled dialog leaves the present selection alone. The result of SetBillingFile is not
    // needed, since it updates status and menus itself.
    if (!file.empty()) SetBillingFile(app, CString(file));
}

CString procResetTranID(vq::AppServices* app) {
    // The variable goes in as the word LOOK and is used after the call as the present id: it fills
    // the dialog and is returned on each path that changes nothing.
    CString current = "LOOK";
    CBillFile::resetTransID(sTransIDTrackerFilename, current);
    std::string id = current.str();
    if (app->ShowResetTranID(id) != vq::ANSWER_YES) return current;
    // The entry is checked before the confirmation question, so the user is never asked to confirm
    // an id that would be refused.
    CString refusal = newTranIDRefusal(CString(id));
    if (!refusal.IsEmpty()) {
        app->ShowMessageBox(refusal.str(), "Reset Last Transmission ID", vq::MB_TYPE_OK);
        return current;
    }
    if (app->ShowProcessDialog("Are you sure you want to reset \nthe Last Transmission ID to " + id + "?") !=
        vq::ANSWER_OK)
        return current;
    CString next(id);
    CString written = CBillFile::resetTransID(sTransIDTrackerFilename, next);
    // An empty result marks a failed write, and the caller receives it too, unlike the present id
    // returned after a cancel.
    if (written.IsEmpty())
        app->ShowMessageBox(("The Last Transmission ID could not be written to " + sTransIDTrackerFilename + ".").str(),
                            "Reset Last Transmission ID", vq::MB_TYPE_OK);
    return written;
}

void OnViewClaims(vq::AppServices* app, bool wantErrors) {
    int item = wantErrors ? MENU_ERR_REPORTS : MENU_CLM_REPORTS;
    CString dir = dialogFolder(app, item);
    std::string file = app->ChooseFile(wantErrors ? "Invalid Claims" : "Valid Claims", dir.str(),
                                       GetDefaultFilename(app, item).str(),
                                       wantErrors ? "Invalid Report Files(*err.html) |*err.html||"
                                                  : "Valid Report Files(*rpt.html) |*rpt.html||");
    if (!file.empty()) app->ShowNewHTML(file);
}

namespace {

// Strips blanks and tabs only; text made of nothing else becomes empty.
std::string trimmed(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

}  // namespace

// Splits at each bar and reads the parts as pairs of description and patterns. "Billing
// Files(*.inp) |*.inp|All Files(*.*) |*.*||" gives six parts, the last two empty: two pairs are
// kept and the empty description ends the loop. A last part without a partner is ignored.
std::vector<FileFilter> splitFileFilter(const std::string& filter) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t bar = filter.find('|', start);
        parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    std::vector<FileFilter> out;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string desc = trimmed(parts[i]);
        if (desc.empty()) break;  // the "||" that ends the list
        std::string patterns;
        std::size_t p = 0;
        const std::string& raw = parts[i + 1];
        for (;;) {
            std::size_t semi = raw.find(';', p);
            std::string one = trimmed(raw.substr(p, semi == std::string::npos ? std::string::npos : semi - p));
            // Patterns are joined again without blanks or empty entries, so "*.a; ;*.b" becomes
            // "*.a;*.b". A pair left with no pattern is skipped, and the pairs after it are still
            // read.
            if (!one.empty()) patterns += (patterns.empty() ? "" : ";") + one;
            if (semi == std::string::npos) break;
            p = semi + 1;
        }
        if (!patterns.empty()) out.push_back({desc, patterns});
    }
    return out;
}

// Shortens a path by dropping middle folders, adding parts from the right while they fit. With
// maxLen 20, "/home/u/bill/in/may.inp" (23) starts as "/home/..." plus "/may.inp" (17); "/in"
// brings it to exactly 20 and stays, "/bill" would make 25, so the result is
// "/home/.../in/may.inp".
CString abbreviateRecentName(const CString& pathIn, int maxLen) {
    const std::string path = pathIn.str();
    if (static_cast<int>(path.size()) <= maxLen) return pathIn;
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The first folder ("/home/"), "...", then the last parts that fit.
    const std::size_t firstEnd = path.find('/', path[0] == '/' ? 1 : 0);
    // Without a folder between the first one and the file name there is nothing to drop, so the
    // bare name is used, cut to maxLen.
    if (firstEnd == std::string::npos || firstEnd >= slash) return CString(name.substr(0, static_cast<std::size_t>(maxLen)));
    const std::string head = path.substr(0, firstEnd + 1) + "...";
    std::string tail = "/" + name;
    if (static_cast<int>(head.size() + tail.size()) > maxLen)
        return CString(static_cast<int>(name.size()) <= maxLen ? name : name.substr(0, static_cast<std::size_t>(maxLen)));
    std::size_t end = slash;
    while (end > firstEnd) {
        std::size_t prev = path.rfind('/', end - 1);
        if (prev == std::string::npos || prev < firstEnd) break;
        std::string more = path.substr(prev, end - prev) + tail;
        if (prev == firstEnd) {
            // Every folder fits after all.
            if (static_cast<int>(path.substr(0, firstEnd).size() + more.size()) <= maxLen) tail = more;
            break;
        }
        if (static_cast<int>(head.size() + more.size()) > maxLen) break;
        tail = more;
        end = prev;
    }
    return CString(head + tail);
}

// Builds the shortcut character from the position: with startNumber 1, index 0 gives "&1" and
// index 9 gives "&0"; from index 10 on letters are used, beginning with "B".
CString formatRecentMenuString(int startNumber, int index, const CString& name) {
    CString text = "&";
    int n = (startNumber + index) % 10;
    text += static_cast<char>(index < 10 ? '0' + n : 'A' + n);
    text += ' ';
    for (char c : name.str()) {
        text += c;
        // A single ampersand marks a shortcut in menu text, so one in a file name is doubled:
        // "A&B.inp" becomes "A&&B.inp".
        if (c == '&') text += '&';
    }
    return text;
}

CString newTranIDRefusal(const CString& text) {
    const std::string t = text.str();
    // Nine digits at most keep the value within a 32-bit int, so the conversion below cannot
    // overflow. Signs and blanks are refused here, which leaves zero, such as "000", as the case
    // for the next test.
    if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos) return kNotATranIDMsg;
    if (CStringToInt(text) <= 0) return kBadTranIDMsg;
    return "";
}

bool isValidNewTranID(const CString& text) { return newTranIDRefusal(text).IsEmpty(); }

// Returns the folder with one closing slash, or "" with the reason in why, which is written only
// on refusal. With created set, a relative name is put below base: "out\in" and base "/p" give
// "/p/out/in/". The root stays "/" and does not become "//".
CString checkSelectedFolder(CString name, bool created, const CString& base, CString& why) {
    name.Replace("\\", "/");
    if (name.Find("//") >= 0) {
        why = "Invalid Folder";
        return "";
    }
    if (name.GetLength() > 1 && name[name.GetLength() - 1] == '/') name = name.Left(name.GetLength() - 1);
    if (created && !name.IsEmpty() && name[0] != '/') name = (base.Right(1) == "/" ? base : base + "/") + name;
    return name == "/" ? name : name + "/";
}

CString selectFolderOnOK(vq::AppServices* app, const CString& typed, const CString& listed) {
    CString name = typed.IsEmpty() ? listed : typed;
    CString why;
    // With created false the base is not used, so a relative name stays relative at this stage.
    CString checked = checkSelectedFolder(name, false, "", why);
    if (checked.IsEmpty()) {
        app->ShowMessageBox(why.str(), "Select folder", vq::MB_TYPE_OK);
        return "";
    }
    CString bare = checked.GetLength() > 1 ? checked.Left(checked.GetLength() - 1) : checked;
    // Relative names are taken from the dialog's current folder.
    CString full = bare[0] == '/' ? bare : (sCurDir.IsEmpty() ? CString("./") : sCurDir) + bare;
    if (exists(full)) return checked;
    if (app->ShowMessageBox((name + "\n\nThis path does not exist. Do you want to create it?").str(), "Select folder",
                            vq::MB_TYPE_YES_NO) != vq::ANSWER_YES)
        return checked;  // later steps create missing folders
    // The folders above it are made too when missing.
    std::error_code ec;
    // The error code form does not throw on a file system error; success is judged by looking for
    // the folder afterwards.
    std::filesystem::create_directories(full.str(), ec);
    if (!exists(full)) {
        app->ShowMessageBox(("Could not create folder:\n" + name).str(), "Select folder", vq::MB_TYPE_OK);
        return "";
    }
    // Only a folder made here comes back as a path below the current folder; one that existed is
    // returned as entered. This second check cannot refuse, as bare has already passed it.
    return checkSelectedFolder(bare, true, sCurDir, why);
}
