/*
 * Checks the text-file side of the configuration: default values keyed by insurance id and tag,
 * and the older parameter set that reads them. The defaults load from and save to lines of the
 * form "id, tag: value". When the older set loads its own file, it lays matching defaults from the
 * global CConfigInsDefault over it, so tests must reset that global before filling it or relying
 * on it being empty. The last test carries such a set into the database.
 */
#include <gtest/gtest.h>

#include "config/cfgparamreal.h"
#include "config/insdefault.h"
#include "db_backend.h"
#include "platform/clock.h"

using ConfigParamreal::CCfgParamreal;

TEST(InsuranceDefaults, LineRules) {
    vqtest::TempDir d;
    std::string f = d.write("insDefault.ctl",
                            "// header\r\n\r\nsystem, versionsetting: set11\r\nSYSTEM, NPI : Y\r\n"
                            "BS803, NPIREF: NONE\r\nBS803, npi: y // note\r\nno comma line: x\r\nBS803 NPIREF\r\n");
    CCfgInsDefault t;
    // Here -1 means the file was read, the opposite of the database-backed set, where 0 is
    // success.
    ASSERT_EQ(t.loadFromFile(CString(f)), -1);
    EXPECT_EQ(t.getVal("SYSTEM", "VERSIONSETTING"), "SET11");
    EXPECT_EQ(t.getVal("SYSTEM", "NPI"), "");  // the tag is "NPI " with its blank
    EXPECT_EQ(t.getVal("BS803", "NPIREF"), "");
    EXPECT_EQ(t.getVal("BS803", "npi"), "Y");   // the tag is upper-cased for the lookup
    EXPECT_EQ(t.getVal("bs803", "NPI"), "");    // the insurance id is not
    // VERSIONSETTING, "NPI ", NPIREF and NPI. NPIREF counts although NONE became an empty value;
    // the two lines lacking a comma or a colon do not.
    EXPECT_EQ(t.getTotalEntries(), 4);
    t.loadFromFile(CString(f));
    EXPECT_EQ(t.getTotalEntries(), 4);  // one row per pair
}

TEST(InsuranceDefaults, SaveAndLoadGiveTheSameRows) {
    vqtest::TempDir d;
    vq::setTimeZone("UTC");
    // The file header carries the time of writing, so clock and zone must be fixed for the whole
    // text to compare equal.
    vq::setClock([] { return std::time_t(1538402709); });  // Mon Oct  1 14:05:09 2018
    CCfgInsDefault t;
    t.setVal("SYSTEM", "VERSIONSETTING", "set10");
    t.setVal("BS803", "NPI", "Y");
    t.setVal("BS803", "NPIREF", "");
    ASSERT_TRUE(t.saveToFile(CString(d.file("insDefault.ctl"))));
    EXPECT_EQ(vqtest::readFile(d.file("insDefault.ctl")),
              "// Varnoquiste - Insurance Default Parameters Written on: Mon Oct  1 14:05:09 2018\r\n\r\n"
              "SYSTEM, VERSIONSETTING: set10\r\nBS803, NPI: Y\r\nBS803, NPIREF: \r\n");
    CCfgInsDefault u;
    u.loadFromFile(CString(d.file("insDefault.ctl")));
    EXPECT_EQ(u.getVal("SYSTEM", "VERSIONSETTING"), "SET10");
    // The empty NPIREF is written and read back as a row, so three survive.
    EXPECT_EQ(u.getTotalEntries(), 3);
    // Removes the fixed clock so that it does not reach later tests.
    vq::setClock(nullptr);
    vqtest::LogCapture log;
    EXPECT_FALSE(t.saveToFile(CString(d.file("missing/insDefault.ctl"))));
    EXPECT_EQ(log.lines.back(), "Cannot open config param file: " + d.file("missing/insDefault.ctl") + "for save.");
}

