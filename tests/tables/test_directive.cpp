/*
 * Checks the parsing of "TAG: value" directive lines and two lookup tables loaded from files: the
 * ids in CNoNPITbl and the pattern rows in CTaxIDTbl. Tests write a small file, load it and then
 * ask the table, often with a LogCapture alive to count the messages. The two tables differ in
 * ways a caller must know: their loaders report success differently, and a failed open empties one
 * but not the other.
 */
#include <gtest/gtest.h>

#include "support/testenv.h"
#include "tables/directive.h"
#include "tables/taxid.h"

using V = std::vector<std::string>;

namespace {

std::vector<std::string> heldIds(const CNoNPITbl& t) {
    V out;
    for (int i = 0; i < t.count(); ++i) out.push_back(t.value(i).str());
    return out;
}

}  // namespace

TEST(DirectiveFiles, TagValueAndCommentLines) {
    CDirectiveFiles d;
    CString tag = "unchanged";
    // The result is the position of the first colon, here 5, and the tag is the text before it.
    // The later colon stays in the value. Without a colon the result is -1 and the tag keeps its
    // old content.
    EXPECT_EQ(d.getTagID("NAME : Demo: Practice", tag), 5);
    EXPECT_EQ(tag, "NAME ");  // the tag is not trimmed
    tag = "unchanged";
    EXPECT_EQ(d.getTagID("no colon here", tag), -1);
    EXPECT_EQ(tag, "unchanged");

    const std::pair<const char*, const char*> values[] = {
        {"TAG:  Demo Practice  ", "Demo Practice"}, {"TAG:NONE // none given", ""}, {"TAG: none", "none"},
        {"TAG:a:b", "a:b"},                          {"TAG:value//comment", "value"}, {"TAG:", ""},
    };
    // The position from Find tells getTagVal where the value begins. The comment is cut and blanks
    // are trimmed first; if exactly "NONE" is left the value becomes empty, while "none" in lower
    // case is an ordinary value.
    for (auto [line, value] : values) {
        CString l(line);
        EXPECT_EQ(d.getTagVal(l, l.Find(':')), value) << line;
    }
    for (const char* comment : {"", "ab", "//abc", "// TAG:x"}) EXPECT_FALSE(d.notCommentLine(comment)) << comment;
    // Unlike a control-file section, a line of blanks is a data line here.
    for (const char* data : {"abc", "   ", "A: b // c"}) EXPECT_TRUE(d.notCommentLine(data)) << data;
}

TEST(NoNPITable, LoadsIdsBeforeTheCommaOnce) {
    vqtest::TempDir dir;
    std::string f = dir.write("nonpi.txt",
                              "// providers billed without NPI\r\n"
                              "p100,Dr One // first\r\n"
                              "P200 // a comment is part of the id\n"
                              "ab\n"
                              "P100,again\n"
                              "\n"
                              "p300");  // a last line without a line end is read too
    CNoNPITbl t;
    ASSERT_EQ(t.loadFromFile(CString(f)), 0);
    // The first id ends at its comma. The P200 line has no comma, so the whole line becomes the
    // id, and a lookup of "P200" fails below. "ab" is too short, and the second P100 is already
    // held.
    EXPECT_EQ(heldIds(t), (V{"P100", "P200 // A COMMENT IS PART OF THE ID", "P300"}));
    EXPECT_EQ(t.fileName(), f);
    EXPECT_TRUE(t.matchValue("p100"));
    EXPECT_TRUE(t.matchValue("P300"));
    EXPECT_FALSE(t.matchValue("P200"));
    // Ids are compared whole, so the beginning of a held id is no match.
    EXPECT_FALSE(t.matchValue("P10"));
    // addVal compares with case: a lower-case id is a new row, still matched
    // ignoring case.
    EXPECT_EQ(t.addVal("P100"), 0);
    EXPECT_EQ(t.addVal("p400"), 3);
    EXPECT_TRUE(t.matchValue("P400"));
}

TEST(NoNPITable, HoldsAtMost199IdsAndSaysSo) {
    vqtest::TempDir dir;
    std::string text;
    // Ids run from ID0 to ID249. The first 199 fit, so the last one held is ID198 in row 198, and
    // the 51 left over cause one message between them.
    for (int i = 0; i < 250; ++i) text += "ID" + std::to_string(i) + "\n";
    std::string f = dir.write("nonpi.txt", text);
    vqtest::LogCapture log;
    CNoNPITbl t;
    ASSERT_EQ(t.loadFromFile(CString(f)), 0);
    EXPECT_EQ(t.count(), 199);
    EXPECT_EQ(t.value(198), "ID198");
    EXPECT_FALSE(t.matchValue("ID199"));
    // The returned count is one past the last row, so a caller must not use it as a row number
    // without comparing it with count().
    EXPECT_EQ(t.addVal("EXTRA"), 199);  // does not fit: the count comes back
    EXPECT_EQ(t.addVal("ID5"), 5);      // a held id still answers its row
    EXPECT_EQ(log.lines, (V{"NoNPI table is full (199 ids).  Further ids are ignored.  File " + f}));
    log.lines.clear();
    // Exactly 199 ids fit without a message.
    text.clear();
    for (int i = 0; i < 199; ++i) text += "ID" + std::to_string(i) + "\n";
    ASSERT_EQ(t.loadFromFile(CString(dir.write("nonpi199.txt", text))), 0);
    EXPECT_EQ(t.count(), 199);
    EXPECT_TRUE(log.lines.empty());
}

