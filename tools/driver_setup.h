// Set-up shared by the headless drivers (vqrun, vqremit).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "config/cfgparam.h"
#include "engine/billfile.h"
#include "engine/binding.h"
#include "engine/ctlload.h"
#include "procfn/registry.h"
#include "tables/globals.h"

namespace vqdriver {

// Reads a file of "TAG: value" lines into the parameters in force (level
// "c"); false, with a message on stderr, when it cannot be read.
inline bool loadParamsFile(const std::string& path, const char* prog) {
    std::vector<ConfigParam::CfgRecord> records;
    std::string err;
    if (!vq::readTagValueFile(path, "c", records, &err)) {
        std::fprintf(stderr, "%s: %s\n", prog, err.c_str());
        return false;
    }
    CConfigParam.load("c", "", "", std::move(records));
    return true;
}

// The function names, the billing-file reader, and every table of a run
// from the data folder and the config folder (the data folder when empty).
inline void setUpRun(const std::string& data, const std::string& config) {
    initializeErrFnNameTbl();
    initializeProcFnNameTbl();
    CCurBillFile.reset();
    CCurBillFile.assocCfgParam(&CConfigParam);
    sCurConfigDirName = CString(config.empty() ? data : config);
    if (!sCurConfigDirName.IsEmpty() && sCurConfigDirName[sCurConfigDirName.GetLength() - 1] != '/')
        sCurConfigDirName += "/";
    loadCtlTbl();
}

}  // namespace vqdriver
