// Builds an embedded (SQLite) database from SQL scripts, in order:
//   vqdbinit OUT.db SCRIPT.sql...
// The build makes the demo practice-management database this way. OUT.db is
// replaced only when every script ran.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/db.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: vqdbinit OUT.db SCRIPT.sql...\n");
        return 2;
    }
    std::string out = argv[1], temp = out + ".building";
    std::remove(temp.c_str());
    try {
        vq::db::SqliteOptions o;
        o.create = true;
        auto c = vq::db::openSqlite(temp, o);
        vq::db::Transaction tx(*c);
        for (int i = 2; i < argc; ++i) {
            std::ifstream in(argv[i], std::ios::binary);
            if (!in) throw vq::db::DbError(std::string("cannot read ") + argv[i]);
            std::stringstream ss;
            ss << in.rdbuf();
            c->execScript(ss.str());
        }
        tx.commit();
    } catch (const vq::db::DbError& e) {
        std::fprintf(stderr, "vqdbinit: %s\n", e.what());
        std::remove(temp.c_str());
        return 1;
    }
    if (std::rename(temp.c_str(), out.c_str()) != 0) {
        std::perror("vqdbinit");
        return 1;
    }
    return 0;
}
