/*
 * Moves one old parameter file into the configuration database. The user picks the file, the
 * insurance defaults are reloaded, the file is read, and the values are saved under a practice key
 * that legacyPracticeKey takes from the path. Nothing is saved unless the file loads and names an
 * insurance in INSDIR.
 */
#include "app/legacy_cmd.h"

#include "app/folders.h"
#include "app/resource_ids.h"
#include <filesystem>

#include "config/cfgparamreal.h"
#include "config/insdefault.h"
#include "config/vqsql.h"
#include "platform/app_services.h"
#include "platform/paths.h"
#include "tables/globals.h"

namespace {
const char* kConvertTitle = "Varnoquiste - Convert file configurations";
}

CString legacyPracticeKey(const CString& path) {
    CString lower = path;
    lower.MakeLower();
    int p = lower.Find("config");
    if (p > 0) {
        // For "/srv/north/config/a.cfg", p is 11 and q is 4, so Mid(5, 5) gives "north". The first
        // "config" in the path counts. A practice folder directly below the root has q 0 and gets
        // "conversion".
        int q = lower.Left(p - 1).ReverseFind('/');
        if (q > 0) return lower.Mid(q + 1, p - q - 2);
    }
    return "conversion";
}

void StartConvertFileConfiguration(vq::AppServices* app) {
    CString dir = GetDefaultDir(app, MENU_TABLE_FILES);
    std::string file = app->ChooseFile("Varnoquiste", dir.str(), "*.cfg",
                                       "Configuration Files(*.cfg) |*.cfg|Table Files(*.tbl) |*.tbl||");
    if (file.empty()) return;
    // Without a slash rfind gives npos, and npos + 1 is 0, so the whole name is kept.
    sLastConfig = CString(file.substr(file.rfind('/') + 1));
    // The overlay of the legacy values reads the insurance defaults of the
    // data folder as they stand now.
    CConfigInsDefault.reset();
    std::string defaults = vq::resolvePath("insDefault.ctl", sDataDir.str());
    std::error_code ec;
    // With no defaults file the reset defaults stay as they are; the error code keeps the test
    // from throwing.
    if (std::filesystem::is_regular_file(defaults, ec)) CConfigInsDefault.loadFromFile(CString(defaults));
    ConfigParamreal::CCfgParamreal legacy;
    // This load answers -1 for success.
    if (legacy.loadFromFile(CString(file)) != -1) {
        app->ShowMessageBox("Cannot open configuration file " + file + ".\r\nIt was not converted.", kConvertTitle,
                            vq::MB_TYPE_OK);
        return;
    }
    CString insurance = legacy.getVal("INSDIR");
    insurance.Trim(' ');
    if (insurance.IsEmpty()) {
        app->ShowMessageBox("The configuration file " + file +
                                " names no insurance (INSDIR is empty or NONE).\r\nIt was not converted.",
                            kConvertTitle, vq::MB_TYPE_OK);
        return;
    }
    if (!legacy.saveToSql(legacyPracticeKey(CString(file)))) {
        std::string box;
        if (takeConnectionFailure(box)) showConnectionError(*app, box);
    }
}
