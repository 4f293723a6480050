#include "app/package.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/folders.h"
#include "app/resource_ids.h"
#include "config/cfgparam.h"
#include "platform/app_services.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "tables/ctlfile.h"
#include "tables/globals.h"

namespace {

const char* kPackageTitle = "Varnoquiste - Start Packaging for Send";
const char* kMarkTitle = "Varnoquiste - Mark Claims File As Sent";
const char* kNotMarked = " could not be marked as sent; it keeps its name.  The system error log says why.";

bool exists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

// A relative name is taken from the output folder, which these commands
// make current. An existing file is found whatever the case of its name
// (parameter values arrive upper-cased).
std::string inOutputFolder(const CString& name) {
    std::string n = name.str();
    std::replace(n.begin(), n.end(), '\\', '/');
    return !n.empty() && n[0] == '/' ? vq::resolvePath(n) : vq::resolvePath(n, sCurOutputDirName.str());
}

// The part of a "<DATETIME>" stamp: yymmdd_hhmmss.
constexpr std::size_t kDateTimeLen = 13;
bool isDateTimeStamp(const std::string& s) {
    if (s.size() != kDateTimeLen || s[6] != '_') return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (i != 6 && !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

bool sameTextNoCase(const std::string& a, std::size_t at, const std::string& b) {
    if (a.size() < at + b.size()) return false;
    for (std::size_t i = 0; i < b.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[at + i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The stamp that turns pattern (a file name whose "<DATETIME>"s all stand
// for one stamp) into name, compared without regard to case; "" when none.
std::string stampMatching(const std::string& pattern, const std::string& name) {
    const std::string tag = "<DATETIME>";
    std::size_t p = 0, n = 0;
    std::string stamp;
    for (;;) {
        std::size_t t = pattern.find(tag, p);
        std::string literal = pattern.substr(p, t == std::string::npos ? std::string::npos : t - p);
        if (!sameTextNoCase(name, n, literal)) return "";
        n += literal.size();
        if (t == std::string::npos) return n == name.size() ? stamp : "";
        std::string here = name.substr(n, kDateTimeLen);
        if (!isDateTimeStamp(here) || (!stamp.empty() && here != stamp)) return "";
        stamp = here;
        n += kDateTimeLen;
        p = t + tag.size();
    }
}

std::string stamp(const char* fmt) {
    std::tm tm = vq::localTime(vq::now());
    char buf[64];
    std::strftime(buf, sizeof buf, fmt, &tm);
    return buf;
}

}  // namespace

CString fmtTime() { return CString(stamp("%Y%m%d%H%M%S")); }

CString unsafePlaceholderValue(const CString& name) {
    for (const char* tag : {"SENDID_ISA06", "SUBMITTER_NAME"}) {
        const std::string v = CConfigParam.getVal(tag).str();
        const bool used = name.Find(std::string("SENDID_ISA06") == tag ? "<SUBMITTERID>" : "<SUBMITTERNAME>") >= 0;
        if (!used) continue;
        bool bad = v.find('/') != std::string::npos || v.find('\\') != std::string::npos || v.find("..") != std::string::npos;
        for (unsigned char c : v)
            if (c < 0x20 || c == 0x7f) bad = true;
        if (bad) return tag;
    }
    return "";
}

CString fillClaimsFileName(CString name) {
    name.Replace("<SUBMITTERID>", CConfigParam.getVal("SENDID_ISA06").view());
    name.Replace("<SUBMITTERNAME>", CConfigParam.getVal("SUBMITTER_NAME").view());
    name.Replace("<DATETIME>", stamp("%y%m%d_%H%M%S"));
    return name;
}

bool CumulativeClaimsFileExists(const CString& name) { return !name.IsEmpty() && exists(inOutputFolder(name)); }

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool addToClaimsFile(const CString& cumulative, const CString& claimFile, vq::AppServices* app) {
    const std::string target = inOutputFolder(cumulative);
    // The claims file is never its own input: it would be appended to itself
    // and then marked as sent.
    if (sameFile(claimFile.str(), target)) {
        app->ShowMessageBox(("Claims File: " + cumulative + " cannot be packaged into itself.").str(), kPackageTitle,
                            vq::MB_TYPE_OK);
        return false;
    }
    std::ifstream in(claimFile.str(), std::ios::binary);
    if (!in) {
        app->ShowMessageBox(("Error in Opening Claims File: " + claimFile + " To Package For Send.").str(),
                            kPackageTitle, vq::MB_TYPE_OK);
        return false;
    }
    std::FILE* probe = std::fopen(target.c_str(), "ab");
    if (!probe) {
        app->ShowMessageBox(("Error in Opening Claims File: " + cumulative + " For Packaging.").str(), kPackageTitle,
                            vq::MB_TYPE_OK);
        return false;
    }
    std::fclose(probe);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        app->ShowMessageBox(("Error in Reading Claims File: " + claimFile + " To Package For Send.").str(), kPackageTitle,
                            vq::MB_TYPE_OK);
        return false;
    }
    // The old claims file and the claim file go into a new file that replaces
    // the old one only when all of it was written: a full disk or a size
    // limit leaves the claims file as it was.
    std::ifstream old(target, std::ios::binary);
    std::string whole((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
    whole += data;
    std::string why;
    if (old.bad() || !vq::writeFileAtomic(target, whole, 0644, &why)) {
        app->ShowMessageBox(("Error in Writing Claims File: " + cumulative + " For Packaging.  The claims file is unchanged.")
                                .str(),
                            kPackageTitle, vq::MB_TYPE_OK);
        return false;
    }
    return true;
}

bool markClaimsFileAsSent(const CString& nameIn) {
    std::string from = inOutputFolder(nameIn);
    std::string base = from.substr(from.rfind('/') + 1);
    std::size_t dot = base.rfind('.');
    std::string stem = dot == std::string::npos ? base : base.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : base.substr(dot);
    std::string to = vq::joinPath(sCurOutputDirName.str(), stem + "." + fmtTime().str() + ext + ".sent");
    // A failed rename leaves the old name; the log says why.
    if (vq::renameNoReplace(from, to)) return true;
    const int err = errno;
    outputSystemError("Cannot mark " + CString(from) + " as sent: renaming it to " + CString(to) + " failed (" +
                      (err == EEXIST ? std::string("a file of that name exists") : std::string(std::strerror(err))) +
                      ").");
    return false;
}

CString claimsFileNameRefusal(const CString& name) {
    // A placeholder value that names a folder would put the claims file
    // outside the output folder.
    CString bad = unsafePlaceholderValue(name);
    if (!bad.IsEmpty())
        return "Error - The value of " + bad + " (" + CConfigParam.getVal(bad) + ") cannot be part of the Claims File Name.";
    // Nor may the name itself leave it: the file is moved into the output
    // folder when it is marked as sent, whatever folder it lay in.
    namespace fs = std::filesystem;
    const fs::path out = fs::path(sCurOutputDirName.str()).lexically_normal();
    const fs::path full = fs::path(inOutputFolder(fillClaimsFileName(name))).lexically_normal();
    const fs::path rel = full.lexically_relative(out);
    bool inside = !rel.empty() && *rel.begin() != ".." && rel != "." && full.has_filename();
    for (unsigned char c : name.str())
        if (c < 0x20 || c == 0x7f) inside = false;
    if (!inside)
        return "Error - The Claims File Name " + name + " does not name a file in the output folder " + sCurOutputDirName +
               ".";
    return "";
}

CString findDatedClaimsFile(const CString& name) {
    // The folder part is fixed; only the file name may hold the stamp.
    CString marked = name;
    marked.Replace("<DATETIME>", "\x01");
    const std::string pattern = inOutputFolder(fillClaimsFileName(marked));
    std::size_t slash = pattern.rfind('/');
    std::string folder = pattern.substr(0, slash + 1), file = pattern.substr(slash + 1);
    if (folder.find('\x01') != std::string::npos) return "";
    std::string tagged;
    for (char c : file) tagged += c == '\x01' ? std::string("<DATETIME>") : std::string(1, c);
    std::string best, bestStamp;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fec;
        if (!it->is_regular_file(fec)) continue;
        std::string entry = it->path().filename().string();
        std::string stamp = stampMatching(tagged, entry);
        // yymmdd_hhmmss sorts as the times it stands for.
        if (!stamp.empty() && (best.empty() || stamp > bestStamp)) {
            best = folder + entry;
            bestStamp = stamp;
        }
    }
    if (best.empty()) return "";
    // Named as the user wrote it: relative to the output folder when it lies there.
    std::string out = sCurOutputDirName.str();
    return CString(best.rfind(out, 0) == 0 ? best.substr(out.size()) : best);
}

void StartPackageForSend(vq::AppServices* app) {
    CString insType = CConfigParam.getVal("INSTYPE");
    CString dflt = GetDefaultFilename(app, MENU_PACKAGE);
    CString dir = GetDefaultDir(app, MENU_PACKAGE);
    if (!exists(vq::joinPath(dir.str(), dflt.str()))) dflt.Empty();

    CString name = CConfigParam.getVal("CLAIMSFILENAME");
    if (name.IsEmpty()) {
        app->ShowMessageBox("Error - Missing Claims File Name in Configuration File.", kPackageTitle, vq::MB_TYPE_OK);
        return;
    }
    if (CString refusal = claimsFileNameRefusal(name); !refusal.IsEmpty()) {
        app->ShowMessageBox(refusal.str(), kPackageTitle, vq::MB_TYPE_OK);
        return;
    }
    name = fillClaimsFileName(name);
    if (CumulativeClaimsFileExists(name)) {
        int a = app->ShowMessageBox(("Was Claims File: " + name + " Sent?").str(), kPackageTitle, vq::MB_TYPE_YES_NO);
        if (a == vq::ANSWER_YES) {
            // The next claim file must not go into the file that was sent.
            if (!markClaimsFileAsSent(name)) {
                app->ShowMessageBox(("Claims File: " + name + kNotMarked).str(), kPackageTitle, vq::MB_TYPE_OK);
                return;
            }
        } else if (insType == "MCDP" || insType == "MCDC") {
            app->ShowMessageBox("Medicaid only allows one transmission ID per file.\nPlease mark the old claim as sent before continuing",
                                "Varnoquiste", vq::MB_TYPE_OK);
            return;
        }
    }
    std::string chosen = app->ChooseFile("Varnoquiste - Select Claim File To Package For Send", dir.str(), dflt.str(),
                                         "Claim Files(*.clm) |*.clm|All File(*.*) |*.*||");
    if (chosen.empty()) return;
    if (addToClaimsFile(name, CString(chosen), app) && !markClaimsFileAsSent(CString(chosen)))
        app->ShowMessageBox(("Claim File: " + CString(chosen) + " was packaged into " + name +
                             " but could not be marked as sent; it keeps its name.  Do not package it again.")
                                .str(),
                            kPackageTitle, vq::MB_TYPE_OK);
}

void StartMarkAsSent(vq::AppServices* app) {
    CString name = CConfigParam.getVal("CLAIMSFILENAME");
    // The name is formed as "Package For Send" forms it, with the same
    // refusals. A name holding the time to the second cannot be formed
    // again: the newest file its other parts match is the one packaged last.
    if (!name.IsEmpty()) {
        if (CString refusal = claimsFileNameRefusal(name); !refusal.IsEmpty()) {
            app->ShowMessageBox(refusal.str(), kMarkTitle, vq::MB_TYPE_OK);
            return;
        }
    }
    CString filled = name.Find("<DATETIME>") >= 0 ? findDatedClaimsFile(name) : fillClaimsFileName(name);
    if (CumulativeClaimsFileExists(filled)) {
        if (app->ShowMessageBox(("Was Claims File: " + filled + " Sent?").str(), kMarkTitle, vq::MB_TYPE_YES_NO) ==
                vq::ANSWER_YES &&
            !markClaimsFileAsSent(filled))
            app->ShowMessageBox(("Claims File: " + filled + kNotMarked).str(), kMarkTitle, vq::MB_TYPE_OK);
        return;
    }
    app->ShowMessageBox(("No Claims File: " + name + " Found.").str(), kMarkTitle, vq::MB_TYPE_OK);
}
