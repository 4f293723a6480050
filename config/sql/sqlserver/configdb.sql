-- The configuration database of Varnoquiste on SQL Server (T-SQL).
--
-- Run it once on an empty database, for instance:
--   sqlcmd -S server -d VQSQL -i configdb.sql
-- The program reaches the database through FreeTDS (setting OdbcDriver,
-- default "FreeTDS") with the server, database, login and scrambled
-- password of "connectionTable.ctl".
--
-- The objects are those of the embedded database and of the PostgreSQL
-- script. Key columns use a case-insensitive collation, as the program
-- expects whatever the server's default. Procedure parameters are wide, so
-- a value too long for its column fails the call instead of being cut.

SET ANSI_NULLS ON;
SET QUOTED_IDENTIFIER ON;
GO

CREATE TABLE dbo.ConfigLevel (
  configLevel varchar(1) COLLATE SQL_Latin1_General_CP1_CI_AS NOT NULL PRIMARY KEY,
  descr varchar(50));
CREATE TABLE dbo.VqINS (
  Ins varchar(50) COLLATE SQL_Latin1_General_CP1_CI_AS NOT NULL PRIMARY KEY,
  Description varchar(100) COLLATE SQL_Latin1_General_CP1_CI_AS);
CREATE TABLE dbo.Practice (
  Practice varchar(50) COLLATE SQL_Latin1_General_CP1_CI_AS NOT NULL PRIMARY KEY,
  Description varchar(100) COLLATE SQL_Latin1_General_CP1_CI_AS,
  practiceFolder varchar(255),
  defaultPractice varchar(1) COLLATE SQL_Latin1_General_CP1_CI_AS,
  lastIns varchar(50) COLLATE SQL_Latin1_General_CP1_CI_AS,
  npi varchar(50),
  noCrossover varchar(1) COLLATE SQL_Latin1_General_CP1_CI_AS,
  sqlCatalog varchar(128) COLLATE SQL_Latin1_General_CP1_CI_AS);
CREATE TABLE dbo.configvalues (
  Practice varchar(50) COLLATE SQL_Latin1_General_CP1_CI_AS NOT NULL,
  Ins varchar(50) COLLATE SQL_Latin1_General_CP1_CI_AS NOT NULL,
  PRIMARY KEY (Practice, Ins));
CREATE TABLE dbo.configdetail (
  Practice varchar(50) COLLATE SQL_Latin1_General_CP1_CI_AS NOT NULL,
  Ins varchar(50) COLLATE SQL_Latin1_General_CP1_CI_AS NOT NULL,
  tag varchar(50) COLLATE SQL_Latin1_General_CP1_CI_AS NOT NULL,
  value varchar(4000),
  PRIMARY KEY (Practice, Ins, tag),
  FOREIGN KEY (Practice, Ins) REFERENCES dbo.configvalues (Practice, Ins));
CREATE TABLE dbo.insoverrides (
  Ins varchar(50) COLLATE SQL_Latin1_General_CP1_CI_AS NOT NULL,
  tag varchar(50) COLLATE SQL_Latin1_General_CP1_CI_AS NOT NULL,
  value varchar(4000),
  PRIMARY KEY (Ins, tag));
CREATE TABLE dbo.systemoverrides (
  tag varchar(50) COLLATE SQL_Latin1_General_CP1_CI_AS NOT NULL PRIMARY KEY,
  value varchar(4000));
CREATE TABLE dbo.configcategory (categoryid int PRIMARY KEY, categorydescr varchar(100));
CREATE TABLE dbo.configgroup (groupid int PRIMARY KEY, groupdescr varchar(100));
CREATE TABLE dbo.configtags (
  tag varchar(50) COLLATE SQL_Latin1_General_CP1_CI_AS NOT NULL PRIMARY KEY,
  length int,
  valkey varchar(50) COLLATE SQL_Latin1_General_CP1_CI_AS,
  mandatory varchar(5),
  categoryid int REFERENCES dbo.configcategory (categoryid),
  prompt varchar(255),
  groupid int REFERENCES dbo.configgroup (groupid));
CREATE TABLE dbo.validvalues (
  valkey varchar(50) COLLATE SQL_Latin1_General_CP1_CI_AS NOT NULL,
  value varchar(50) COLLATE SQL_Latin1_General_CP1_CI_AS NOT NULL,
  [desc] varchar(100),
  PRIMARY KEY (valkey, value));
CREATE TABLE dbo.practicesources (
  practice_source varchar(128) COLLATE SQL_Latin1_General_CP1_CI_AS NOT NULL PRIMARY KEY);
CREATE TABLE dbo.no_npi (
  schedule varchar(50) COLLATE SQL_Latin1_General_CP1_CI_AS,
  medicaid_id varchar(50) COLLATE SQL_Latin1_General_CP1_CI_AS NOT NULL PRIMARY KEY,
  description varchar(100));
CREATE TABLE dbo.scrubRulesToEnforce (
  insuranceCompany varchar(100) COLLATE SQL_Latin1_General_CP1_CI_AS NOT NULL,
  testProcedure varchar(20) COLLATE SQL_Latin1_General_CP1_CI_AS NOT NULL,
  ruleType varchar(20) COLLATE SQL_Latin1_General_CP1_CI_AS,
  ruleDescription varchar(255),
  startDate varchar(10),
  endDate varchar(10),
  comments varchar(255),
  compareProcedure varchar(20) COLLATE SQL_Latin1_General_CP1_CI_AS,
  neededModifier varchar(10) COLLATE SQL_Latin1_General_CP1_CI_AS);
