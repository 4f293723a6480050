/*
 * Creates, seeds and opens the embedded configuration database, and stores single parameters there
 * or on a server. When openEmbedded finds no usable file it creates one, then runs the schema
 * script and the seed file inside one transaction, so the database ends up complete or not set up
 * at all. Seeded parameters go through callProcedure, the same function that CCfgParam::saveToFile
 * uses, so both follow the same storage rules. The functions share no state beyond the connection
 * passed to them, and database failures leave as DbError.
 */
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
-- The tag definitions of the settings form: its four tabs, their groups,
-- and every tag with its length or list of values.
INSERT INTO configcategory (categoryid, categorydescr) VALUES
  (1, 'Practice'),
  (2, 'Optional'),
  (3, 'Standard'),
  (4, 'Test');
INSERT INTO configgroup (groupid, groupdescr) VALUES
  (1, '1 General Settings'),
  (2, '2 Claims Sent through the internet'),
  (3, '3 Auto Posting ERA Settings'),
  (4, '4 Secondary claim Settings'),
  (5, '5 Medicare Secondary only'),
  (6, '6 Medicaid Settings'),
  (7, '7 Medicaid Clinic Settings'),
  (8, '8 Physical Address Override'),
  (9, 'Advanced replacement control'),
  (10, 'Claims Sent through a modem'),
  (11, 'General Optional settings'),
  (12, 'SQL Payment settings'),
  (13, 'Secondary Payments'),
  (14, 'Billing Software '),
  (15, 'Insurance Control'),
  (16, 'NPI Settings'),
  (17, 'Remittance System Control '),
  (18, 'System Control'),
  (19, 'System Control '),
  (20, 'Test');
