/*
 * Establishes the program's working state in stages, from start-up through working folder and
 * configuration to billing file. All stages write the same globals (CConfigParam, CCurBillFile,
 * the s... names), so a later stage relies on what an earlier one stored, and a new working folder
 * drops the billing file. Each entry point sets menu items, title and status text together on its
 * way out, so an added exit path has to do the same. "Process" is offered only when the parameters
 * pass, the billing file is valid and its transmission id can name the output files.
 */
#include "app/selection.h"

#include "app/folders.h"
#include "app/menu_state.h"
#include "app/resource_ids.h"
#include "app/workflow.h"
#include "config/cfgparam.h"
#include "config/practice.h"
#include "config/vqsql.h"
#include "engine/billfile.h"
#include "engine/binding.h"
#include "engine/ctlload.h"
#include "engine/practice_db.h"
#include "engine/report.h"
#include "platform/app_services.h"
#include "platform/paths.h"
#include "procfn/registry.h"
#include "tables/connection_info.h"
#include "tables/ctlfile.h"
#include "tables/globals.h"

namespace {

const char* kStatusNeverChosen = "Select Practice and Insurance - never chosen";
const char* kStatusNotYetChosen = "Select Practice and Insurance - not yet chosen";
const char* kStatusConfigNotLoaded = "Configuration not loaded - Select Practice and Insurance";
const char* kStatusSetWorkingDir = "Set Working Directory";
const char* kStatusSelectInsurance = "Select Insurance";
const char* kStatusInsuranceNotLoaded = "Insurance name not loaded - Select Insurance";
// Serves as status text and also as the title of the message box for a missing NAME tag, so a
// change of wording shows in both places.
const char* kStatusSelectConfiguration = "Select Configuration";
const char* kStatusSelectBillFile = "Select Billing File";
const char* kStatusReady = "Ready for process";

const char* kTitleSelectConfiguration = "Varnoquiste - Select Configuration";
const char* kTitleSelectBillFile = "Varnoquiste - Select Billing File";

// Both halves are needed: NAME identifies the parameter set, and without the record name
// SetBillingFile turns every file away.
bool paramsUsable() { return CConfigParam.validateName() && CConfigParam.validateRecName(); }

void showTitle(vq::AppServices* app, bool withBillFile) { app->SetTitle(makeTitle(withBillFile).str()); }

// The transmission id names six files: one that could reach outside the
// output folder is refused. A blank id (still to be drawn) is accepted.
bool outputNamesFromTransID(vq::AppServices* app, const char* title) {
    // On refusal setOutputNames is not reached and the output names keep their former values, so a
    // caller that gets false must leave "Process" disabled.
    CString id = CCurBillFile.getTransID();
    if (!id.IsEmpty() && !vq::isSafeFileName(id.str())) {
        app->ShowMessageBox(("The transmission id " + id + " of the billing file cannot name a file.\r\n"
                             "Please select another billing file.").str(),
                            title, vq::MB_TYPE_OK);
        return false;
    }
    setOutputNames(id);
    return true;
}

// The association is made again after each reset, which keeps the billing file tied to the one
// global parameter set.
void resetBillFile() {
    CCurBillFile.reset();
    CCurBillFile.assocCfgParam(&CConfigParam);
}

}  // namespace

// With TEST "T", NAME "Main" and a.inp selected, the result is "Varnoquiste -  *TEST* Main -
// a.inp"; any other TEST value leaves the marker out.
CString makeTitle(bool withBillFile) {
    CString title = "Varnoquiste - ";
    if (CConfigParam.getVal("TEST") == "T") title += " *TEST* ";
    title += CConfigParam.getVal("NAME");
    if (withBillFile) title += " - " + CCurBillFile.getName();
    return title;
}

void StartInitial(vq::AppServices* app, const CString&) {
    findInstallFolder();
    // Stays true for the whole start-up and is cleared on the last line; an early return added in
    // between would leave it set.
    bFirstWorkingDirectorySet = true;
    setTranIDTrackerName();
    sLastConfig.Empty();
    outputSystemError("----- VARNOQUISTE PROGRAM START -----");
    loadDataFolderSettings();

    CConfigParam.reset();
    resetBillFile();
    // The name tables, the connection table and the two hooks are in place before the working
    // folder is looked for, because setting that folder can already bring in a practice and its
    // parameters.
    initializeProcFnNameTbl();
    initializeErrFnNameTbl();
    loadConnectionInfoTbl(sDfltConnectionInfoTblName);
    // Each run reads the practice table again for its practice-management
    // catalog, and reaches that database through the engine's hooks.
    setPracticeTableReloadHook([] { CCurPracticeTbl.loadFromFile(); });
    installPracticeDbHooks();

    // A configuration database that cannot be reached is shown once, after
    // the default working folder has been looked for.
    ConnectionFailureScope command;
    CString folder = getDfltWorkingDirName();
    bProcessingRemit = false;
    getDfltBrowserExeName();

    // The result is kept in a variable so that a connection failure met during the lookup is shown
    // before menus and status text are set for either outcome.
    const bool valid = validWorkDir(folder);
    showConnectionFailure(app);
    if (valid) {
        setWorkingDirectory(folder);
        validWorkDirMenuSet(app);
        // An empty practice or insurance means that nothing was chosen yet, which is told apart
        // from a choice whose parameters did not load in usable form.
        if (sSelectedInsurance.IsEmpty() || sSelectedPractice.IsEmpty()) {
            app->SetStatusMessage(kStatusNotYetChosen);
        } else if (paramsUsable()) {
            showTitle(app, false);
            app->SetStatusMessage(kStatusSelectBillFile);
        } else {
            app->SetStatusMessage(kStatusConfigNotLoaded);
        }
    } else {
        invalidWorkDirMenuSet(app);
        changeCurrentDir(sDfltBaseDirName);
        app->SetStatusMessage(kStatusNeverChosen);
    }
    bFirstWorkingDirectorySet = false;
}

