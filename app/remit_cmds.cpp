#include "app/remit_cmds.h"

#include <sys/stat.h>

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
    // The conversion reads the practice table again: a configuration
    // database that cannot be reached is shown by this command.
    ConnectionFailureScope command;
    int result = ProcessRemitFileToEra(app, file);
    showConnectionFailure(app);
    CString done = result == 0 ? CString("New ERA Remittance File Created")
                               : CString("There was a problem creating the ERA Remittance File");
    if (result != 0 && !remitFailure().IsEmpty()) done += "\r\n" + remitFailure();
    app->ShowProcessDialog(done.str());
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
    else app->ShowNewDownload(file, false);
}

int StartPreProcess(vq::AppServices* app) { return ProcessRemitToAdjust(app, CCurBillFile.getName()); }

namespace {

// What identifies one version of a file: a rewrite through a temporary file
// and a rename gives it a new inode.
struct FileStamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{};
    off_t size = 0;
};

FileStamp stampOf(const CString& name) {
    FileStamp f;
    struct stat st;
    if (::stat(name.c_str(), &st) != 0) return f;
    f.exists = true;
    f.dev = st.st_dev;
    f.ino = st.st_ino;
    f.mtime = st.st_mtim;
    f.size = st.st_size;
    return f;
}

bool sameStamp(const FileStamp& a, const FileStamp& b) {
    return a.exists == b.exists && a.dev == b.dev && a.ino == b.ino && a.mtime.tv_sec == b.mtime.tv_sec &&
           a.mtime.tv_nsec == b.mtime.tv_nsec && a.size == b.size;
}

const char* kAdjustTitle = "Varnoquiste - Convert Remittance to Adjustment";

}  // namespace

void StartRemitToAdjust(vq::AppServices* app) {
    CString dir = dialogFolder(app, MENU_SELECT_BILLFILE);
    std::string file = app->ChooseFile("Select Billing File", dir.str(), GetDefaultFilename(app, MENU_SELECT_BILLFILE).str(),
                                       "Billing Files(*.inp) |*.inp|Billing Files(*.cpy) |*.cpy|All Files(*.*) |*.*||");
    // A cancelled dialog ends the command: converting the billing file
    // selected before, and then looking for a file named only "adj", would
    // process a file the user did not choose.
    if (file.empty()) return;
    if (!SetBillingFile(app, CString(file))) return;  // its message has been shown
    // The mode holds for the conversion and the run only, whichever way the
    // command ends.
    bRemitToAdjust = true;
    struct ClearMode {
        ~ClearMode() { bRemitToAdjust = false; }
    } clearMode;
    const CString adj = CString(file) + "adj";
    const FileStamp before = stampOf(adj);
    const int converted = StartPreProcess(app);
    // Only the adjustment file this run wrote is processed: a failed
    // conversion, or a file left by an earlier run, is never taken for it.
    const FileStamp after = stampOf(adj);
    if (converted != 0 || !after.exists || sameStamp(before, after)) {
        app->ShowMessageBox(("No adjustment file was written from " + CString(file) +
                             ".\r\nThe details are in the system error log.")
                                .str(),
                            kAdjustTitle, vq::MB_TYPE_OK);
        return;
    }
    // Processed only when it passed the check under its own transmission id.
    if (!SetBillingFile(app, adj)) return;
    StartProcess(app);
}