INSERT INTO configtags (tag, length, valkey, mandatory, categoryid, prompt, groupid) VALUES
  ('billfiledir', 255, NULL, 'False', 1, 'billing file folder', 1),
  ('vqbasepath', 255, NULL, 'False', 1, 'base folder', 1),
  ('contactname', 80, NULL, 'False', 1, 'contact name', 1),
  ('contactphone', 80, NULL, 'False', 1, 'contact phone', 1),
  ('faccodequalif', 80, NULL, 'False', 1, 'facility code qualifier', 1),
  ('name', 80, NULL, 'True', 1, 'configuration name', 1),
  ('patsigsource', 80, NULL, 'False', 1, 'patient signature source', 1),
  ('practicename', 80, NULL, 'False', 1, 'practice name', 1),
  ('rptname', 80, NULL, 'False', 1, 'report name', 1),
  ('sendid_isa06', 80, NULL, 'False', 1, 'sender id (ISA06)', 1),
  ('sentbyvarnoquiste', NULL, 'YN', 'False', 1, 'sent by Varnoquiste?', 1),
  ('submitter_name', 80, NULL, 'False', 1, 'submitter name', 1),
  ('versionsetting', NULL, 'VERSIONSETTING', 'False', 1, 'version setting', 1),
  ('claimsfilename', 255, NULL, 'False', 1, 'claims file name', 2),
  ('downloaddir', 255, NULL, 'False', 1, 'download folder', 2),
  ('webconnect', NULL, 'YN', 'False', 1, 'sent through the internet?', 2),
  ('clm01value', 80, NULL, 'False', 1, 'CLM01 value', 3),
  ('ref6rvalue', 80, NULL, 'False', 1, 'REF*6R value', 3),
  ('refeavalue', 80, NULL, 'False', 1, 'REF*EA value', 3),
  ('inspayrate', 80, NULL, 'False', 1, 'insurance pay rate', 4),
  ('primpayorid', 80, NULL, 'False', 1, 'primary payer id', 4),
  ('secpayzeroisdeduct', NULL, 'YN', 'False', 1, 'zero secondary payment is deductible?', 4),
  ('totpayasline1', NULL, 'YN', 'False', 1, 'total payment as line 1?', 4),
  ('useprimpayorid', NULL, 'YN', 'False', 1, 'use primary payer id?', 4),
  ('reasonsec', 80, NULL, 'False', 1, 'reason for secondary', 5),
  ('factbl', 255, NULL, 'False', 1, 'facility table', 6),
  ('loc', 80, NULL, 'False', 1, 'location', 6),
  ('ninetyday', 80, NULL, 'False', 1, 'ninety-day rule', 6),
  ('ninetyday2', 80, NULL, 'False', 1, 'ninety-day rule 2', 6),
  ('nonpitbl', 255, NULL, 'False', 1, 'NoNPI table', 6),
  ('saexcp', 80, NULL, 'False', 1, 'service authorization exception', 6),
  ('frequencycode', 80, NULL, 'False', 1, 'frequency code', 7),
  ('onlyrate', 80, NULL, 'False', 1, 'only rate', 7),
  ('pos', 80, NULL, 'False', 1, 'place of service', 7),
  ('primwocontpttype', 80, NULL, 'False', 1, 'primary without contract patient type', 7),
  ('primwocontyn', NULL, 'YN', 'False', 1, 'primary without contract?', 7),
  ('proctbl', 255, NULL, 'False', 1, 'procedure table', 7),
  ('ratematch1', 80, NULL, 'False', 1, 'rate match 1', 7),
  ('ratematch2', 80, NULL, 'False', 1, 'rate match 2', 7),
  ('ratematch3', 80, NULL, 'False', 1, 'rate match 3', 7),
  ('ratematch4', 80, NULL, 'False', 1, 'rate match 4', 7),
  ('ratematch5', 80, NULL, 'False', 1, 'rate match 5', 7),
  ('revenuecode', 80, NULL, 'False', 1, 'revenue code', 7),
  ('physicalAdd1', 80, NULL, 'False', 1, 'address line 1', 8),
  ('physicalAdd2', 80, NULL, 'False', 1, 'address line 2', 8),
  ('physicalCity', 80, NULL, 'False', 1, 'city', 8),
  ('physicalName', 80, NULL, 'False', 1, 'name', 8),
  ('physicalState', 80, NULL, 'False', 1, 'state', 8),
  ('physicalZip', 80, NULL, 'False', 1, 'zip code', 8),
  ('rplctltbl', 255, NULL, 'False', 2, 'replacement control table', 9),
  ('rplvaluestbl', 255, NULL, 'False', 2, 'replacement values table', 9),
  ('downloadprotocol', 80, NULL, 'False', 2, 'download protocol', 10),
  ('modphone', 80, NULL, 'False', 2, 'modem phone number', 10),
  ('modretries', 80, NULL, 'False', 2, 'modem retries', 10),
  ('modwait', 80, NULL, 'False', 2, 'modem wait', 10),
  ('uploadprotocol', 80, NULL, 'False', 2, 'upload protocol', 10),
  ('nogroup', NULL, 'YN', 'False', 2, 'no group?', 11),
  ('onediag', NULL, 'YN', 'False', 2, 'one diagnosis?', 11),
  ('practice_tax_type', 80, NULL, 'False', 2, 'practice tax type', 11),
  ('procreplace', 255, NULL, 'False', 2, 'procedure replacement table', 11),
  ('taxidtbl', 255, NULL, 'False', 2, 'tax id table', 11),
  ('useacceptassign', NULL, 'YN', 'False', 2, 'Always accept assignment?', 11),
  ('allowinsminadj', NULL, 'YN', 'False', 2, 'allow insurance minimum adjustment?', 12),
  ('billovrallowforline', NULL, 'YN', 'False', 2, 'bill override allowed for line?', 12),
  ('dlinkpay', NULL, 'YN', 'False', 2, 'payments from the practice database?', 12),
  ('incclaimlvlpay', NULL, 'YN', 'False', 2, 'include claim-level payment?', 12),
  ('mustovrallowif0pay', NULL, 'YN', 'False', 2, 'override allowed if zero payment?', 12),
  ('nocustorigref', NULL, 'YN', 'False', 2, 'no custom original reference?', 12),
  ('nopayoverride', NULL, 'YN', 'False', 2, 'no payment override?', 12),
  ('priminspayonly', NULL, 'YN', 'False', 2, 'primary insurance payment only?', 12),
  ('scrubber', NULL, 'YN', 'False', 2, 'scrubber', 12),
  ('sqlclaimpayonly', NULL, 'YN', 'False', 2, 'claim payment only?', 12),
  ('sqldeductnote', NULL, 'YN', 'False', 2, 'deductible note?', 12),
  ('sqltranovr', NULL, 'YN', 'False', 2, 'transaction override?', 12),
  ('suppressAdjudDate', NULL, 'YN', 'False', 2, 'suppress adjudication date?', 12),
  ('sqldatasource', 80, NULL, 'False', 2, 'SQL data source', 12),
  ('sqlpass', 80, NULL, 'False', 2, 'SQL password', 12),
  ('paymatch1', 80, NULL, 'False', 2, 'pay match 1', 13),
  ('paymatch2', 80, NULL, 'False', 2, 'pay match 2', 13),
  ('paymatch3', 80, NULL, 'False', 2, 'pay match 3', 13),
  ('paymatch4', 80, NULL, 'False', 2, 'pay match 4', 13),
  ('paymatch5', 80, NULL, 'False', 2, 'pay match 5', 13),
  ('paytbl', 255, NULL, 'False', 2, 'pay table', 13),
  ('soft', 80, NULL, 'False', 3, 'billing software', 14),
  ('softvrs', 80, NULL, 'False', 3, 'billing software version', 14),
  ('DME', NULL, 'YN', 'False', 3, 'durable medical equipment?', 15),
  ('ins_payor_name', 80, NULL, 'False', 3, 'insurance payer name', 15),
  ('insdir', 80, NULL, 'False', 3, 'insurance folder', 15),
  ('inspayorid', 80, NULL, 'False', 3, 'insurance payer id', 15),
  ('instype', 80, NULL, 'False', 3, 'insurance type', 15),
  ('noadjallowed', NULL, 'YN', 'False', 3, 'no adjustment allowed?', 15),
  ('onebatch', NULL, 'YESNO', 'False', 3, 'send only one batch per transmission', 15),
  ('specid', NULL, 'SPECID', 'True', 3, 'X12 version id', 15),
  ('usevqpayorname', NULL, 'YN', 'False', 3, 'use Varnoquiste payer name?', 15),
  ('useinspayorid', NULL, 'YN', 'False', 3, 'use insurance payer id?', 15),
  ('prefix', 80, NULL, 'False', 3, 'prefix', 15),
  ('providtype', 80, NULL, 'False', 3, 'provider id type', 15),
  ('provlictypectl', 80, NULL, 'False', 3, 'provider licence type table', 15),
  ('provtbl', 80, NULL, 'False', 3, 'provider table', 15),
  ('recname_gs03', 80, NULL, 'False', 3, 'receiver id (GS03)', 15),
  ('recname_isa08', 80, NULL, 'True', 3, 'receiver id (ISA08)', 15),
  ('recname_NM109_40', 80, NULL, 'False', 3, 'receiver id (NM109)', 15),
  ('recname_short', 80, NULL, 'False', 3, 'receiver short name', 15),
  ('rectype', 80, NULL, 'False', 3, 'receiver type', 15),
  ('sendid_isa06_ovr', 80, NULL, 'False', 3, 'sender id override (ISA06)', 15),
  ('sendtype_isa05', 80, NULL, 'False', 3, 'sender id qualifier (ISA05)', 15),
  ('taxonomy', 80, NULL, 'False', 3, 'taxonomy', 15),
  ('npi', 80, NULL, 'False', 3, 'send NPI?', 16),
  ('npinm109', 80, NULL, 'False', 3, 'NPI in NM109', 16),
  ('npiref', NULL, 'NPIREF', 'True', 3, 'Put NPI in ref02', 16),
  ('extracrlf', 80, NULL, 'False', 3, 'extra line ends', 17),
  ('keepcasco', NULL, 'YN', 'False', 3, 'keep CAS CO?', 17),
  ('remitchartreplace', NULL, 'YN', 'False', 3, 'replace chart number?', 17),
  ('ansicomponent', NULL, 'ANSICOMPONENT', 'True', 3, 'component separator (usually *)', 18),
  ('ansielement', NULL, 'ANSIELEMENT', 'True', 3, 'element separator (usually :)', 18),
  ('ansilineend', NULL, 'ANSILINEEND', 'True', 3, 'end of line indicator(usually ~)', 18),
  ('errctl', 80, NULL, 'False', 3, 'error control table', 18),
  ('rptctl', 80, NULL, 'False', 3, 'report control table', 18),
  ('newlinetbl', 80, NULL, 'False', 3, 'new-line table', 18),
  ('ICD10_Start', 80, NULL, 'False', 3, 'Date to Start Using ICD 10', 19),
  ('test', NULL, 'TESTFLAG', 'True', 4, 'test flag', 20);