void SetWorkingDir(vq::AppServices* app, CString folder) {
    ConnectionFailureScope command;
    // The old selection goes first, so it is dropped even when the new folder is then refused.
    resetBillFile();
    if (!validWorkDir(folder)) {
        invalidWorkDirMenuSet(app);
        changeCurrentDir(sDfltBaseDirName);
        app->SetStatusMessage(kStatusSetWorkingDir);
        return;
    }
    setWorkingDirectory(folder);
    showConnectionFailure(app);
    validWorkDirMenuSet(app);
    if (sSelectedInsurance.IsEmpty()) {
        app->SetStatusMessage(kStatusSelectInsurance);
    } else if (paramsUsable()) {
        showTitle(app, false);
        app->SetStatusMessage(kStatusSelectBillFile);
    } else {
        app->SetStatusMessage(kStatusInsuranceNotLoaded);
    }
}

void SetConfiguration(vq::AppServices* app, const CString& practice, const CString& insurance) {
    ConnectionFailureScope command;
    invalidConfigMenuSet(app);
    sSelectedPractice = practice;
    sSelectedInsurance = insurance;
    CConfigParam.reset();
    CConfigParam.loadFromFile(practice, insurance);
    // Shown ahead of the checks below, so that the user reads about an unreachable database before
    // being told that a value is missing.
    showConnectionFailure(app);
    if (!CConfigParam.validateName()) {
        app->ShowMessageBox("Configuration file does not have a NAME tag.  \r\n\t\t\t\tPlease select another "
                            "configuration file.",
                            kStatusSelectConfiguration, vq::MB_TYPE_OK);
        app->SetStatusMessage(kStatusSelectConfiguration);
        // Parameters without a NAME are discarded whole, so that later checks do not work with a
        // half-usable set.
        CConfigParam.reset();
        return;
    }
    invalidConfigMenuSet(app);
    setBillFileDirName();
    sCurBillFilename = CCurBillFile.getName();
    setInsurDirName();
    setDwnldDirName();
    setOutputDirName();
    const bool haveBill = !sCurBillFilename.IsEmpty();
    showTitle(app, haveBill);
    if (haveBill) app->SetStatusMessage(kStatusSelectBillFile);

    // By this point title and folder names already follow the new configuration; only the
    // billing-file check is skipped, and the menus stay in their invalid-configuration state.
    if (!CConfigParam.validateRecName()) {
        app->SetStatusMessage(kStatusSelectConfiguration);
        app->ShowMessageBox("The configuration has no RECNAME_ISA08 value.\r\nPlease select another configuration "
                            "before processing.",
                            kTitleSelectConfiguration, vq::MB_TYPE_OK);
        return;
    }
    T_BILL_FILE_STATE state = CCurBillFile.isValid();
    if (state == BILL_FILE_VALID) {
        validConfigMenuSet(app);
        if (outputNamesFromTransID(app, kTitleSelectConfiguration)) {
            app->SetStatusMessage(kStatusReady);
        } else {
            // Has to follow validConfigMenuSet, so that the refused id has the last word on the
            // Run group.
            app->SetMenuItem(MENU_RUN, MENU_OFF);
            app->SetStatusMessage(kStatusSelectBillFile);
        }
    } else {
        CString msg = billFileStateMessage(state, false);
        // An empty text means that the state needs no box; the status line alone then asks for a
        // billing file.
        if (!msg.IsEmpty()) app->ShowMessageBox(msg.str(), kTitleSelectConfiguration, vq::MB_TYPE_OK);
        app->SetStatusMessage(kStatusSelectBillFile);
    }
    CCurBillFile.close();
}

bool SetBillingFile(vq::AppServices* app, const CString& file) {
    CCurBillFile.close();
    // Tested before the file is opened, since no billing file can be accepted without the record
    // name.
    if (!CConfigParam.validateRecName()) {
        invalidConfigMenuSet(app);
        app->SetStatusMessage(kStatusSelectConfiguration);
        return false;
    }
    if (CCurBillFile.open(file) != BILL_FILE_VALID) {
        app->ShowMessageBox(("Cannot open Billing file " + file + ".\r\nPlease select another billing file.").str(),
                            kTitleSelectBillFile, vq::MB_TYPE_OK);
        return false;
    }
    // Run is off during the check, and only the ready branch below turns it on again.
    app->SetMenuItem(MENU_RUN, MENU_OFF);
    T_BILL_FILE_STATE state = CCurBillFile.isValid();
    CCurBillFile.close();
    // Evaluated whatever the state is, so a file with a bad id and a bad state can bring up two
    // messages. The id is read after close, so it must outlive the open file.
    bool namesOk = outputNamesFromTransID(app, kTitleSelectBillFile);
    const bool ready = state == BILL_FILE_VALID && namesOk;
    if (ready) {
        app->SetMenuItem(MENU_RUN, MENU_ON);
        app->SetStatusMessage(kStatusReady);
    } else {
        CString msg = billFileStateMessage(state, true);
        if (!msg.IsEmpty()) app->ShowMessageBox(msg.str(), kTitleSelectBillFile, vq::MB_TYPE_OK);
        app->SetStatusMessage(kStatusSelectBillFile);
    }
    sCurBillFilename = CCurBillFile.getName();
    // The file's window and the title appear even when the check failed, letting the user look at
    // the refused file; only the return value tells the caller whether it may be processed.
    app->ShowNewWindow(file.str(), true);
    showTitle(app, true);
    return ready;
}
