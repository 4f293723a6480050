// Start-up state and the selections of practice, insurance and billing
// file. At any moment the program works for one practice, one insurance, one
// parameter set and at most one billing file; these functions establish that
// state and keep the title, the status text, the menu state and the output
// names in step with it. They talk to the user only through app.
#pragma once

#include "platform/CString.h"

namespace vq { class AppServices; }

// Once at start-up: the data folder's files, the name tables, the connection
// table, the default practice and its last insurance, the working folder.
// The install folder is sInstallDir when already set, else the folder of the
// program file. commandLine is not used.
void StartInitial(vq::AppServices* app, const CString& commandLine);
// A new working folder; drops the billing-file selection.
void SetWorkingDir(vq::AppServices* app, CString folder);
// A practice and insurance chosen, or their parameters changed: loads them
// and checks the billing file still selected against them.
void SetConfiguration(vq::AppServices* app, const CString& practice, const CString& insurance);
// A billing file chosen (a full path). True when it passed the check and
// "Process" is enabled for it.
bool SetBillingFile(vq::AppServices* app, const CString& file);

// "Varnoquiste - ", " *TEST* " for a test configuration, parameter NAME,
// and " - " with the billing file's name when withBillFile is set.
CString makeTitle(bool withBillFile);