INSERT INTO validvalues (valkey, value, "desc") VALUES
  ('YESNO', 'YES', 'Yes'), ('YESNO', 'NO', 'No'), ('TESTFLAG', 'T', 'Test'), ('TESTFLAG', 'P', 'Production'),
  ('SPECID', '004010X098A1', '4010 professional'), ('SPECID', '005010X222A1', '5010 professional'),
  ('VERSIONSETTING', 'SET10', 'Version rules 10'), ('VERSIONSETTING', 'SET12', 'Version rules 12'),
  ('ANSICOMPONENT', '*', 'Asterisk'), ('ANSIELEMENT', ':', 'Colon'), ('ANSILINEEND', '~', 'Tilde'),
  ('NPIREF', 'T', 'NPI and tax id');
)SQL";

// Always returns at least one element, so callers may read f[0] without a size test; every later
// index needs one, because a line with too few commas gives fewer than n fields. For example,
// "P1,INS1,NOTE,a,b" with n = 4 gives "P1", "INS1", "NOTE" and "a,b": the comma inside the value
// survives. With n = 3 the same line would give "P1", "INS1" and "NOTE,a,b".
std::vector<std::string> fields(const CString& line, std::size_t n) {
    // The first n - 1 fields end at ","; the last takes the rest of the line.
    std::vector<std::string> out;
    std::string s = line.str();
    std::size_t pos = 0;
    // Written as i + 1 < n because n is unsigned: n - 1 would wrap to a huge number for n = 0. The
    // loop cuts at most n - 1 times and stops early when the commas run out.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        std::size_t c = s.find(',', pos);
        if (c == std::string::npos) break;
        out.push_back(s.substr(pos, c - pos));
        pos = c + 1;
    }
    // After a trailing comma pos equals the length of s, which substr accepts, giving an empty
    // string. So "A," with n = 2 yields "A" and "", while "A" yields one field; the callers' size
    // tests rely on that difference.
    out.push_back(s.substr(pos));
    // stripSpace works on a CString in place, hence the round trip through t. It runs after the
    // cutting, so each field is treated separately and the emptiness tests of the callers see the
    // stripped text.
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
    // The name is wrapped into both markers: "SEED_CONFIG" becomes "<START_SEED_CONFIG>" and
    // "<END_SEED_CONFIG>". A section name in applySeedFile must therefore match the seed file's
    // markers without their START_ and END_ parts.
    std::string start = std::string("<START_") + name + ">", end = std::string("<END_") + name + ">";
    bool notFound = readStartTag(in, CString(start));
    // One buffer serves every line of the section. f receives it by reference and must copy
    // whatever it wants to keep past its own return, as fields does.
    CString line;
    while (readFileWithTagNoUpper(in, notFound, CString(end), line)) f(line);
}

}  // namespace

