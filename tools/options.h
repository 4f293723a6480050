// Command-line options of the tools: "--name VALUE" options, "--name"
// switches and plain arguments, in any order.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace vqdriver {

struct OptionSpec {
    std::map<std::string, std::string*> values;  // "--name" followed by its value
    std::map<std::string, bool*> switches;       // "--name" alone
    std::vector<std::string>* plain = nullptr;   // other arguments; none allowed when null
};

// False when an argument is unknown, a value is missing, or a value option
// is given twice.
inline bool parseOptions(int argc, char** argv, const OptionSpec& spec) {
    std::map<std::string, bool> seen;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (auto v = spec.values.find(a); v != spec.values.end()) {
            if (i + 1 >= argc || seen[a]) return false;
            seen[a] = true;
            *v->second = argv[++i];
        } else if (auto s = spec.switches.find(a); s != spec.switches.end()) {
            *s->second = true;
        } else if (!a.empty() && a[0] == '-') {
            return false;
        } else if (spec.plain) {
            spec.plain->push_back(a);
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace vqdriver
