// "RegServer" and "UnregServer" on this platform: they install or remove the
// program's freedesktop desktop entry, and the run ends without a window.
#pragma once

#include <string>

#include "platform/CString.h"

enum : int { REG_NONE = 0, REG_SERVER = 1, UNREG_SERVER = 2 };

// At each "-" or "/" of the command line, the whole rest of the line is
// compared, ignoring case, with "UnregServer" and "RegServer".
int regServerSwitch(const CString& commandLine);

// The desktop entry's path: $XDG_DATA_HOME (else ~/.local/share) +
// "/applications/varnoquiste.desktop".
std::string desktopEntryPath();
// Writes the entry (atomically) naming program as the command; false with
// why on failure.
bool installDesktopEntry(const std::string& program, std::string* why);
// Removes the entry; a missing entry counts as removed.
bool removeDesktopEntry(std::string* why);
