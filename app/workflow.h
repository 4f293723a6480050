// The workflow functions behind the menu commands. They orchestrate the
// engine and talk to the user only through the application's services.
#pragma once

#include "platform/CString.h"

namespace vq { class AppServices; }

// Names the six outputs of a run after a transmission id, in the output
// folder: ".clm", ".clm.sent", ".err.html", ".rpt.html", ".cpy", ".cli".
void setOutputNames(const CString& transID);

// True when the claim file (id + ".clm") was sent in any form: id.clm.sent,
// or id.<time stamp>.clm.sent as packaging and the modem upload name it.
bool transmissionSent(const CString& claimFile);

// One menu command's dealings with the configuration database. The
// outermost scope drops a failure kept before it starts and one left when it
// ends; inside it the "Connection Error" box is shown at most once, however
// many of the command's steps fail to connect. Scopes nest: a command made
// of several workflow functions opens one around them all.
class ConnectionFailureScope {
public:
    ConnectionFailureScope();
    ~ConnectionFailureScope();
    ConnectionFailureScope(const ConnectionFailureScope&) = delete;
    ConnectionFailureScope& operator=(const ConnectionFailureScope&) = delete;
};

// Shows (and logs) the configuration-database failure that the running
// command's own operations kept, in the "Connection Error" box, unless the
// command showed one already; nothing when there is none.
void showConnectionFailure(vq::AppServices* app);

// "Process": reloads the tables, rewrites the billing file with its
// transmission id, asks for confirmation, runs the conversion and shows the
// result.
void StartProcess(vq::AppServices* app);

// Makes sure a folder exists, creating one level when it is missing, with
// the log lines of the process command. what is "Insurance", "Download" or
// "Output".
void ensureRunFolder(const CString& folder, const char* what);
