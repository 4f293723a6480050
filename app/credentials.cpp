/*
 * Guards the program with one shared password, kept as a list of accepted words in
 * credentials.ctl. At logon, logonOnOK settles the data folder, lets setCredentialFile create a
 * missing file, then maps the answer of checkPassword to a message or to success. A change goes
 * through chgPasswordOnOK, which refuses what the logon could not read back, hashes the rest and
 * replaces the whole file. Both paths lower-case the password before hashing or comparing, so they
 * must keep using the same lower().
 */
#include "app/credentials.h"

#include <sodium.h>
#include <sys/stat.h>

#include <fstream>

#include "app/folders.h"
#include "app/resource_ids.h"
#include "platform/app_services.h"
#include "platform/atomic_file.h"
#include "tables/globals.h"

namespace {

const char* kAppTitle = "Varnoquiste";
const char* kStoredPrefix = "$argon2id$";

// Changes only A to Z, whatever the locale; other bytes, such as those of UTF-8 letters, stay as
// they are. A different folding would make existing hashes stop matching.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// sodium_init answers 1 when already initialised and -1 on failure, hence the >= 0. The static
// keeps the first answer for the whole run.
bool sodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The password must come in lower-cased, as checkPassword passes it.
bool verifyStored(const std::string& entry, const std::string& password) {
    return sodiumReady() && crypto_pwhash_str_verify(entry.c_str(), password.data(), password.size()) == 0;
}

// The credentials file is replaced whole, owner-only; a failed write leaves
// the old file as it was.
bool writeCredentials(const CString& name, const std::string& text) {
    return vq::writeFileAtomic(name.str(), text, 0600);
}

bool hasWhiteSpace(const std::string& s) {
    for (char c : s)
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') return true;
    return false;
}

}  // namespace

std::string hashPassword(const std::string& password) {
    if (!sodiumReady()) return "";
    std::string pw = lower(password);
    char out[crypto_pwhash_STRBYTES];
    // Each call draws a new salt, so the same password gives different text every time; entries
    // can only be compared through verifyStored.
    if (crypto_pwhash_str(out, pw.data(), pw.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return "";
    return out;
}

bool isStoredForm(const std::string& entry) { return entry.rfind(kStoredPrefix, 0) == 0; }

bool setCredentialFile(const CString& name, const std::string& initial) {
    struct stat st;
    // A file that exists is left alone whatever it holds, so the initial password never overwrites
    // a changed one.
    if (::stat(name.c_str(), &st) == 0) return true;
    std::string h = isStoredForm(initial) ? initial : hashPassword(initial);
    return !h.empty() && writeCredentials(name, h + "\r\n");
}

LogonCheck checkPassword(const CString& file, const std::string& typedIn, const std::string& master) {
    // The cut counts bytes and comes first: of 60 typed characters in plain ASCII, the last 10 are
    // ignored.
    const std::string typed = lower(typedIn.substr(0, kMaxTypedPassword));
    // An empty master setting must switch the master password off, so it is tested before any
    // comparison.
    const bool isMaster = !master.empty() && (isStoredForm(master) ? verifyStored(master, typed)
                                                                   : master.size() <= kMaxPlainEntry && typed == lower(master));
    std::ifstream in(file.c_str(), std::ios::binary);
    // The master password is settled before the file matters, so it still opens the program when
    // the file cannot be read.
    if (!in) return isMaster ? LogonCheck::Accepted : LogonCheck::Unreadable;
    if (isMaster) return LogonCheck::Accepted;
    std::string word;
    // Reading by words drops the "\r\n" after an entry. A file without words ends as Incorrect,
    // not Unreadable.
    while (in >> word) {
        if (isStoredForm(word) ? verifyStored(word, typed)
                               : word.size() <= kMaxPlainEntry && lower(word) == typed)
            return LogonCheck::Accepted;
    }
    return LogonCheck::Incorrect;
}

bool logonOnOK(vq::AppServices* app, const std::string& typed, const std::string& master,
               const std::string& initial) {
    findInstallFolder();
    if (typed.empty()) {
        app->ShowMessageBox("You must provide a password or click Cancel", kAppTitle, vq::MB_TYPE_OK);
        return false;
    }
    const CString file = sDataDir + "credentials.ctl";
    // A failure is shown but does not end the logon, since the master password needs no file.
    if (!setCredentialFile(file, initial))
        app->ShowMessageBox(("Cannot create Credential file: " + file).str(), kAppTitle, vq::MB_TYPE_OK);
    switch (checkPassword(file, typed, master)) {
        case LogonCheck::Accepted: return true;
        case LogonCheck::Incorrect:
            app->ShowMessageBox("The password is incorrect. Please try again.", kAppTitle, vq::MB_TYPE_OK);
            return false;
        case LogonCheck::Unreadable:
        default:
            app->ShowMessageBox("Could not validate the password", kAppTitle, vq::MB_TYPE_OK);
            return false;
    }
}

bool chgPasswordOnOK(vq::AppServices* app, const std::string& newPassword, const std::string& confirm) {
    // Called for its side effect: the data folder becomes sCurDir when it can be entered.
    GetDefaultDir(app, MENU_CHANGE_PASSWORD);
    if (newPassword.empty()) {
        app->ShowMessageBox("Blank Passwords are not allowed\nPlease provide a password", kAppTitle, vq::MB_TYPE_OK);
        return false;
    }
    if (newPassword != confirm) {
        app->ShowMessageBox("The passwords you provided are not the same", kAppTitle, vq::MB_TYPE_OK);
        return false;
    }
    // The logon reads the first kMaxTypedPassword characters typed: a longer
    // password could never log on.
    if (newPassword.size() > kMaxTypedPassword) {
        app->ShowMessageBox("A password cannot be longer than 50 characters\nPlease provide another password", kAppTitle,
                            vq::MB_TYPE_OK);
        return false;
    }
    // The file is read in words: a password with white space could never
    // be typed at the next logon.
    if (hasWhiteSpace(newPassword)) {
        app->ShowMessageBox("A password cannot contain blanks\nPlease provide another password", kAppTitle,
                            vq::MB_TYPE_OK);
        return false;
    }
    std::string h = hashPassword(newPassword);
    // The new hash becomes the only entry, so all earlier ones stop working. An empty hash is
    // never written.
    if (h.empty() || !writeCredentials(sDataDir + "credentials.ctl", h))
        app->ShowMessageBox("Could not validate credentials", kAppTitle, vq::MB_TYPE_OK);
    return true;
}