GO

CREATE VIEW dbo.viewSystemOverrides AS
  SELECT tag, value, CAST('s' AS varchar(1)) AS lvl FROM dbo.systemoverrides;
GO
CREATE VIEW dbo.viewInsOverrides AS
  SELECT Ins AS ins, tag, value, CAST('i' AS varchar(1)) AS lvl FROM dbo.insoverrides;
GO
-- Every tag of a configured pair with the value of the highest level that
-- defines it: a system override over an insurance override over the pair's
-- own value.
CREATE VIEW dbo.viewFinalConfig AS
  SELECT k.Practice AS practice, k.Ins AS ins, k.tag AS tag,
         CASE WHEN s.tag IS NOT NULL THEN s.value WHEN o.tag IS NOT NULL THEN o.value ELSE d.value END AS value,
         CAST(CASE WHEN s.tag IS NOT NULL THEN 's' WHEN o.tag IS NOT NULL THEN 'i' ELSE 'c' END AS varchar(1)) AS lvl
  FROM (SELECT Practice, Ins, tag FROM dbo.configdetail
        UNION SELECT cv.Practice, cv.Ins, io.tag FROM dbo.configvalues cv JOIN dbo.insoverrides io ON io.Ins = cv.Ins
        UNION SELECT cv.Practice, cv.Ins, so.tag FROM dbo.configvalues cv CROSS JOIN dbo.systemoverrides so) k
  LEFT JOIN dbo.systemoverrides s ON s.tag = k.tag
  LEFT JOIN dbo.insoverrides o ON o.Ins = k.Ins AND o.tag = k.tag
  LEFT JOIN dbo.configdetail d ON d.Practice = k.Practice AND d.Ins = k.Ins AND d.tag = k.tag;
GO
CREATE VIEW dbo.viewconfigwithgroups AS
  SELECT t.tag, t.length, t.valkey, t.mandatory, c.categorydescr, t.prompt, g.groupdescr
  FROM dbo.configtags t
  LEFT JOIN dbo.configcategory c ON c.categoryid = t.categoryid
  LEFT JOIN dbo.configgroup g ON g.groupid = t.groupid;
GO
CREATE VIEW dbo.view_practices_used_and_available AS
  SELECT practice_source FROM dbo.practicesources
  UNION SELECT sqlCatalog FROM dbo.Practice WHERE sqlCatalog IS NOT NULL AND sqlCatalog <> '';
GO

-- The procedures run inside the caller's transaction (a save is one
-- transaction); XACT_ABORT makes any error end it, so nothing is half-saved.
CREATE PROCEDURE dbo.Insert_Or_Update_Config_Values
  @practice varchar(4000), @ins varchar(4000), @tag varchar(4000), @value varchar(8000)
AS
BEGIN
  SET NOCOUNT ON;
  SET XACT_ABORT ON;
  IF NOT EXISTS (SELECT 1 FROM dbo.configvalues WITH (UPDLOCK, HOLDLOCK) WHERE Practice = @practice AND Ins = @ins)
    INSERT INTO dbo.configvalues (Practice, Ins) VALUES (@practice, @ins);
  UPDATE dbo.configdetail WITH (UPDLOCK, HOLDLOCK) SET value = @value
    WHERE Practice = @practice AND Ins = @ins AND tag = @tag;
  IF @@ROWCOUNT = 0
    INSERT INTO dbo.configdetail (Practice, Ins, tag, value) VALUES (@practice, @ins, @tag, @value);
END;
GO
CREATE PROCEDURE dbo.Insert_Or_Update_Ins_Overrides
  @ins varchar(4000), @tag varchar(4000), @value varchar(8000)
AS
BEGIN
  SET NOCOUNT ON;
  SET XACT_ABORT ON;
  UPDATE dbo.insoverrides WITH (UPDLOCK, HOLDLOCK) SET value = @value WHERE Ins = @ins AND tag = @tag;
  IF @@ROWCOUNT = 0
    INSERT INTO dbo.insoverrides (Ins, tag, value) VALUES (@ins, @tag, @value);
END;
GO
CREATE PROCEDURE dbo.Insert_Or_Update_System_Overrides
  @tag varchar(4000), @value varchar(8000)
AS
BEGIN
  SET NOCOUNT ON;
  SET XACT_ABORT ON;
  UPDATE dbo.systemoverrides WITH (UPDLOCK, HOLDLOCK) SET value = @value WHERE tag = @tag;
  IF @@ROWCOUNT = 0
    INSERT INTO dbo.systemoverrides (tag, value) VALUES (@tag, @value);
END;
GO

INSERT INTO dbo.ConfigLevel (configLevel, descr) VALUES
  ('C', 'Configuration'), ('I', 'Insurance override'), ('S', 'System override');
INSERT INTO dbo.validvalues (valkey, value, [desc]) VALUES
  ('YN', 'Y', 'Yes'), ('YN', 'N', 'No'), ('NONPISCHEDULE', 'DEFAULT', 'Default schedule');
GO
