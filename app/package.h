// "Package For Send" and "Mark As Sent": claim files gathered into the
// cumulative claims file, and files given their sent names.
#pragma once

#include "platform/CString.h"

namespace vq { class AppServices; }

void StartPackageForSend(vq::AppServices* app);
void StartMarkAsSent(vq::AppServices* app);

bool CumulativeClaimsFileExists(const CString& name);
// Appends the claim file to the cumulative file, byte for byte. The claims
// file is replaced whole or not at all, and is never its own input.
bool addToClaimsFile(const CString& cumulative, const CString& claimFile, vq::AppServices* app);
// Renames to output folder + stem + "." + time stamp + extension + ".sent";
// an existing file of that name is never replaced. False when the file kept
// its name; the system error log then says why.
bool markClaimsFileAsSent(const CString& name);
// The local time as YYYYMMDDhhmmss.
CString fmtTime();
// The cumulative file name with <SUBMITTERID>, <SUBMITTERNAME> and
// <DATETIME> filled in.
CString fillClaimsFileName(CString name);
// The parameter whose value, put in place of its placeholder in name, would
// hold "/", "\\", ".." or a control character; "" when none.
CString unsafePlaceholderValue(const CString& name);
// Why CLAIMSFILENAME cannot be used: a placeholder value that names a
// folder, or a name that, filled, lies outside the output folder. "" when
// it can.
CString claimsFileNameRefusal(const CString& name);
// The newest file of the output folder whose name is name with its
// "<DATETIME>" filled by some stamp (the other placeholders filled now);
// "" when none is there.
CString findDatedClaimsFile(const CString& name);
