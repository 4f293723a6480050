/*
 * Turns names written with either kind of slash into paths for a case-sensitive file system,
 * checking each component on disk and scanning its folder when the exact spelling is absent. The
 * other functions join a folder to a name, locate the executable's folder and test a bare file
 * name. Nothing is cached, so each call sees the disk as it stands.
 */
#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <vector>

#include "platform/CString.h"

namespace vq {

namespace {

bool exists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

// Finds an entry of dir equal to comp ignoring ASCII case; empty when none.
std::string findNoCase(const std::string& dir, const std::string& comp) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return {};
    std::string found;
    // Among entries that differ only in case, the first one readdir returns wins, and that order
    // is not sorted.
    while (dirent* e = ::readdir(d)) {
        if (iequals(e->d_name, comp)) {
            found = e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

}  // namespace

std::string joinPath(const std::string& folder, const std::string& name) {
    // An empty side gives back the other unchanged, so an empty folder does not make a relative
    // name start at the root.
    if (folder.empty()) return name;
    if (name.empty()) return folder;
    if (folder.back() == '/') return name.front() == '/' ? folder + name.substr(1) : folder + name;
    return name.front() == '/' ? folder + name : folder + "/" + name;
}

std::string resolvePath(const std::string& nameIn, const std::string& base) {
    std::string name = nameIn;
    for (char& c : name)
        if (c == '\\') c = '/';
    if (name.empty()) return name;

    std::string path;
    std::size_t pos = 0;
    if (name.front() == '/') {
        path = "/";
        pos = 1;
    } else if (!base.empty()) {
        path = base;
        if (path.back() != '/') path += '/';
    }
    bool trailingSlash = name.back() == '/';
    bool stillExisting = true;
    while (pos <= name.size()) {
        std::size_t next = name.find('/', pos);
        if (next == std::string::npos) next = name.size();
        std::string comp = name.substr(pos, next - pos);
        pos = next + 1;
        // Doubled slashes collapse here: "a//b" yields "a/b".
        if (comp.empty()) {
            if (next == name.size()) break;
            continue;
        }
        std::string candidate = path + comp;
        // An exact match wins over a case-blind one. After the first component without a match the
        // rest are appended unchecked, since nothing can exist beneath it: with base "/data"
        // holding only "in", "In\New\x.txt" gives "/data/in/New/x.txt".
        if (stillExisting && comp != "." && comp != ".." && !exists(candidate)) {
            std::string real = findNoCase(path.empty() ? "." : path, comp);
            if (!real.empty()) candidate = path + real;
            else stillExisting = false;
        }
        path = candidate;
        if (next < name.size()) path += '/';
    }
    if (trailingSlash && !path.empty() && path.back() != '/') path += '/';
    return path;
}

std::string programFolder() {
    char buf[PATH_MAX];
    // readlink writes no terminating null, so the string is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "./";
    std::string p(buf, static_cast<std::size_t>(n));
    auto slash = p.rfind('/');
    return slash == std::string::npos ? "./" : p.substr(0, slash + 1);
}

bool isSafeFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find("..") != std::string::npos) return false;
    // As unsigned char, bytes above 127 pass; a signed char would make them negative and so below
    // 32.
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 32 || c == 127) return false;
    return true;
}

}  // namespace vq
