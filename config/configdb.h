// The configuration database's objects and their inner working.
//
// The program relies on these objects: views viewFinalConfig,
// viewInsOverrides, viewSystemOverrides, viewconfigwithgroups,
// view_practices_used_and_available; procedures
// dbo.Insert_Or_Update_Config_Values, dbo.Insert_Or_Update_Ins_Overrides,
// dbo.Insert_Or_Update_System_Overrides; tables ConfigLevel, VqINS, Practice,
// configvalues, validvalues, no_npi, scrubRulesToEnforce. Behind them, the
// values of the three levels live in configdetail, insoverrides and
// systemoverrides, and the tag definitions in configtags, configcategory and
// configgroup.
//
// Keys compare without regard to case, as on SQL Server's default
// collation: COLLATE NOCASE in the embedded database, a case-insensitive ICU
// collation on PostgreSQL. The server schemas are the scripts under
// config/sql/; the embedded database gets the same objects from
// createSchema, and its procedures run in code (callProcedure).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/db.h"

namespace ConfigDb {

enum class Procedure { ConfigValues, InsOverrides, SystemOverrides };

// "dbo.Insert_Or_Update_Config_Values" and the others.
const char* procedureName(Procedure p);
// Arguments in order: practice, insurance, tag, value (ConfigValues);
// insurance, tag, value (InsOverrides); tag, value (SystemOverrides).
// Throws vq::db::DbError.
void callProcedure(vq::db::Connection& c, Procedure p, const std::vector<std::string>& args);

// True when the database holds the configuration objects.
bool hasSchema(vq::db::Connection& c);
// Creates every object and the seed rows (levels, valid values) in an
// embedded database. Throws vq::db::DbError.
void createSchema(vq::db::Connection& c);

// Adds the rows of a seed file (practices, insurances, parameter sets) to a
// new database. A missing file adds nothing. Parameter files it names are
// read relative to dataDir. Throws vq::db::DbError on a database error;
// problems with the file itself are logged and the line skipped.
void applySeedFile(vq::db::Connection& c, const std::string& seedFile, const std::string& dataDir);

// Name of the seed file in the data folder.
constexpr const char* kSeedFileName = "configSeed.ctl";

// Opens the embedded configuration database named by fileName in dataDir,
// creating it (owner-only, schema, seed rows, and the data folder's seed
// file) when it does not exist or is empty. A creation that fails leaves no
// file behind. Throws vq::db::DbError.
std::unique_ptr<vq::db::Connection> openEmbedded(const std::string& fileName, const std::string& dataDir);
// The same for a database that exists already: a file that is missing or
// empty is an error (DbError saying so), and nothing is created.
std::unique_ptr<vq::db::Connection> openEmbeddedExisting(const std::string& fileName, const std::string& dataDir);

}  // namespace ConfigDb
