// "Convert file configurations": a legacy ".cfg" parameter file of a
// practice's config folder written into the configuration database.
#pragma once

#include "platform/CString.h"

namespace vq { class AppServices; }

void StartConvertFileConfiguration(vq::AppServices* app);

// The practice key of a legacy file: the name of the folder above its
// "config" folder, in lower case, or "conversion".
CString legacyPracticeKey(const CString& path);
