// Writes the data folder's connection table "connectionTable.ctl", which
// tells the programs where the configuration database is:
//   vqconntable [--data DIR] --server S --database D --user U [--check]
// The server is a host, host\instance or host,port; "SQLITE" names the
// embedded database (the database is then a file name in the data folder).
// The password is asked for on the terminal without echo (twice), or read
// as one line from standard input when that is not a terminal; it is never
// an argument. A user id of "trusted" or "TRUSTED" (integrated security)
// needs no password. The file is written owner read and write only, with
// the password scrambled by the installation's settings. With --check the
// values are tried first: the table is written only when they reach an
// existing configuration database. An embedded database that is not there
// yet is not created by the check (the desktop program makes it at its first
// start), so a mistyped name is reported rather than made.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "config/configdb.h"
#include "config/vqsql.h"
#include "platform/paths.h"
#include "tables/connection_info.h"
#include "tables/globals.h"
#include "tools/options.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: vqconntable [--data DIR] --server S --database D --user U [--check]\n"
                 "--check writes the table only when it reaches an existing configuration database.\n"
                 "The password is read without echo from the terminal, or as one line from standard input.\n");
    return 2;
}

termios gSaved;
bool gEchoOff = false;

void restoreEcho() {
    if (gEchoOff) ::tcsetattr(STDIN_FILENO, TCSANOW, &gSaved);
    gEchoOff = false;
}

void onSignal(int sig) {
    restoreEcho();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

bool readLine(std::string& line) {
    if (!std::getline(std::cin, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// Asks on the terminal with echo off; false when input ended.
bool askHidden(const std::string& prompt, std::string& answer) {
    std::fprintf(stderr, "%s", prompt.c_str());
    std::fflush(stderr);
    termios t;
    if (::tcgetattr(STDIN_FILENO, &t) == 0) {
        gSaved = t;
        t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        t.c_lflag |= ECHONL;
        gEchoOff = ::tcsetattr(STDIN_FILENO, TCSANOW, &t) == 0;
    }
    bool ok = readLine(answer);
    restoreEcho();
    return ok;
}

bool readPassword(const std::string& user, std::string& password) {
    if (!::isatty(STDIN_FILENO)) return readLine(password);
    ::signal(SIGINT, onSignal);
    ::signal(SIGTERM, onSignal);
    ::signal(SIGHUP, onSignal);
    std::string again;
    if (!askHidden("Password of " + user + ": ", password) || !askHidden("The same password again: ", again))
        return false;
    if (password != again) {
        std::fprintf(stderr, "vqconntable: the two passwords differ; nothing written\n");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string data, server, database, user;
    bool check = false;
    if (!vqdriver::parseOptions(argc, argv,
                                {{{"--data", &data}, {"--server", &server}, {"--database", &database}, {"--user", &user}},
                                 {{"--check", &check}}}))
        return usage();
    if (server.empty() || database.empty() || user.empty()) return usage();
    if (data.empty()) data = vq::programFolder() + "data/";
    setDataFolder(CString(data));
    // The scramble's shift is an installation setting.
    loadDataFolderSettings();

    SQLConnectionInfoValues v{CString(server), CString(database), CString(user), CString()};
    if (user != "trusted" && user != "TRUSTED") {
        std::string password;
        if (!readPassword(user, password)) {
            if (std::cin.eof()) std::fprintf(stderr, "vqconntable: no password given; nothing written\n");
            return 1;
        }
        v.password = CString(password);
    }
    std::string file = vq::resolvePath("connectionTable.ctl", sDataDir.str());
    std::string why;
    if (!connectionInfoCarried(v, &why)) {
        std::fprintf(stderr, "vqconntable: %s not written: %s\n", file.c_str(), why.c_str());
        return 1;
    }
    if (check) {
        // What the table holds reads back as v, so this is the connection
        // the new table gives.
        stSQLConnectionInfoValues = v;
        VqSQLHandler h = VqSQLHandler::getHandler();
        try {
            h.connectExisting();
        } catch (const VqConnectionError& e) {
            std::fprintf(stderr, "vqconntable: Connection Error: %s\n%s\n%s not written\n", e.boxText().c_str(), e.what(),
                         file.c_str());
            return 1;
        }
        if (!ConfigDb::hasSchema(h.getConnection())) {
            std::fprintf(stderr, "vqconntable: %s reaches a database without the configuration tables; %s not written\n",
                         h.description().c_str(), file.c_str());
            return 1;
        }
        std::printf("connected: %s\n", h.description().c_str());
    }
    if (!saveConnectionInfoTbl(CString(file), v, &why)) {
        std::fprintf(stderr, "vqconntable: %s not written: %s\n", file.c_str(), why.c_str());
        return 1;
    }
    std::printf("wrote %s (owner read and write only)\n", file.c_str());
    return 0;
}
