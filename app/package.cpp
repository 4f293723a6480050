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

CString fillClaimsFileName(CString name) {
    name.Replace("<SUBMITTERID>", CConfigParam.getVal("SENDID_ISA06").view());
    name.Replace("<SUBMITTERNAME>", CConfigParam.getVal("SUBMITTER_NAME").view());
    name.Replace("<DATETIME>", stamp("%y%m%d_%H%M%S"));
    return name;
}

bool CumulativeClaimsFileExists(const CString& name) { return !name.IsEmpty() && exists(inOutputFolder(name)); }

bool addToClaimsFile(const CString& cumulative, const CString& claimFile, vq::AppServices* app) {
    std::ifstream in(claimFile.str(), std::ios::binary);
    if (!in) {
        app->ShowMessageBox(("Error in Opening Claims File: " + claimFile + " To Package For Send.").str(),
                            kPackageTitle, vq::MB_TYPE_OK);
        return false;
    }
    std::FILE* out = std::fopen(inOutputFolder(cumulative).c_str(), "ab");
    if (!out) {
        app->ShowMessageBox(("Error in Opening Claims File: " + cumulative + " For Packaging.").str(), kPackageTitle,
                            vq::MB_TYPE_OK);
        return false;
    }
    std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bool ok = !in.bad() && std::fwrite(data.data(), 1, data.size(), out) == data.size();
    ok = std::fflush(out) == 0 && ok;
    ok = std::fclose(out) == 0 && ok;
    return ok;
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
