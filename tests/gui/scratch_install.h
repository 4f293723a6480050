// The desktop program's tests run on a scratch home (for the settings store)
// and an install folder holding a copy of the built demo data folder, without
// its configuration database, new-table marker or earlier outputs.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/testenv.h"
#include "tables/globals.h"

namespace vqtest {

inline void makeScratchInstall(TempDir& dir) {
    namespace fs = std::filesystem;
    ::setenv("HOME", dir.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    fs::create_directories(dir.file("prog"));
    fs::copy(std::string(VQ_BINARY_DIR) + "/bin/data", dir.file("prog/data"), fs::copy_options::recursive);
    fs::remove(dir.file("prog/data/VarnoquisteConfig.db"));
    fs::remove(dir.file("prog/data/SegmentIDNew.ctl"));
    fs::remove_all(dir.file("prog/data/demo/output"));
    sInstallDir = CString(dir.file("prog").c_str());
}

}  // namespace vqtest
