#include "config/configdb.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "config/cfgparam.h"
#include "platform/paths.h"
#include "tables/ctlfile.h"

namespace ConfigDb {

namespace {

// The embedded schema; config/sql/ holds the same objects for the servers.
// Lengths are checked as the servers' column types check them, so a value a
// server would refuse is refused here too.
constexpr const char* kSchema = R"SQL(
CREATE TABLE ConfigLevel (
  configLevel VARCHAR(1) NOT NULL COLLATE NOCASE PRIMARY KEY CHECK (length(configLevel) <= 1),
  descr VARCHAR(50));
CREATE TABLE VqINS (
  Ins VARCHAR(50) NOT NULL COLLATE NOCASE PRIMARY KEY CHECK (length(Ins) <= 50),
  Description VARCHAR(100) COLLATE NOCASE);
CREATE TABLE Practice (
  Practice VARCHAR(50) NOT NULL COLLATE NOCASE PRIMARY KEY CHECK (length(Practice) <= 50),
  Description VARCHAR(100) COLLATE NOCASE,
  practiceFolder VARCHAR(255),
  defaultPractice VARCHAR(1) COLLATE NOCASE,
  lastIns VARCHAR(50) COLLATE NOCASE,
  npi VARCHAR(50),
  noCrossover VARCHAR(1) COLLATE NOCASE,
  sqlCatalog VARCHAR(128) COLLATE NOCASE);
CREATE TABLE configvalues (
  Practice VARCHAR(50) NOT NULL COLLATE NOCASE CHECK (length(Practice) <= 50),
  Ins VARCHAR(50) NOT NULL COLLATE NOCASE CHECK (length(Ins) <= 50),
  PRIMARY KEY (Practice, Ins));
CREATE TABLE configdetail (
  Practice VARCHAR(50) NOT NULL COLLATE NOCASE,
  Ins VARCHAR(50) NOT NULL COLLATE NOCASE,
  tag VARCHAR(50) NOT NULL COLLATE NOCASE CHECK (length(tag) <= 50),
  value VARCHAR(4000) CHECK (length(value) <= 4000),
  PRIMARY KEY (Practice, Ins, tag),
  FOREIGN KEY (Practice, Ins) REFERENCES configvalues (Practice, Ins));
CREATE TABLE insoverrides (
  Ins VARCHAR(50) NOT NULL COLLATE NOCASE CHECK (length(Ins) <= 50),
  tag VARCHAR(50) NOT NULL COLLATE NOCASE CHECK (length(tag) <= 50),
  value VARCHAR(4000) CHECK (length(value) <= 4000),
  PRIMARY KEY (Ins, tag));
CREATE TABLE systemoverrides (
  tag VARCHAR(50) NOT NULL COLLATE NOCASE PRIMARY KEY CHECK (length(tag) <= 50),
  value VARCHAR(4000) CHECK (length(value) <= 4000));
CREATE TABLE configcategory (categoryid INTEGER PRIMARY KEY, categorydescr VARCHAR(100));
CREATE TABLE configgroup (groupid INTEGER PRIMARY KEY, groupdescr VARCHAR(100));
CREATE TABLE configtags (
  tag VARCHAR(50) NOT NULL COLLATE NOCASE PRIMARY KEY,
  length INTEGER,
  valkey VARCHAR(50) COLLATE NOCASE,
  mandatory VARCHAR(5),
  categoryid INTEGER REFERENCES configcategory (categoryid),
  prompt VARCHAR(255),
  groupid INTEGER REFERENCES configgroup (groupid));
CREATE TABLE validvalues (
  valkey VARCHAR(50) NOT NULL COLLATE NOCASE,
  value VARCHAR(50) NOT NULL COLLATE NOCASE,
  "desc" VARCHAR(100),
  PRIMARY KEY (valkey, value));
CREATE TABLE practicesources (practice_source VARCHAR(128) NOT NULL COLLATE NOCASE PRIMARY KEY);
CREATE TABLE no_npi (
  schedule VARCHAR(50) COLLATE NOCASE,
  medicaid_id VARCHAR(50) NOT NULL COLLATE NOCASE PRIMARY KEY,
  description VARCHAR(100));
CREATE TABLE scrubRulesToEnforce (
  insuranceCompany VARCHAR(100) NOT NULL COLLATE NOCASE,
  testProcedure VARCHAR(20) NOT NULL COLLATE NOCASE,
  ruleType VARCHAR(20) COLLATE NOCASE,
  ruleDescription VARCHAR(255),
  startDate VARCHAR(10),
  endDate VARCHAR(10),
  comments VARCHAR(255),
  compareProcedure VARCHAR(20) COLLATE NOCASE,
  neededModifier VARCHAR(10) COLLATE NOCASE);

CREATE VIEW viewSystemOverrides AS
  SELECT tag, value, 's' AS lvl FROM systemoverrides;
CREATE VIEW viewInsOverrides AS
  SELECT Ins AS ins, tag, value, 'i' AS lvl FROM insoverrides;
-- Every tag of a configured pair with the value of the highest level that
-- defines it: a system override over an insurance override over the pair's
-- own value.
CREATE VIEW viewFinalConfig AS
  SELECT k.Practice AS practice, k.Ins AS ins, k.tag AS tag,
         CASE WHEN s.tag IS NOT NULL THEN s.value WHEN o.tag IS NOT NULL THEN o.value ELSE d.value END AS value,
         CASE WHEN s.tag IS NOT NULL THEN 's' WHEN o.tag IS NOT NULL THEN 'i' ELSE 'c' END AS lvl
  FROM (SELECT Practice, Ins, tag FROM configdetail
        UNION SELECT cv.Practice, cv.Ins, io.tag FROM configvalues cv JOIN insoverrides io ON io.Ins = cv.Ins
        UNION SELECT cv.Practice, cv.Ins, so.tag FROM configvalues cv CROSS JOIN systemoverrides so) k
  LEFT JOIN systemoverrides s ON s.tag = k.tag
  LEFT JOIN insoverrides o ON o.Ins = k.Ins AND o.tag = k.tag
  LEFT JOIN configdetail d ON d.Practice = k.Practice AND d.Ins = k.Ins AND d.tag = k.tag;
CREATE VIEW viewconfigwithgroups AS
  SELECT t.tag, t.length, t.valkey, t.mandatory, c.categorydescr, t.prompt, g.groupdescr
  FROM configtags t
  LEFT JOIN configcategory c ON c.categoryid = t.categoryid
  LEFT JOIN configgroup g ON g.groupid = t.groupid;
CREATE VIEW view_practices_used_and_available AS
  SELECT practice_source FROM practicesources
  UNION SELECT sqlCatalog FROM Practice WHERE sqlCatalog IS NOT NULL AND sqlCatalog <> '';

INSERT INTO ConfigLevel (configLevel, descr) VALUES
  ('C', 'Configuration'), ('I', 'Insurance override'), ('S', 'System override');
INSERT INTO validvalues (valkey, value, "desc") VALUES
  ('YN', 'Y', 'Yes'), ('YN', 'N', 'No'), ('NONPISCHEDULE', 'DEFAULT', 'Default schedule');
)SQL";

std::vector<std::string> fields(const CString& line, std::size_t n) {
    // The first n - 1 fields end at ","; the last takes the rest of the line.
    std::vector<std::string> out;
    std::string s = line.str();
    std::size_t pos = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        std::size_t c = s.find(',', pos);
        if (c == std::string::npos) break;
        out.push_back(s.substr(pos, c - pos));
        pos = c + 1;
    }
    out.push_back(s.substr(pos));
    for (auto& f : out) {
        CString t(f);
        stripSpace(t);
        f = t.str();
    }
    return out;
}

