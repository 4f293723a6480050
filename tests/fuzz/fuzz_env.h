// Set-up shared by the fuzz targets: a scratch copy of the demo data folder
// with the demo parameters (any receiver accepted), the name tables and the
// control tables loaded once, and the system error log kept off the disk.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "tables/ctlfile.h"
#include "tools/driver_setup.h"

namespace vqfuzz {

namespace fs = std::filesystem;

inline std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void spill(const std::string& p, const std::string& text) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// Stops the run with the input that broke an invariant kept by libFuzzer.
[[noreturn]] inline void fail(const std::string& what) {
    std::fprintf(stderr, "INVARIANT BROKEN: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

// Copies a folder's tree in the order of its names: a folder lists what was
// created in it in that order, and lookups that scan a folder then run the
// same on every machine, whatever order the source's file system lists in.
inline void copySorted(const fs::path& from, const fs::path& to) {
    std::vector<fs::path> names;
    for (const auto& e : fs::recursive_directory_iterator(from)) names.push_back(fs::relative(e.path(), from));
    std::sort(names.begin(), names.end());
    fs::create_directories(to);
    for (const fs::path& n : names) {
        if (fs::is_directory(from / n)) fs::create_directories(to / n);
        else fs::copy_file(from / n, to / n);
    }
}

// The scratch folder of this process, removed when it exits. Paths reach
// the comparisons libFuzzer learns from, so a run that must repeat exactly
// names its folder in VQ_FUZZ_SCRATCH (a folder that does not exist yet);
// otherwise it is a new temporary folder.
struct Scratch {
    std::string root, data, out;
    Scratch() {
        const char* fixed = std::getenv("VQ_FUZZ_SCRATCH");
        if (fixed && *fixed) {
            root = fixed;
            std::error_code ec;
            if (!fs::create_directories(root, ec) || !fs::is_empty(root, ec)) fail("VQ_FUZZ_SCRATCH must name a new folder: " + root);
        } else {
            std::string tmpl = (fs::temp_directory_path() / "vqfuzzXXXXXX").string();
            root = ::mkdtemp(tmpl.data());
        }
        data = root + "/data";
        out = root + "/out";
        copySorted(std::string(VQ_BIN_DIR) + "/data", data);
        fs::create_directories(out);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

inline Scratch& scratch() {
    static Scratch s;
    return s;
}

// Loads the demo parameters and every table of a run from the scratch data
// folder; the system error log goes nowhere. The clock and the time zone are
// pinned: dates reach the checks, and a run must not depend on its day.
inline void setUpDemoRun() {
    vq::setClock([] { return std::time_t{1798761600}; });  // 2027-01-01 00:00 UTC, after the demo bills
    vq::setTimeZone("UTC");
    vq::setTempNameSeed(1);
    Scratch& s = scratch();
    std::string cfg;
    std::istringstream demo(slurp(std::string(VQ_SOURCE_DIR) + "/data/demo.cfg"));
    for (std::string line; std::getline(demo, line);)
        if (line.compare(0, 13, "RECNAME_GS03:") != 0) cfg += line + "\n";
    cfg += "RECNAME_GS03: NCHK\n";
    spill(s.root + "/params.cfg", cfg);
    setDataFolder(CString(s.data));
    sSysErrLogFilename.Empty();
    vq::setSystemErrorHook([](const std::string&) {});
    if (!vqdriver::loadParamsFile(s.root + "/params.cfg", "fuzz")) fail("demo parameters do not load");
    vqdriver::setUpRun(s.data, "");
}

}  // namespace vqfuzz
