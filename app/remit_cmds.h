// The remittance commands: ERA files for the practice-management system,
// the view of downloaded files and remittance previews, and adjustment
// claims processed like any billing file.
#pragma once

#include "platform/CString.h"

namespace vq { class AppServices; }

// "Prepare Remittance for Lytec" (oldValues false) and "Prepare Remittance
// that was sent with wrong values" (true).
void StartRemitToEra(vq::AppServices* app, bool oldValues);
// The question, the conversion and its result; the conversion's answer.
int procRemitToEraFile(vq::AppServices* app, const CString& file);

// "Download Files" (preview false) and "Preview Remittance Report" (true).
void StartViewDownload(vq::AppServices* app, bool preview);
// 0 when the report was made, -1 when not.
int procDownloadFile(vq::AppServices* app, const CString& file);

// "Convert Remittance to Adjustment for 90849": the chosen billing file is
// rewritten into adjustment claims, which are then processed.
void StartRemitToAdjust(vq::AppServices* app);
// The conversion of the selected billing file into its adjustment file: 0
// when the file was written whole, -1 when not.
int StartPreProcess(vq::AppServices* app);