// Calls f for every data line of a section of the seed file.
template <class F>
void forSection(std::istream& in, const char* name, F f) {
    std::string start = std::string("<START_") + name + ">", end = std::string("<END_") + name + ">";
    bool notFound = readStartTag(in, CString(start));
    CString line;
    while (readFileWithTagNoUpper(in, notFound, CString(end), line)) f(line);
}

}  // namespace

const char* procedureName(Procedure p) {
    switch (p) {
        case Procedure::ConfigValues: return "dbo.Insert_Or_Update_Config_Values";
        case Procedure::InsOverrides: return "dbo.Insert_Or_Update_Ins_Overrides";
        case Procedure::SystemOverrides: return "dbo.Insert_Or_Update_System_Overrides";
    }
    return "";
}

void callProcedure(vq::db::Connection& c, Procedure p, const std::vector<std::string>& args) {
    std::size_t want = p == Procedure::ConfigValues ? 4 : p == Procedure::InsOverrides ? 3 : 2;
    if (args.size() != want) throw vq::db::DbError(std::string(procedureName(p)) + ": wrong number of arguments");
    std::vector<vq::db::Param> params(args.begin(), args.end());
    const vq::db::Dialect& d = c.dialect();
    std::string call = d.procedureCall(procedureName(p), static_cast<int>(want));
    if (!call.empty()) {
        vq::db::execute(c, call, params);
        return;
    }
    // The embedded database has no procedures: the same effect in code.
    switch (p) {
        case Procedure::ConfigValues:
            vq::db::execute(c, d.upsert("configvalues", {"Practice", "Ins"}, {}), {params[0], params[1]});
            vq::db::execute(c, d.upsert("configdetail", {"Practice", "Ins", "tag"}, {"value"}), params);
            break;
        case Procedure::InsOverrides:
            vq::db::execute(c, d.upsert("insoverrides", {"Ins", "tag"}, {"value"}), params);
            break;
        case Procedure::SystemOverrides:
            vq::db::execute(c, d.upsert("systemoverrides", {"tag"}, {"value"}), params);
            break;
    }
}

