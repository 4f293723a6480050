-- The tables and columns of the practice-management database that the
-- program reads, in a form SQLite and PostgreSQL both accept. A real site's
-- database has many more; this is what the demo and the tests build.
CREATE TABLE "billing detail" (
  "unique id" INTEGER NOT NULL PRIMARY KEY,
  "billing" INTEGER NOT NULL,
  "item" INTEGER NOT NULL,
  "sub item" INTEGER NOT NULL,
  "print detail" INTEGER NOT NULL,
  "CPT code" VARCHAR(20),
  "transaction code" VARCHAR(10),
  "extended" NUMERIC(19, 4),
  "detail note" VARCHAR(255),
  "service date 1" DATE);
CREATE TABLE "transaction code" (
  "code" VARCHAR(10) NOT NULL PRIMARY KEY,
  "type" INTEGER NOT NULL);
CREATE TABLE "custom field definition" (
  "field id" INTEGER NOT NULL PRIMARY KEY,
  "table type" INTEGER NOT NULL,
  "sort order" INTEGER NOT NULL);
CREATE TABLE "bill detail custom field" (
  "id" INTEGER NOT NULL,
  "field id" INTEGER NOT NULL,
  "custom field" VARCHAR(50),
  PRIMARY KEY ("id", "field id"));
CREATE TABLE "Address" (
  "Code" VARCHAR(20) NOT NULL PRIMARY KEY);
