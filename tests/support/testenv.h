// Shared test helpers: a scratch folder, file writing, and capture of the
// system error log.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tables/ctlfile.h"

namespace vqtest {

class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vqtestXXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    std::string write(const std::string& name, const std::string& content) const {
        std::string p = file(name);
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }

private:
    std::string path_;
};

inline std::string readFile(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline bool exists(const std::string& p) { return std::filesystem::exists(p); }

// Records every entry sent to the system error log while alive.
class LogCapture {
public:
    LogCapture() {
        vq::setSystemErrorHook([this](const std::string& m) { lines.push_back(m); });
    }
    ~LogCapture() { vq::setSystemErrorHook(nullptr); }
    std::vector<std::string> lines;
};

}  // namespace vqtest
