// Small commands of the shell that need no window: the version text, help,
// the recent-file entries, and the texts of the shell's menus and dialogs.
#pragma once

#include <string>
#include <vector>

#include "platform/CString.h"

namespace vq { class AppServices; }

// "Varnoquiste Version ..." from the first line of the data folder's
// "AboutVarnoquiste2009.txt", else the built-in version text.
CString getVersionNumber();

// The folder of a file dialog (GetDefaultDir), created when missing and made
// the current folder. Inside the practice's folder every missing level is
// made; elsewhere only the last one.
CString dialogFolder(vq::AppServices* app, int item);

// HELP_TYPE 0: the help page in the browser (or a no-help text); 1: the
// practice and configuration in the text viewer.
enum : int { HELP_PAGE = 0, HELP_CONFIGURATION = 1 };
void StartHelp(vq::AppServices* app, int type);

// A recent-file entry: a missing file leaves the list; reports go to the
// browser, tables and parameter files to the text editor, the rest are
// billing files.
void MyFileOpen(vq::AppServices* app, int index);

// "Select Lytec Billing File": the dialog in the bill-file folder (created
// when missing) offering INS_PAYOR_NAME; a chosen file is selected.
void OnSelectBillingFile(vq::AppServices* app);
// "Reset Tran ID": shows the tracker's last id, takes a new one, asks once
// more and writes it. Answers the text written, or the current value when
// the user stopped, or "" when the tracker could not be written.
CString procResetTranID(vq::AppServices* app);

// "Invalid Claims" (wantErrors) and "Valid Claims": a report of the output
// folder opened in the browser.
void OnViewClaims(vq::AppServices* app, bool wantErrors);

// One entry of a file dialog's filter: what the type list shows and the
// exact patterns, ";" between them.
struct FileFilter {
    std::string description, patterns;
};
// Splits a filter written as "Text(*.x) |*.x|All(*.*) |*.* ||" into its
// entries, blanks around descriptions and patterns removed.
std::vector<FileFilter> splitFileFilter(const std::string& filter);

// A recent-file entry's name as the menu shows it: at most maxLen
// characters, keeping the first folder and as many of the last parts as fit
// ("/home/.../output/000000101.clm"), or the file name alone.
CString abbreviateRecentName(const CString& path, int maxLen = 32);

// The menu text of recent-file entry index: "&0 " to "&9 ", then "&A " to
// "&F ", and every "&" of the name doubled so that it shows as itself.
CString formatRecentMenuString(int startNumber, int index, const CString& name);

// True when the text typed as the new last transmission id is a number of
// one to nine digits greater than zero.
bool isValidNewTranID(const CString& text);
// The refusal for a new last transmission id; "" when it is accepted.
CString newTranIDRefusal(const CString& text);
constexpr const char* kBadTranIDMsg = "The new Last Transmission ID must be greater than zero. \n Please try again.";
constexpr const char* kNotATranIDMsg =
    "The new Last Transmission ID must be a number of at most nine digits. \n Please try again.";

// What "Select" of the folder picker does with the name typed (or, when
// empty, the folder open in the list): refuses a malformed name ("Invalid
// Folder"), offers to create a missing folder, and answers the chosen folder
// with one trailing "/"; "" when the dialog stays open.
CString selectFolderOnOK(vq::AppServices* app, const CString& typed, const CString& listed);

// The folder picker's check of a typed folder name: "" with why set when it
// is refused; else the name with exactly one trailing "/". A relative name is
// made absolute against base only when created is set.
CString checkSelectedFolder(CString name, bool created, const CString& base, CString& why);
