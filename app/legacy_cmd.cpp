#include "app/legacy_cmd.h"

#include "app/folders.h"
#include "app/resource_ids.h"
#include "config/cfgparamreal.h"
#include "config/vqsql.h"
#include "platform/app_services.h"
#include "tables/globals.h"

CString legacyPracticeKey(const CString& path) {
    CString lower = path;
    lower.MakeLower();
    int p = lower.Find("config");
    if (p > 0) {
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
    sLastConfig = CString(file.substr(file.rfind('/') + 1));
    ConfigParamreal::CCfgParamreal legacy;
    legacy.loadFromFile(CString(file));
    if (!legacy.saveToSql(legacyPracticeKey(CString(file)))) {
        std::string box;
        if (takeConnectionFailure(box)) showConnectionError(*app, box);
    }
}