// The text serves both as the name handed to the dialect to build a call and as the prefix of the
// argument-count error. The switch has no default branch, so a compiler can warn when a new
// enumerator lacks a case; callProcedure then needs a matching count and branch too.
const char* procedureName(Procedure p) {
    switch (p) {
        case Procedure::ConfigValues: return "dbo.Insert_Or_Update_Config_Values";
        case Procedure::InsOverrides: return "dbo.Insert_Or_Update_Ins_Overrides";
        case Procedure::SystemOverrides: return "dbo.Insert_Or_Update_System_Overrides";
    }
    return "";
}

// Stores one parameter. args holds the level's keys, then the tag, then the value, and is bound by
// position, so the order matters as much as the count. No transaction is opened here: a caller
// storing several parameters, or needing the two statements of ConfigValues to stand or fall
// together, must hold one, as saveToFile and openEmbedded do.
void callProcedure(vq::db::Connection& c, Procedure p, const std::vector<std::string>& args) {
    // Practice, insurance, tag and value make 4; an insurance override drops the practice, leaving
    // 3; a system override has just tag and value, 2.
    std::size_t want = p == Procedure::ConfigValues ? 4 : p == Procedure::InsOverrides ? 3 : 2;
    // Checked before any SQL runs, so a wrong count changes nothing, and params[0] and params[1]
    // below are known to exist. Throwing DbError lets callers handle it like a database failure;
    // saveToFile turns it into false.
    if (args.size() != want) throw vq::db::DbError(std::string(procedureName(p)) + ": wrong number of arguments");
    std::vector<vq::db::Param> params(args.begin(), args.end());
    const vq::db::Dialect& d = c.dialect();
    std::string call = d.procedureCall(procedureName(p), static_cast<int>(want));
    // A non-empty text means the dialect can call the procedure, which then does the whole job. An
    // empty one selects the table-by-table branch below.
    if (!call.empty()) {
        vq::db::execute(c, call, params);
        return;
    }
    // The embedded database has no procedures: the same effect in code.
    switch (p) {
        case Procedure::ConfigValues:
            // The pair comes first because configdetail has a foreign key to configvalues. The
            // list of columns to update is empty since the table has only its two key columns, and
            // just the first two parameters are bound. Storing a second tag for the same pair
            // meets an existing row here, which is why this is an upsert and not a plain insert.
            vq::db::execute(c, d.upsert("configvalues", {"Practice", "Ins"}, {}), {params[0], params[1]});
            // All four parameters are bound in the order key columns, then value column. The key
            // ignores case, so "NPI" and "npi" are the same row and the later value replaces the
            // earlier one.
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
    // SQLite can be asked through its catalogue, so a missing table is an empty result and not a
    // failed statement; that suits openEmbedded, which asks inside an open transaction. The name
    // comparison is case-sensitive and must keep the spelling used in kSchema.
    if (c.dialect().kind == vq::db::Dialect::Kind::Sqlite)
        return !vq::db::query(c, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'ConfigLevel'").empty();
    try {
        // Only whether the statement runs counts, not what it returns: a ConfigLevel table without
        // rows still answers true. One row at most is requested because the data is not used.
        vq::db::query(c, c.dialect().firstRowOnly("SELECT configLevel FROM ConfigLevel"));
        return true;
    } catch (const vq::db::DbError&) {
        // Any DbError ends here, so false means that the table could not be read, whatever the
        // cause.
        return false;
    }
}

// Runs the script once on an empty database: its CREATE statements have no IF NOT EXISTS, so a
// second run would fail. The script also inserts the built-in levels, tag definitions and valid
// values, which are thus present even without a seed file. In viewFinalConfig the test is on the
// tag, not the value: with "N" in configdetail and "Y" in insoverrides the view gives "Y" at level
// "i", and an override holding NULL would still win.
void createSchema(vq::db::Connection& c) { c.execScript(kSchema); }

// Fills a new database from the site's seed file. Rows are written by upsert, so a repeated key
// replaces the earlier values instead of failing. Nothing is committed here; a DbError passes
// through to the caller, whose transaction covers all the sections.
void applySeedFile(vq::db::Connection& c, const std::string& seedFile, const std::string& dataDir) {
    std::ifstream in(seedFile, std::ios::binary);
    // The seed file is optional: without it the database keeps just the rows of the schema script.
    if (!in) return;
    const vq::db::Dialect& d = c.dialect();
    forSection(in, "SEED_INSURANCE", [&](const CString& line) {
        auto f = fields(line, 2);
        // An empty string satisfies NOT NULL, so the table itself would accept a blank key; this
        // test is what skips such lines.
        if (f[0].empty()) return;
        vq::db::execute(c, d.upsert("VqINS", {"Ins"}, {"Description"}), {f[0], f.size() > 1 ? f[1] : ""});
    });
    forSection(in, "SEED_PRACTICE", [&](const CString& line) {
        auto f = fields(line, 8);
        if (f[0].empty()) return;
        // Pads short lines so that there is one parameter for each of the eight columns: "P1,Main"
        // becomes those two values and six empty strings. These are stored as empty text, not
        // NULL, which is why view_practices_used_and_available filters out both for sqlCatalog.
        f.resize(8);
        std::vector<vq::db::Param> p(f.begin(), f.end());
        // The fields are bound by position: the key, then the seven columns in the order listed.
        // Changing the list changes the layout of a seed line, and the count of 8 above must
        // follow.
        vq::db::execute(c,
                        d.upsert("Practice", {"Practice"},
                                 {"Description", "practiceFolder", "defaultPractice", "lastIns", "npi", "noCrossover",
                                  "sqlCatalog"}),
                        p);
    });
    // Each line names a practice, an insurance and a parameter file. The schema does not tie
    // configvalues to Practice or VqINS, so the pair needs no line in the two sections above.
    forSection(in, "SEED_CONFIG", [&](const CString& line) {
        auto f = fields(line, 3);
        if (f.size() < 3 || f[0].empty() || f[1].empty()) return;
        std::vector<ConfigParam::CfgRecord> recs;
        std::string err;
        // An unreadable parameter file is reported and only its line is skipped; the rest of the
        // seeding goes on. A database error, by contrast, ends the seeding altogether.
        if (!vq::readTagValueFile(vq::resolvePath(f[2], dataDir), "c", recs, &err)) {
            outputSystemError(CString("Configuration seed file " + seedFile + ": " + err));
            return;
        }
        // The level of the record is not used: ConfigValues writes to configdetail, whose rows the
        // view reports as "c". The pair's row in configvalues is made along with its first record,
        // so a file without records leaves no trace of the pair.
        for (const auto& r : recs) callProcedure(c, Procedure::ConfigValues, {f[0], f[1], r.tag, r.value});
    });
    // Runs after SEED_CONFIG on purpose of order: a value given here replaces the one the same tag
    // got from a parameter file.
    forSection(in, "SEED_VALUES", [&](const CString& line) {
        auto f = fields(line, 4);
        // The value may be empty but its comma may not be missing: "P1,INS1,NOTE," stores an empty
        // value, while "P1,INS1,NOTE" has three fields and is skipped.
        if (f.size() < 4 || f[0].empty() || f[1].empty() || f[2].empty()) return;
        callProcedure(c, Procedure::ConfigValues, {f[0], f[1], f[2], f[3]});
    });
}

namespace {

// Both ways of opening go through this check, so they accept the same names and arrive at the same
// path. It touches no file, and refuses by throwing before anything is opened or created.
std::string embeddedPath(const std::string& fileName, const std::string& dataDir) {
    if (!vq::isSafeFileName(fileName))
        throw vq::db::DbError("the embedded database must be named by a file name in the data folder, not \"" +
                              fileName + "\"");
    if (dataDir.empty()) throw vq::db::DbError("no data folder is set");
    return vq::resolvePath(fileName, dataDir);
}

// Zero length counts as missing because a file that openEmbedded has just created is empty until
// its schema is written. A failing stat counts as missing too, whatever the reason; openEmbedded
// then learns the real cause from its own attempt to create the file.
bool isMissingOrEmpty(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) != 0 || st.st_size == 0;
}

}  // namespace

// Opens without ever setting up a database. The test comes first because SQLite takes a
// zero-length file for a valid empty database, so the absence of tables would show only at a later
// query.
std::unique_ptr<vq::db::Connection> openEmbeddedExisting(const std::string& fileName, const std::string& dataDir) {
    std::string path = embeddedPath(fileName, dataDir);
    if (isMissingOrEmpty(path))
        throw vq::db::DbError("there is no database \"" + fileName + "\" in the data folder " + dataDir);
    return vq::db::openSqlite(path);
}

// Opens the database, setting it up on first use. The returned connection belongs to the caller
// and has no transaction of this function left open.
std::unique_ptr<vq::db::Connection> openEmbedded(const std::string& fileName, const std::string& dataDir) {
    std::string path = embeddedPath(fileName, dataDir);
    // A file with content is opened as it is: neither the schema nor the seed file is applied
    // again, so later edits to the seed file do not reach an existing database.
    if (!isMissingOrEmpty(path)) return vq::db::openSqlite(path);

    // Created here, owner-only: the database holds the practice-database
    // password among its parameters.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // O_EXCL makes creation succeed for one caller only, so this flag tells whether the file is
    // ours to remove after a failure. If the file already exists, whether left empty earlier or
    // just made by another process, the code goes on and lets hasSchema decide what is still to
    // do.
    bool createdHere = fd >= 0;
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    } else if (errno != EEXIST) {
        throw vq::db::DbError("cannot create database file " + path + ": " + std::strerror(errno));
    }
    try {
        auto c = vq::db::openSqlite(path);
        // Declared after c so that it is destroyed before the connection it refers to. Schema and
        // seed rows share it, so other connections do not see a half-filled database.
        vq::db::Transaction tx(*c);
        // Another copy may have made it between our look and our lock.
        if (!hasSchema(*c)) {
            createSchema(*c);
            applySeedFile(*c, vq::joinPath(dataDir, kSeedFileName), dataDir);
        }
        // Also reached when hasSchema answered true, where it merely ends a transaction that wrote
        // nothing.
        tx.commit();
        return c;
    } catch (...) {
        // By now unwinding has destroyed the transaction and the connection, so the file is no
        // longer open here. Removing it lets the next call start afresh; a file this call did not
        // create is left alone, since another process may be using it. The original exception then
        // goes on to the caller.
        if (createdHere) ::unlink(path.c_str());
        throw;
    }
}

}  // namespace ConfigDb