TEST(InsuranceDefaults, CapacityAndCopies) {
    CCfgInsDefault t;
    for (int i = 0; i < 1000; ++i) t.setVal("INS", CString("T" + std::to_string(i)), "v");
    // The table holds 998 rows, so T998 and T999 were dropped.
    EXPECT_EQ(t.getTotalEntries(), 998);
    EXPECT_EQ(t.setVal("INS", "T5", "changed"), 5);
    // setVal returns the row's index, 0 to 997. For a new pair in a full table it returns 998, one
    // past the end, and stores nothing.
    EXPECT_EQ(t.setVal("INS", "NEW", "x"), 998);
    CCfgInsDefault only = t.getAllInsID("INS");
    EXPECT_FALSE(only != t);
    CCfgInsDefault other;
    other.setVal("X", "Y", "Z");
    EXPECT_TRUE(other != t);
    EXPECT_EQ(t.getSpecificVal(998), "");
}

TEST(LegacyParameters, ReadOverlayAndMessages) {
    vqtest::TempDir d;
    vqtest::LogCapture log;
    CConfigInsDefault.reset();
    CConfigInsDefault.setVal("RCV1", "NPI", "Y");
    CConfigInsDefault.setVal("RCV1", "TEST", "P");
    CConfigInsDefault.setVal("SYSTEM", "TEST", "T");
    CConfigInsDefault.setVal("SYSTEM", "BOGUS", "1");
    std::string f = d.write("clinic.cfg", "name: Clinic A // old\r\nRECNAME_GS03: RCV1\r\nnotatag: x\r\n: value\r\nINSDIR: NONE\r\n");
    CCfgParamreal p;
    ASSERT_EQ(p.loadFromFile(CString(f)), -1);
    EXPECT_EQ(p.getVal("NAME"), "Clinic A");
    EXPECT_EQ(p.getVal("NPI"), "Y");   // the receiver's default
    // Defaults are applied in two passes: those of the receiver named by RECNAME_GS03 first, then
    // SYSTEM. TEST therefore goes from P to T, while NPI, absent from SYSTEM, stays Y.
    EXPECT_EQ(p.getVal("TEST"), "T");  // the system default wins over it
    EXPECT_EQ(p.getVal("INSDIR"), "");
    // Bad tags are logged and skipped, and the file's come before those of the defaults. NOTATAG
    // shows that tags are upper-cased before the check.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Tag <NOTATAG> in config file " + f + " is invalid",
                                                   "Tag <> in config file " + f + " is invalid",
                                                   "Tag <BOGUS> in Ins Default file is invalid"}));
    log.lines.clear();
    CCfgParamreal q;
    // A missing file returns 0. For defaultconfig.cfg that is silent; another name logs one line.
    EXPECT_EQ(q.loadFromFile(CString(d.file("defaultconfig.cfg"))), 0);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(q.loadFromFile(CString(d.file("other.cfg"))), 0);
    EXPECT_EQ(log.lines.size(), 1u);
    CConfigInsDefault.reset();
}

TEST(LegacyParameters, ConversionWritesEveryNonEmptySlot) {
    vqtest::DbBackend db;
    vqtest::TempDir d;
    // Defaults left in the global would be laid over the file and add rows to the result.
    CConfigInsDefault.reset();
    std::string f = d.write("p.cfg", "NAME: Clinic A\r\nINSDIR: INS9\r\nSENTBYVARNOQUISTE: Y\r\nSPECID: NONE\r\n");
    CCfgParamreal p;
    ASSERT_EQ(p.loadFromFile(CString(f)), -1);
    // The practice is trimmed to PRAC9 and the insurance comes from the INSDIR value, INS9. SPECID
    // was NONE, so its slot is empty and no row is written.
    ASSERT_TRUE(p.saveToSql(" PRAC9 "));
    auto rows = vq::db::query(*db.config(),
                              "SELECT tag, value FROM configdetail WHERE Practice = ? AND Ins = ? ORDER BY tag",
                              {"PRAC9", "INS9"});
    EXPECT_EQ(rows, (vq::db::Rows{{"INSDIR", "INS9"}, {"NAME", "Clinic A"}, {"SENTBYVARNOQUISTE", "Y"}}));
}
