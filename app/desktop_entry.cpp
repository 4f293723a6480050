/*
 * Registers the program with the desktop by writing or deleting one per-user file, whose path
 * desktopEntryPath gives to both operations. regServerSwitch only reads the request from the
 * command line and changes nothing.
 */
#include "app/desktop_entry.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/atomic_file.h"

int regServerSwitch(const CString& commandLine) {
    CString line = commandLine;
    line.MakeUpper();
    // The rest of the line must match entirely. For "-x /regserver" the "-" leaves "X /REGSERVER",
    // no match; the "/" leaves "REGSERVER" and gives REG_SERVER. Text after the switch prevents a
    // match.
    for (int i = 0; i < line.GetLength(); ++i) {
        if (line[i] != '-' && line[i] != '/') continue;
        CString rest = line.Mid(i + 1);
        if (rest == "UNREGSERVER") return UNREG_SERVER;
        if (rest == "REGSERVER") return REG_SERVER;
    }
    return REG_NONE;
}

std::string desktopEntryPath() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string base;
    // An XDG_DATA_HOME that is set but empty counts as unset.
    if (xdg && *xdg) base = xdg;
    else if (const char* home = std::getenv("HOME")) base = std::string(home) + "/.local/share";
    else base = ".local/share";
    return base + "/applications/varnoquiste.desktop";
}

namespace {

// Exec field: arguments with blanks or quotes are quoted as the desktop
// entry format asks.
std::string execQuoted(const std::string& program) {
    if (program.find_first_of(" \t\"'\\$`") == std::string::npos) return program;
    std::string q = "\"";
    for (char c : program) {
        // For example, /opt/my app/v$1 becomes "/opt/my app/v\$1", quotes included.
        if (c == '"' || c == '`' || c == '$' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

}  // namespace

bool installDesktopEntry(const std::string& program, std::string* why) {
    std::string path = desktopEntryPath();
    std::error_code ec;
    // The error code keeps this call from throwing; a folder that could not be made shows up as a
    // failed write below.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::string text = "[Desktop Entry]\nType=Application\nName=Varnoquiste\n"
                       "Comment=Scrubs and converts medical billing files to claim files\n"
                       "Exec=" + execQuoted(program) + "\nTerminal=false\nCategories=Office;\n";
    return vq::writeFileAtomic(path, text, 0644, why);
}

bool removeDesktopEntry(std::string* why) {
    if (::unlink(desktopEntryPath().c_str()) == 0 || errno == ENOENT) return true;
    if (why) *why = std::strerror(errno);
    return false;
}
