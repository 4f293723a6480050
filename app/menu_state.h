// The enable state of the menu commands. The workflow sets it explicitly,
// item by item or group by group, through AppServices::SetMenuItem; the frame
// only reports the stored flags. CMenuFlags is that store, display-free.
#pragma once

#include <map>

namespace vq { class AppServices; }

class CMenuFlags {
public:
    CMenuFlags();
    // Stores choice (MENU_OFF or MENU_ON) in every flag of MENU_ITEM item;
    // numbers that key only a default folder change nothing.
    void SetMenuItem(int item, int choice);
    // The flag of a command number; commands without a flag are always
    // enabled. Every recent-file entry shares the flag of the first.
    bool isEnabled(int command) const;
    // True for a command that has an enable flag.
    static bool hasFlag(int command);

private:
    std::map<int, int> flags_;  // command number -> 1 enabled, 0 disabled
};

// The menu-state functions: each sets a fixed series of MENU_ITEM values.
void validWorkDirMenuSet(vq::AppServices* app);
void invalidConfigMenuSet(vq::AppServices* app);
void validConfigMenuSet(vq::AppServices* app);
void invalidWorkDirMenuSet(vq::AppServices* app);
void setRemitMenu(vq::AppServices* app);
// Connect Now when SENTBYVARNOQUISTE is "Y" (after upper-casing); else
// Package For Send, Mark As Sent and ConnectWeb.
void setTransmitMenu(vq::AppServices* app);
