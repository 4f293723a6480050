// Provider ids, tax ids, facility ids and the billing provider's entity and
// name elements.
#pragma once

#include "platform/CString.h"
#include "procfn/deletion.h"

// Which loop the supervising provider's data comes from: "SUPER", "REFER" or
// "PROVIDER", written by the supervising-provider rules; "" at start. The
// billing-provider replacement functions read it.
// sSupervisingSegBase (procfn/deletion.h) is the supervising-provider mode.
