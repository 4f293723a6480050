// Headless driver of the remittance commands, for tests and diagnosis:
//   vqremit --data DIR --params FILE [--old] --era FILE       ERA parts of an 835
//   vqremit --data DIR --params FILE --download FILE          FILE.down.html
//   vqremit --data DIR --params FILE [--config DIR] --adjust FILE
//                                                             FILEadj from a billing file
// The parameters come from a file of "TAG: value" lines. The ERA conversion
// reads the practices' crossover flags from the configuration database named
// by the data folder's "connectionTable.ctl", and its exempt sender and
// hyphen bill-number list from the data folder's "settings.ctl".
#include <cstdio>
#include <string>
#include <vector>

#include "tools/driver_setup.h"
#include "tools/options.h"
#include "config/cfgparam.h"
#include "config/practice.h"
#include "engine/billfile.h"
#include "engine/binding.h"
#include "engine/ctlload.h"
#include "engine/remit.h"
#include "engine/remit_settings.h"
#include "engine/state.h"
#include "platform/app_services.h"
#include "procfn/registry.h"
#include "tables/connection_info.h"
#include "tables/globals.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: vqremit --data DIR --params FILE [--old] [--config DIR] (--era | --download | --adjust) FILE\n");
    return 2;
}

class StatusPrinter : public vq::NullAppServices {
public:
    void SetStatusMessage(const std::string& text) override { last = text; }
    std::string last;
};

}  // namespace

int main(int argc, char** argv) {
    std::string data, params, config, mode, file, era, download, adjust;
    bool old = false;
    if (!vqdriver::parseOptions(argc, argv,
                                {{{"--data", &data}, {"--params", &params}, {"--config", &config},
                                  {"--era", &era}, {"--download", &download}, {"--adjust", &adjust}},
                                 {{"--old", &old}}}))
        return usage();
    // Exactly one of the three commands.
    for (auto [name, value] : {std::pair{"--era", &era}, {"--download", &download}, {"--adjust", &adjust}}) {
        if (value->empty()) continue;
        if (!mode.empty()) return usage();
        mode = name;
        file = *value;
    }
    if (data.empty() || params.empty() || mode.empty()) return usage();
    if (data.back() != '/') data += '/';

    setDataFolder(CString(data));
    loadDataFolderSettings();
    if (!vqdriver::loadParamsFile(params, "vqremit")) return 1;
    StatusPrinter app;

    if (mode == "--era") {
        loadConnectionInfoTbl(sDfltConnectionInfoTblName);
        sSavedRemitOption = old ? "OLD" : "NEW";
        loadRemitSettings();
        int r = ProcessRemitFileToEra(&app, CString(file));
        if (!app.last.empty()) std::printf("%s\n", app.last.c_str());
        if (r != 0) {
            std::fprintf(stderr, "vqremit: %s was not converted completely\n", file.c_str());
            if (!remitFailure().IsEmpty()) std::fprintf(stderr, "vqremit: %s\n", remitFailure().c_str());
            return 1;
        }
        std::printf("converted: %s.proc\n", file.c_str());
        return 0;
    }
    if (mode == "--download") {
        if (ProcessRemitFile(CString(file)) != 0) {
            std::fprintf(stderr, "vqremit: no report for %s\n", file.c_str());
            return 1;
        }
        std::printf("report: %s.down.html\n", file.c_str());
        return 0;
    }

    // The adjustment conversion runs the bound processing functions, in
    // remittance-adjustment mode.
    vqdriver::setUpRun(data, config);
    sCurBillFilename = CString(file);
    bRemitToAdjust = true;
    int r = ProcessRemitToAdjust(&app, "not used");
    bRemitToAdjust = false;
    if (!app.last.empty()) std::printf("%s\n", app.last.c_str());
    for (const CString& m : adjustLeftOut()) std::fprintf(stderr, "vqremit: %s\n", m.c_str());
    if (r != 0) {
        if (!adjustFailure().IsEmpty()) std::fprintf(stderr, "vqremit: %s\n", adjustFailure().c_str());
        std::fprintf(stderr, "vqremit: no adjustment file was written for %s\n", file.c_str());
        return 1;
    }
    std::printf("adjustment file: %sadj\n", file.c_str());
    return 0;
}
