// Command-line options of the tools: "--name VALUE" options, "--name"
// switches and plain arguments, in any order.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace vqdriver {

struct OptionTable {
    std::map<std::string, std::string*> values;  // "--name" followed by its value
    std::map<std::string, bool*> switches;       // "--name" alone
    std::vector<std::string>* plain = nullptr;   // other arguments; none allowed when null
};

// False when an argument is unknown, a value is missing, or a value option
// is given twice.
inline bool parseOptions(int argc, char** argv, const OptionTable& wanted) {
    std::map<std::string, bool> seen;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (auto v = wanted.values.find(a); v != wanted.values.end()) {
            if (i + 1 >= argc || seen[a]) return false;
            seen[a] = true;
            *v->second = argv[++i];
        } else if (auto s = wanted.switches.find(a); s != wanted.switches.end()) {
            *s->second = true;
        } else if (!a.empty() && a[0] == '-') {
            return false;
        } else if (wanted.plain) {
            wanted.plain->push_back(a);
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace vqdriver
