#include "app/remit_cmds.h"

#include "app/folders.h"
#include "app/resource_ids.h"
#include "app/selection.h"
#include "app/shell_cmds.h"
#include "app/workflow.h"
#include "engine/billfile.h"
#include "engine/remit.h"
#include "engine/remit_settings.h"
#include "engine/state.h"
#include "platform/app_services.h"
#include "tables/globals.h"

void StartRemitToEra(vq::AppServices* app, bool oldValues) {
    sSavedRemitOption = oldValues ? "OLD" : "NEW";
    CString dir = dialogFolder(app, MENU_DOWNLOAD_FILES);
    std::string file = app->ChooseFile("Varnoquiste", dir.str(), "*.*", "All Files(*.*) |*.* ||");
    if (file.empty()) return;
    procRemitToEraFile(app, CString(file));
}

int procRemitToEraFile(vq::AppServices* app, const CString& file) {
    if (app->ShowProcessDialog("Are you sure you want to process this ERA Remittance File?") != vq::ANSWER_OK)
        return -1;
    app->SetStatusMessage("Processing Remit");
    loadRemitSettings();
    int result = ProcessRemitFileToEra(app, file);
    app->ShowProcessDialog(result == 0 ? "New ERA Remittance File Created"
                                       : "There was a problem creating the ERA Remittance File");
    app->SetStatusMessage("Finished Processing Remit");
    return result;
}

int procDownloadFile(vq::AppServices*, const CString& file) { return ProcessRemitFile(file); }

void StartViewDownload(vq::AppServices* app, bool preview) {
    CString dir = dialogFolder(app, MENU_DOWNLOAD_FILES);
    std::string file =
        preview ? app->ChooseFile("Varnoquiste", dir.str(), "*.era", "Remittance Files(*.era) |*.era|All Files(*.*) |*.*||")
                : app->ChooseFile("Varnoquiste", dir.str(), "*.*", "All Files(*.*) |*.* ||");
    if (file.empty()) return;
    std::size_t dot = file.rfind('.');
    std::string ext = dot == std::string::npos ? "" : vq::upper(file.substr(dot + 1));
    if (ext == "HTML") {
        app->ShowNewHTML(file);
        return;
    }
    if (procDownloadFile(app, CString(file)) == 0) app->ShowNewHTML(file + ".down.html");
    else app->ShowNewNodepad(file);
}

void StartPreProcess(vq::AppServices* app) { ProcessRemitToAdjust(app, CCurBillFile.getName()); }

void StartRemitToAdjust(vq::AppServices* app) {
    CString dir = dialogFolder(app, MENU_SELECT_BILLFILE);
    std::string file = app->ChooseFile("Select Billing File", dir.str(), GetDefaultFilename(app, MENU_SELECT_BILLFILE).str(),
                                       "Billing Files(*.inp) |*.inp|Billing Files(*.cpy) |*.cpy|All Files(*.*) |*.*||");
    // A cancelled dialog ends the command: converting the billing file
    // selected before, and then looking for a file named only "adj", would
    // process a file the user did not choose.
    if (file.empty()) return;
    SetBillingFile(app, CString(file));
    bRemitToAdjust = true;
    StartPreProcess(app);
    SetBillingFile(app, CString(file + "adj"));
    StartProcess(app);
    bRemitToAdjust = false;
}