TEST(NoNPITable, MissingFileIsLoggedAndKeepsTheIds) {
    vqtest::TempDir dir;
    CNoNPITbl t;
    ASSERT_EQ(t.loadFromFile(CString(dir.write("nonpi.txt", "P100\n"))), 0);
    vqtest::LogCapture log;
    std::string missing = dir.file("none.txt");
    // The result is -1 for a failed open and 0 for a good load. The ids loaded before stay in use
    // until reset() is called.
    EXPECT_EQ(t.loadFromFile(CString(missing)), -1);
    EXPECT_EQ(log.lines, (V{"Error opening NoNPITbl file.  File " + missing}));
    EXPECT_EQ(heldIds(t), (V{"P100"}));
    t.reset();
    EXPECT_EQ(t.count(), 0);
    EXPECT_FALSE(t.matchValue("P100"));
}

TEST(TaxIdTable, FirstMatchingRowDecides) {
    vqtest::TempDir dir;
    // "MCD123" matches both rows, so the order alone decides: SY when the MCD* row comes first, EI
    // when the general row does.
    const std::string specificFirst = "<START_TAXID_CTL>\nMCD*,*,*,SY\n*,*,*,EI\n<END_TAXID_CTL>\n";
    const std::string generalFirst = "<START_TAXID_CTL>\n*,*,*,EI\nMCD*,*,*,SY\n<END_TAXID_CTL>\n";
    CTaxIDTbl t;
    // file, insurance code, expected type
    const struct { const std::string* file; const char* ins; const char* type; } cases[] = {
        {&specificFirst, "MCD123", "SY"}, {&specificFirst, "mcd9", "SY"}, {&specificFirst, "COMM", "EI"},
        {&generalFirst, "MCD123", "EI"},  {&generalFirst, "COMM", "EI"},
    };
    for (const auto& c : cases) {
        // Each case writes and loads the same file name into the same table. The rows must be
        // replaced and not appended, or the general-first cases would still find the older MCD*
        // row and answer SY.
        ASSERT_TRUE(t.loadFromFile(CString(dir.write("tax.ctl", *c.file))));
        CString type = "old";
        EXPECT_TRUE(t.getTaxType(c.ins, "PROV", "FAC", type));
        EXPECT_EQ(type, c.type) << c.ins;
    }
}

TEST(TaxIdTable, ShortAndEmptyRows) {
    vqtest::TempDir dir;
    CTaxIDTbl t;
    ASSERT_TRUE(t.loadFromFile(CString(dir.write("tax.ctl", "<START_TAXID_CTL>\n"
                                                            " ,P1,F1,EI   // no insurance: not kept\n"
                                                            "INS1,PROV1\n"
                                                            "<END_TAXID_CTL>\n"))));
    // A row without an insurance code is dropped, while one that stops early is kept with its
    // other fields empty.
    ASSERT_EQ(t.count(), 1);
    EXPECT_EQ(t.row(0).facility, "");
    EXPECT_EQ(t.row(0).taxIdType, "");
    CString type = "old";
    // The empty facility pattern matches only an empty facility code.
    EXPECT_FALSE(t.getTaxType("INS1", "PROV1", "F1", type));
    EXPECT_EQ(type, "old");
    // A match returns true even when the row has no type, and it overwrites "old" with an empty
    // text. Callers have to allow for true with an empty type; without a match the argument is
    // left alone.
    EXPECT_TRUE(t.getTaxType("INS1", "PROV1", "", type));
    EXPECT_EQ(type, "");

    // Data lines read but none kept still count as read.
    EXPECT_TRUE(t.loadFromFile(CString(dir.write("tax2.ctl", "<START_TAXID_CTL>\n ,A,B,C\n<END_TAXID_CTL>\n"))));
    EXPECT_EQ(t.count(), 0);
    // The result tells whether data lines were read, not whether rows were kept. Comments alone,
    // or lines outside a section, give false.
    EXPECT_FALSE(t.loadFromFile(CString(dir.write("tax3.ctl", "<START_TAXID_CTL>\n// nothing\n<END_TAXID_CTL>\n"))));
    EXPECT_FALSE(t.loadFromFile(CString(dir.write("tax4.ctl", "INS,PROV,FAC,EI\n"))));  // no section
}

TEST(TaxIdTable, CapacityAndMissingFile) {
    vqtest::TempDir dir;
    std::string text = "<START_TAXID_CTL>\n";
    // Writes one row more than fits: INS0 to INS98 fill the 99 rows and INS99 is ignored. INS9
    // does not catch INS99 either, since a pattern without "*" has to match the whole code.
    for (int i = 0; i < 100; ++i) text += "INS" + std::to_string(i) + ",*,*,T" + std::to_string(i) + "\n";
    text += "<END_TAXID_CTL>\n";
    std::string f = dir.write("tax.ctl", text);
    vqtest::LogCapture log;
    CTaxIDTbl t;
    ASSERT_TRUE(t.loadFromFile(CString(f)));
    EXPECT_EQ(t.count(), 99);
    CString type;
    EXPECT_FALSE(t.getTaxType("INS99", "P", "F", type));
    EXPECT_EQ(log.lines, (V{"Tax id table is full (99 rows).  Further lines are ignored.  File " + f}));
    log.lines.clear();
    std::string missing = dir.file("none.ctl");
    // This loader answers with true or false, where the NoNPI loader answers 0 or -1, so the two
    // results cannot be tested alike.
    EXPECT_FALSE(t.loadFromFile(CString(missing)));
    EXPECT_EQ(t.count(), 0);  // emptied before the open
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find(missing), std::string::npos);
}
