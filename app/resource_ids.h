// The program's own numbers: MENU_ITEM values (enable groups of the menu and
// keys of the default folders and file names of the file dialogs), the menu
// command numbers, and the one table that maps command numbers to wx ids.
// Do not renumber: the workflow functions and stored settings use them.
#pragma once

#include <cstddef>

// MENU_ITEM. Some numbers only key a default folder or file name.
enum MENU_ITEM : int {
    MENU_FILE = 0,              // File group
    MENU_SETTINGS = 1,          // Settings group
    MENU_RUN = 3,               // Run group
    MENU_VIEW = 4,              // View group
    MENU_SENDRECEIVE = 5,       // Send/Receive group
    MENU_NEW_FROM_TEMPLATE = 6,
    MENU_COPY_TABLE = 7,
    MENU_TABLE_FILES = 8,
    MENU_SELECT_BILLFILE = 9,
    MENU_DELETE_CLAIM = 10,
    MENU_RECENT_FILES = 11,
    MENU_OUTPUT_12 = 12,
    MENU_EDIT_PRACTICE = 13,
    MENU_SELECT_PRACTICE = 14,
    MENU_CHANGE_PASSWORD = 15,
    MENU_INS_DEFAULTS_FILE = 16,
    MENU_INS_DEFAULTS = 17,
    MENU_PROCESS = 18,
    MENU_ERR_REPORTS = 19,      // folder of the error reports; flag of "Valid Claims"
    MENU_CLM_REPORTS = 20,      // folder of the claim reports; flag of "Invalid Claims"
    MENU_DOWNLOAD_FILES = 21,
    MENU_SENT_CLAIMS = 22,
    MENU_CONNECT_NOW = 23,
    MENU_PACKAGE = 24,
    MENU_MARK_SENT = 25,
    MENU_CONNECT_WEB = 26,
    MENU_REMIT = 31,            // Remit group
    MENU_CHANGE_SETTINGS = 33,
};

// MENU_ITEM_CHOICE.
enum : int { MENU_OFF = 0, MENU_ON = 1 };

// Menu command numbers.
enum : int {
    ID_FILE_OPENPARAMETERFILE = 32771,
    ID_FILE_NEWPARAMETERTEMPLATE = 32772,
    ID_FILE_NEWPARAMETERFILE_DEFAULT = 32773,
    ID_FILE_SELECTBILLINGFILE = 32774,
    ID_FILE_SELECTCONFIGURATION = 32775,
    ID_FILE_SETWORKINGDIRECTORY = 32776,
    ID_RUN_PROCESS = 32777,
    ID_VIEW_INVALIDCLAIMS = 32778,
    ID_VIEW_VALIDCLAIMS = 32779,
    ID_VIEW_DOWNLOADFILES = 32780,
    ID_TRANSMIT_TRANSMITNOW = 32781,
    ID_HELP_VARNOQUISTEHELP = 32782,
    ID_HELP_VIEWCURRENT = 32783,
    ID_WINDOW_ENTRY = 32788,
    ID_TRANSMIT_MARKASSENT = 32791,
    ID_TRANSMIT_PACKAGEFORSEND = 32792,
    ID_FILE_DELETECLAIMFILE = 32793,
    ID_VIEW_SENTCLAIMS = 32794,
    ID_SENDRECEIVE_CONNECTWEB = 32797,
    ID_FILE_EDITTESTSTATUS = 32799,
    ID_FILE_CHANGEINSURANCESTANDARDVALUES = 32803,
    ID_FILE_CHANGEINSURANCEOPTIONS = 32804,
    ID_FILE_CHANGETABLEFILE = 32806,
    ID_FILE_CHGPASSWORD = 32807,
    ID_REMIT_PROCESSREMITTANCE = 32808,
    ID_REMIT_PROCESSOLDREMITTANCE = 32809,
    ID_SETTINGS_RESETTRANID = 32810,
    ID_REMIT_PREVIEWREMITTANCEREPORT = 32811,
    ID_FILE_CHANGEINSDEFAULTS = 32812,
    ID_SETTINGS_RESETINSDEFAULTS = 32813,
    ID_FILE_CHANGEPAYTABLE = 32814,
    ID_SETTINGS_CHANGEPRACTICELIST = 32815,
    ID_SETTINGS_LAUNCHSETUPAGAIN = 32816,
    ID_REMIT_CONVERTREMITTANCETOADJUSTMENT = 32818,
    ID_SETTINGS_EDITNONPI = 32819,
    ID_FILE_MRU_FILE1 = 57616,  // to 57631: the recent-file entries
    ID_FILE_MRU_LAST = 57631,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
};

// Resource numbers of the dialogs.
enum : int {
    IDD_ABOUTBOX = 100,
    IDD_PROCESS_CONFIRMATION = 131,
    IDD_PROCESS_RESULT = 132,
    IDD_ABOUT_VARNOQUISTE = 134,
    IDD_LOGON = 157,
    IDD_RESET_TRAN_ID = 160,
};

// wx refuses menu ids of 32767 and above, so every command has a wx id of
// its own, given here and nowhere else. The ids start above the ranges wx
// reserves for its stock items.
constexpr int kWxCommandBase = 10000;
constexpr int kCommandNumbers[] = {
    32771, 32772, 32773, 32774, 32775, 32776, 32777, 32778, 32779, 32780, 32781, 32782, 32783, 32788, 32791,
    32792, 32793, 32794, 32797, 32799, 32803, 32804, 32806, 32807, 32808, 32809, 32810, 32811, 32812, 32813,
    32814, 32815, 32816, 32818, 57616, 57617, 57618, 57619, 57620, 57621, 57622, 57623, 57624, 57625, 57626,
    57627, 57628, 57629, 57630, 57631, 57664, 57665, 59392, 59393, 32819,
};
constexpr std::size_t kCommandCount = sizeof kCommandNumbers / sizeof kCommandNumbers[0];

// The wx id of a command number; -1 for a number not in the table.
constexpr int commandToWxId(int command) {
    for (std::size_t i = 0; i < kCommandCount; ++i)
        if (kCommandNumbers[i] == command) return kWxCommandBase + static_cast<int>(i);
    return -1;
}
// The command number of a wx id; -1 for an id not in the table.
constexpr int wxIdToCommand(int wxId) {
    int i = wxId - kWxCommandBase;
    return i >= 0 && static_cast<std::size_t>(i) < kCommandCount ? kCommandNumbers[i] : -1;
}
