// Segment and element deletion rules: which of the segments bound for every
// insurance a claim may carry.
#pragma once

#include "platform/CString.h"

// The loop that the supervising provider's name and ids come from: "SUPER",
// "REFER" or "PROVIDER"; "" until a supervising rule keeps its segment.
// Written by DELETEIFNOSUPERVISING and DELETEIFNOSUPERVISINGID (a dropped
// segment leaves it as it was), read by the billing-provider replacement
// functions.
extern CString sSupervisingSegBase;
