// The shared password of the installation: the credentials file
// "credentials.ctl" of the data folder, the logon check and the change of
// password. The file is a list of words separated by white space; each word
// is an accepted entry, either the stored form (Argon2id through libsodium's
// crypto_pwhash_str of the lower-cased password, "$argon2id$...") or, in
// files written before the stored form, the plain password (at most 49
// characters, compared whatever its case). Files are written atomically and
// readable by their owner only.
#pragma once

#include <string>

#include "platform/CString.h"

namespace vq { class AppServices; }

// The delivered installation's settings, in stored form: the master
// password and the entry a new credentials file holds. Neither password is
// kept in clear anywhere.
constexpr const char* kDfltMasterPasswordHash =
    "$argon2id$v=19$m=65536,t=2,p=1$EfIwVaIi6UAc/zK5+sCGqQ$H4igGHYhiGAqEIi5/rgy6rjbjgnSzL11OX/kgCBZakM";
constexpr const char* kDfltInitialPasswordHash =
    "$argon2id$v=19$m=65536,t=2,p=1$Y5hYwzzboPc2e4mLcyL/tg$UJHsQAVPShQrFtu9tbCY6sICQjFIjLqkGeGbVPKkWz4";
// Only the first characters typed count.
constexpr std::size_t kMaxTypedPassword = 50;
// A plain entry longer than this never matches.
constexpr std::size_t kMaxPlainEntry = 49;

// The stored form of a password (lower-cased first); "" when hashing fails.
std::string hashPassword(const std::string& password);
// True for an entry in the stored form.
bool isStoredForm(const std::string& entry);

// Creates the file holding the initial password in stored form when no file
// of that name exists (initial is the stored form, or a password that is
// hashed first). False when it had to be created and could not be.
bool setCredentialFile(const CString& name, const std::string& initial);

enum class LogonCheck { Accepted, Incorrect, Unreadable };
// Checks typed (cut to kMaxTypedPassword, lower-cased) against the entries
// of the file and the master password setting (its stored form; none when
// empty; a plain value of an older setting is compared as a plain entry).
// Unreadable: the file could not be read and typed is not the master
// password.
LogonCheck checkPassword(const CString& file, const std::string& typed, const std::string& master);

// What OK of the logon dialog does, with the messages shown through app:
// true when the dialog may end with OK.
bool logonOnOK(vq::AppServices* app, const std::string& typed, const std::string& master,
               const std::string& initial);

// What OK of the change-password dialog does: true when the dialog may end
// (the new password written, or the failure to write it shown). A password
// longer than the logon reads (kMaxTypedPassword) is refused.
bool chgPasswordOnOK(vq::AppServices* app, const std::string& newPassword, const std::string& confirm);
