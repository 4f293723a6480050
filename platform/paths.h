// Names from parameters, tables and billing files were written for a
// case-blind file system with "\" separators. Every such name goes through
// resolvePath before it is opened.
#pragma once

#include <string>

namespace vq {

// Turns "\" into "/" and, component by component, finds an existing file or
// folder whatever its case. Components that do not exist are kept as given,
// so a name for a file still to be created resolves to a usable path.
// A relative name is resolved against base (a folder), never against the
// process's working directory unless base is empty.
std::string resolvePath(const std::string& name, const std::string& base = "");

// The folder holding the running executable, ending in "/".
std::string programFolder();

// Joins a folder and a name with exactly one "/" between them.
std::string joinPath(const std::string& folder, const std::string& name);

// True for a plain file name formed from outside data: no separators, no
// "..", no control characters, not empty.
bool isSafeFileName(const std::string& name);

}  // namespace vq