bool hasSchema(vq::db::Connection& c) {
    if (c.dialect().kind == vq::db::Dialect::Kind::Sqlite)
        return !vq::db::query(c, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'ConfigLevel'").empty();
    try {
        vq::db::query(c, c.dialect().firstRowOnly("SELECT configLevel FROM ConfigLevel"));
        return true;
    } catch (const vq::db::DbError&) {
        return false;
    }
}

void createSchema(vq::db::Connection& c) { c.execScript(kSchema); }

void applySeedFile(vq::db::Connection& c, const std::string& seedFile, const std::string& dataDir) {
    std::ifstream in(seedFile, std::ios::binary);
    if (!in) return;
    const vq::db::Dialect& d = c.dialect();
    forSection(in, "SEED_INSURANCE", [&](const CString& line) {
        auto f = fields(line, 2);
        if (f[0].empty()) return;
        vq::db::execute(c, d.upsert("VqINS", {"Ins"}, {"Description"}), {f[0], f.size() > 1 ? f[1] : ""});
    });
    forSection(in, "SEED_PRACTICE", [&](const CString& line) {
        auto f = fields(line, 8);
        if (f[0].empty()) return;
        f.resize(8);
        std::vector<vq::db::Param> p(f.begin(), f.end());
        vq::db::execute(c,
                        d.upsert("Practice", {"Practice"},
                                 {"Description", "practiceFolder", "defaultPractice", "lastIns", "npi", "noCrossover",
                                  "sqlCatalog"}),
                        p);
    });
    forSection(in, "SEED_CONFIG", [&](const CString& line) {
        auto f = fields(line, 3);
        if (f.size() < 3 || f[0].empty() || f[1].empty()) return;
        std::vector<ConfigParam::CfgRecord> recs;
        std::string err;
        if (!vq::readTagValueFile(vq::resolvePath(f[2], dataDir), "c", recs, &err)) {
            outputSystemError(CString("Configuration seed file " + seedFile + ": " + err));
            return;
        }
        for (const auto& r : recs) callProcedure(c, Procedure::ConfigValues, {f[0], f[1], r.tag, r.value});
    });
    forSection(in, "SEED_VALUES", [&](const CString& line) {
        auto f = fields(line, 4);
        if (f.size() < 4 || f[0].empty() || f[1].empty() || f[2].empty()) return;
        callProcedure(c, Procedure::ConfigValues, {f[0], f[1], f[2], f[3]});
    });
}

std::unique_ptr<vq::db::Connection> openEmbedded(const std::string& fileName, const std::string& dataDir) {
    if (!vq::isSafeFileName(fileName))
        throw vq::db::DbError("the embedded database must be named by a file name in the data folder, not \"" +
                              fileName + "\"");
    if (dataDir.empty()) throw vq::db::DbError("no data folder is set");
    std::string path = vq::resolvePath(fileName, dataDir);
    struct stat st;
    bool isNew = ::stat(path.c_str(), &st) != 0 || st.st_size == 0;
    if (!isNew) return vq::db::openSqlite(path);

    // Created here, owner-only: the database holds the practice-database
    // password among its parameters.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool createdHere = fd >= 0;
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    } else if (errno != EEXIST) {
        throw vq::db::DbError("cannot create database file " + path + ": " + std::strerror(errno));
    }
    try {
        auto c = vq::db::openSqlite(path);
        vq::db::Transaction tx(*c);
        // Another copy may have made it between our look and our lock.
        if (!hasSchema(*c)) {
            createSchema(*c);
            applySeedFile(*c, vq::joinPath(dataDir, kSeedFileName), dataDir);
        }
        tx.commit();
        return c;
    } catch (...) {
        if (createdHere) ::unlink(path.c_str());
        throw;
    }
}

}  // namespace ConfigDb
