-- The configuration database of Varnoquiste on PostgreSQL.
--
-- Run it once on an empty database as its owner:
--   psql -v ON_ERROR_STOP=1 -d vqconfig -f configdb.sql
-- The program then reaches the database through psqlODBC (setting
-- OdbcDriver), with the server, database, login and scrambled password of
-- "connectionTable.ctl".
--
-- Keys compare without regard to case, as on SQL Server's default
-- collation: every key column uses the case-insensitive ICU collation
-- vq_nocase, so "=", UNION, DISTINCT and the unique keys all ignore case.
-- The three insert-or-update procedures are functions in schema dbo.

CREATE COLLATION IF NOT EXISTS vq_nocase (provider = icu, locale = 'und-u-ks-level2', deterministic = false);
CREATE SCHEMA IF NOT EXISTS dbo;

CREATE TABLE ConfigLevel (
  configLevel varchar(1) COLLATE vq_nocase NOT NULL PRIMARY KEY,
  descr varchar(50));
CREATE TABLE VqINS (
  Ins varchar(50) COLLATE vq_nocase NOT NULL PRIMARY KEY,
  Description varchar(100) COLLATE vq_nocase);
CREATE TABLE Practice (
  Practice varchar(50) COLLATE vq_nocase NOT NULL PRIMARY KEY,
  Description varchar(100) COLLATE vq_nocase,
  practiceFolder varchar(255),
  defaultPractice varchar(1) COLLATE vq_nocase,
  lastIns varchar(50) COLLATE vq_nocase,
  npi varchar(50),
  noCrossover varchar(1) COLLATE vq_nocase,
  sqlCatalog varchar(128) COLLATE vq_nocase);
CREATE TABLE configvalues (
  Practice varchar(50) COLLATE vq_nocase NOT NULL,
  Ins varchar(50) COLLATE vq_nocase NOT NULL,
  PRIMARY KEY (Practice, Ins));
CREATE TABLE configdetail (
  Practice varchar(50) COLLATE vq_nocase NOT NULL,
  Ins varchar(50) COLLATE vq_nocase NOT NULL,
  tag varchar(50) COLLATE vq_nocase NOT NULL,
  value varchar(4000),
  PRIMARY KEY (Practice, Ins, tag),
  FOREIGN KEY (Practice, Ins) REFERENCES configvalues (Practice, Ins));
CREATE TABLE insoverrides (
  Ins varchar(50) COLLATE vq_nocase NOT NULL,
  tag varchar(50) COLLATE vq_nocase NOT NULL,
  value varchar(4000),
  PRIMARY KEY (Ins, tag));
CREATE TABLE systemoverrides (
  tag varchar(50) COLLATE vq_nocase NOT NULL PRIMARY KEY,
  value varchar(4000));
CREATE TABLE configcategory (categoryid integer PRIMARY KEY, categorydescr varchar(100));
CREATE TABLE configgroup (groupid integer PRIMARY KEY, groupdescr varchar(100));
CREATE TABLE configtags (
  tag varchar(50) COLLATE vq_nocase NOT NULL PRIMARY KEY,
  length integer,
  valkey varchar(50) COLLATE vq_nocase,
  mandatory varchar(5),
  categoryid integer REFERENCES configcategory (categoryid),
  prompt varchar(255),
  groupid integer REFERENCES configgroup (groupid));
CREATE TABLE validvalues (
  valkey varchar(50) COLLATE vq_nocase NOT NULL,
  value varchar(50) COLLATE vq_nocase NOT NULL,
  "desc" varchar(100),
  PRIMARY KEY (valkey, value));
CREATE TABLE practicesources (practice_source varchar(128) COLLATE vq_nocase NOT NULL PRIMARY KEY);
CREATE TABLE no_npi (
  schedule varchar(50) COLLATE vq_nocase,
  medicaid_id varchar(50) COLLATE vq_nocase NOT NULL PRIMARY KEY,
  description varchar(100));
CREATE TABLE scrubRulesToEnforce (
  insuranceCompany varchar(100) COLLATE vq_nocase NOT NULL,
  testProcedure varchar(20) COLLATE vq_nocase NOT NULL,
  ruleType varchar(20) COLLATE vq_nocase,
  ruleDescription varchar(255),
  startDate varchar(10),
  endDate varchar(10),
  comments varchar(255),
  compareProcedure varchar(20) COLLATE vq_nocase,
  neededModifier varchar(10) COLLATE vq_nocase);

CREATE VIEW viewSystemOverrides AS
  SELECT tag, value, 's'::varchar(1) AS lvl FROM systemoverrides;
CREATE VIEW viewInsOverrides AS
  SELECT Ins AS ins, tag, value, 'i'::varchar(1) AS lvl FROM insoverrides;
-- Every tag of a configured pair with the value of the highest level that
-- defines it: a system override over an insurance override over the pair's
-- own value.
CREATE VIEW viewFinalConfig AS
  SELECT k.Practice AS practice, k.Ins AS ins, k.tag AS tag,
         CASE WHEN s.tag IS NOT NULL THEN s.value WHEN o.tag IS NOT NULL THEN o.value ELSE d.value END AS value,
         (CASE WHEN s.tag IS NOT NULL THEN 's' WHEN o.tag IS NOT NULL THEN 'i' ELSE 'c' END)::varchar(1) AS lvl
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

CREATE FUNCTION dbo.Insert_Or_Update_Config_Values(p_practice text, p_ins text, p_tag text, p_value text)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  INSERT INTO configvalues (Practice, Ins) VALUES (p_practice, p_ins) ON CONFLICT DO NOTHING;
  INSERT INTO configdetail (Practice, Ins, tag, value) VALUES (p_practice, p_ins, p_tag, p_value)
    ON CONFLICT (Practice, Ins, tag) DO UPDATE SET value = EXCLUDED.value;
END $$;
CREATE FUNCTION dbo.Insert_Or_Update_Ins_Overrides(p_ins text, p_tag text, p_value text)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  INSERT INTO insoverrides (Ins, tag, value) VALUES (p_ins, p_tag, p_value)
    ON CONFLICT (Ins, tag) DO UPDATE SET value = EXCLUDED.value;
END $$;
CREATE FUNCTION dbo.Insert_Or_Update_System_Overrides(p_tag text, p_value text)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  INSERT INTO systemoverrides (tag, value) VALUES (p_tag, p_value)
    ON CONFLICT (tag) DO UPDATE SET value = EXCLUDED.value;
END $$;

INSERT INTO ConfigLevel (configLevel, descr) VALUES
  ('C', 'Configuration'), ('I', 'Insurance override'), ('S', 'System override');
INSERT INTO validvalues (valkey, value, "desc") VALUES
  ('YN', 'Y', 'Yes'), ('YN', 'N', 'No'), ('NONPISCHEDULE', 'DEFAULT', 'Default schedule');
