// Reads claim files and ERA parts with the independent X12 parser of
// tests/x12check (node-x12), all files in one call.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace vqtest {

// Fails the test when a file is not one sound interchange. era allows a
// part of several groups and transaction sets.
inline void x12check(const std::vector<std::string>& files, bool era = false) {
    if (files.empty()) return;
    const std::string dir = std::string(VQ_SOURCE_DIR) + "/tests/x12check";
    if (!std::filesystem::exists(dir + "/node_modules/node-x12")) {
        ADD_FAILURE() << "node-x12 is not installed: run scripts/test.sh, or npm ci in " << dir;
        return;
    }
    // In batches: one command line holds at most a few hundred names.
    for (std::size_t from = 0; from < files.size(); from += 400) {
        std::string cmd = "node '" + dir + "/check.js'" + (era ? " --era" : "");
        for (std::size_t i = from; i < std::min(files.size(), from + 400); ++i) cmd += " '" + files[i] + "'";
        cmd += " 2>&1";
        std::string out;
        FILE* p = ::popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        int rc = ::pclose(p);
        EXPECT_EQ(rc, 0) << out;
    }
}

}  // namespace vqtest
