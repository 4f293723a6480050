#include "app/package.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "app/folders.h"
#include "app/resource_ids.h"
#include "config/cfgparam.h"
#include "platform/app_services.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "tables/globals.h"

namespace {

const char* kPackageTitle = "Varnoquiste - Start Packaging for Send";
const char* kMarkTitle = "Varnoquiste - Mark Claims File As Sent";

bool exists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

// A name without a folder is in the output folder, which these commands
// make current.
// An existing file is found whatever the case of its name (parameter values
// arrive upper-cased).
std::string inOutputFolder(const CString& name) {
    std::string n = name.str();
    return n.find('/') == std::string::npos ? vq::resolvePath(n, sCurOutputDirName.str()) : vq::resolvePath(n);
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

void markClaimsFileAsSent(const CString& nameIn) {
    std::string from = inOutputFolder(nameIn);
    std::string base = from.substr(from.rfind('/') + 1);
    std::size_t dot = base.rfind('.');
    std::string stem = dot == std::string::npos ? base : base.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : base.substr(dot);
    std::string to = vq::joinPath(sCurOutputDirName.str(), stem + "." + fmtTime().str() + ext + ".sent");
    vq::renameNoReplace(from, to);  // a failed rename leaves the old name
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
    // A placeholder value that names a folder would put the claims file
    // outside the output folder.
    CString bad = unsafePlaceholderValue(name);
    if (!bad.IsEmpty()) {
        app->ShowMessageBox(("Error - The value of " + bad + " (" + CConfigParam.getVal(bad) +
                             ") cannot be part of the Claims File Name.")
                                .str(),
                            kPackageTitle, vq::MB_TYPE_OK);
        return;
    }
    name = fillClaimsFileName(name);
    if (CumulativeClaimsFileExists(name)) {
        int a = app->ShowMessageBox(("Was Claims File: " + name + " Sent?").str(), kPackageTitle, vq::MB_TYPE_YES_NO);
        if (a == vq::ANSWER_YES) {
            markClaimsFileAsSent(name);
        } else if (insType == "MCDP" || insType == "MCDC") {
            app->ShowMessageBox("Medicaid only allows one transmission ID per file.\nPlease mark the old claim as sent before continuing",
                                "Varnoquiste", vq::MB_TYPE_OK);
            return;
        }
    }
    std::string chosen = app->ChooseFile("Varnoquiste - Select Claim File To Package For Send", dir.str(), dflt.str(),
                                         "Claim Files(*.clm) |*.clm|All File(*.*) |*.*||");
    if (chosen.empty()) return;
    if (addToClaimsFile(name, CString(chosen), app)) markClaimsFileAsSent(CString(chosen));
}

void StartMarkAsSent(vq::AppServices* app) {
    CString name = CConfigParam.getVal("CLAIMSFILENAME");
    // A name with placeholders is looked for as "Package For Send" forms
    // it: a name holding the time to the second cannot be found again, so
    // it is looked for with its other placeholders filled.
    CString filled = name;
    if (filled.Find("<DATETIME>") < 0) filled = fillClaimsFileName(filled);
    if (CumulativeClaimsFileExists(filled)) {
        if (app->ShowMessageBox(("Was Claims File: " + filled + " Sent?").str(), kMarkTitle, vq::MB_TYPE_YES_NO) ==
            vq::ANSWER_YES)
            markClaimsFileAsSent(filled);
        return;
    }
    app->ShowMessageBox(("No Claims File: " + name + " Found.").str(), kMarkTitle, vq::MB_TYPE_OK);
}
