/*
 * Checks the loaders and lookups of the new-line, replacement and TCN tables: rows kept or
 * refused, rows the loader adds itself, capacity limits, and the messages that go with them. Most
 * tests write a section to a temporary folder, start a log capture, load, and then compare the
 * global table and the captured lines with what is expected. The tables are global and each load
 * replaces what its table held, so the tests do not clear them in between. Lookups return row
 * numbers or lists of them, with the earliest row winning.
 */
#include <gtest/gtest.h>

#include "support/testenv.h"
#include "tables/newline.h"
#include "tables/replacement.h"
#include "tables/tcn.h"

using V = std::vector<std::string>;

namespace {

std::string section(const char* name, const std::string& lines) {
    return std::string("<START_") + name + ">\n" + lines + "<END_" + name + ">\n";
}

// Rows as "trigger,seq,field,subfield,type,value,description".
V newLineRows() {
    V out;
    // One string per row makes a mismatch print complete rows, with fillers and loaded rows side
    // by side.
    for (const NewLineRow& r : stNewLineTbl.rows)
        out.push_back((r.trigger + "," + r.seq + "," + r.field + "," + r.subfield + "," + r.type + "," + r.value + "," +
                       r.description)
                          .str());
    return out;
}

std::string fieldMsg(const char* t, const char* s, const char* f, const char* sub) {
    // The blank before the line break is part of the message, which is compared character by
    // character.
    return std::string("Cannot load new line record because the field number exceed max field number. \nThe trigger is ") +
           t + " seq is " + s + " field is " + f + " subfield is " + sub;
}
std::string subfieldMsg(const char* t, const char* s, const char* f, const char* sub) {
    return std::string(
               "Cannot load new line record because the subfield number exceed max field number. \nThe trigger is ") +
           t + " seq is " + s + " field is " + f + " subfield is " + sub;
}

// The end of a filler row, from the subfield on: subfield 0, type T, no value. Loaded text is
// turned to upper case, so the small letters of the description tell a filler from a row that was
// in the file.
const char* kGap = ",0,T,,Created to fill gap";

}  // namespace

TEST(NewLineTable, GapFillingAndRangeChecks) {
    const struct {
        const char* name;
        // Fields are meant to run on within one trigger and sequence, so a jump from 1 to 4 adds
        // rows for 2 and 3. The first row of a sequence may start anywhere: "1,2,5" adds nothing.
        // An empty field number counts as 0 for this, so field 2 after it adds only field 1.
        std::string lines;
        // Lines that are ignored or refused must not move the position from which gaps are
        // measured. In the limits case field 5 is refused after field 25; were it remembered,
        // field 26 would bring fillers from 6 on. Likewise the line with a blank trigger and field
        // 5 does not hide the gap at field 2.
        V rows;
        // Field 31 and subfield 21 are refused while subfield 20 passes, and negative numbers draw
        // the same messages as numbers that are too high. The blank trigger is dropped without a
        // message.
        V log;
    } cases[] = {
        {"gap between fields 1 and 4",
         "1,1,1,0,T,CAS,a\n1,1,4,0,V,<COINS>,b\n1,1,5,0,T,X,c\n",
         {"1,1,1,0,T,CAS,A", std::string("1,1,2") + kGap, std::string("1,1,3") + kGap, "1,1,4,0,V,<COINS>,B",
          "1,1,5,0,T,X,C"},
         {}},
        {"a new sequence starts without fillers",
         "1,1,2,0,T,A,\n1,2,5,0,T,B,\n",
         {"1,1,2,0,T,A,", "1,2,5,0,T,B,"},
         {}},
        {"two subfields of one field",
         "1,1,1,1,T,A,\n1,1,1,2,T,B,\n1,1,2,0,T,C,\n",
         {"1,1,1,1,T,A,", "1,1,1,2,T,B,", "1,1,2,0,T,C,"},
         {}},
        {"field and subfield limits",
         "2,1,31,0,T,A,\n2,1,25,3,T,B,\n2,1,5,21,T,C,\n2,1,26,20,T,D,\n",
         {"2,1,25,3,T,B,", "2,1,26,20,T,D,"},  // a rejected line does not count as a row
         {fieldMsg("2", "1", "31", "0"), subfieldMsg("2", "1", "5", "21")}},
        {"an empty trigger is ignored and fills nothing",
         "3,1,1,0,T,A,\n ,1,5,0,T,X,\n3,1,3,0,T,B,\n",
         {"3,1,1,0,T,A,", std::string("3,1,2") + kGap, "3,1,3,0,T,B,"},
         {}},
        {"negative numbers are refused",
         "4,1,-1,0,T,A,\n4,1,1,-2,T,B,\n",
         {},
         {fieldMsg("4", "1", "-1", "0"), subfieldMsg("4", "1", "1", "-2")}},
        {"an empty field number is the tag",
         "5,1,,,T,NM1,\n5,1,2,0,T,X,\n",
         {"5,1,,,T,NM1,", std::string("5,1,1") + kGap, "5,1,2,0,T,X,"},
         {}},
    };
    vqtest::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so messages of an earlier case cannot appear in this one's
        // comparison.
        vqtest::LogCapture log;
        loadNewLineTable(CString(dir.write("newline.ctl", section("NEW_LINE", c.lines))));
        EXPECT_EQ(newLineRows(), c.rows);
        EXPECT_EQ(stNewLineTbl.count, static_cast<int>(c.rows.size()));
        EXPECT_EQ(log.lines, c.log);
    }
}

TEST(NewLineTable, GapIsFilledBeforeTheLineIsRejected) {
    vqtest::TempDir dir;
    vqtest::LogCapture log;
    loadNewLineTable(CString(dir.write("newline.ctl", section("NEW_LINE", "1,1,1,0,T,A,\n1,1,31,0,T,B,\n"))));
    // The gap before field 31 is filled up to the highest field allowed: 1 row from the file and
    // 29 fillers make 30. The refused line itself adds nothing, but its fillers stay.
    ASSERT_EQ(stNewLineTbl.count, 30);  // field 1 and fillers 2 to 30
    EXPECT_EQ(stNewLineTbl.rows.back().field, "30");
    EXPECT_EQ(log.lines, (V{fieldMsg("1", "1", "31", "0")}));
}

TEST(NewLineTable, RowsOfOneLineInTableOrder) {
    vqtest::TempDir dir;
    loadNewLineTable(CString(dir.write(
        "newline.ctl", section("NEW_LINE", "17,1,0,0,T,CAS,\n17,2,0,0,T,REF,\n17,1,1,0,T,PR,\n17,1,3,0,V,<X>,\n"))));
    // The result holds row numbers, not rows. Sequence 2 stands between the lines of sequence 1,
    // and field 3 brings in a filler for field 2, so the numbers are 0, 2, 3 and 4.
    const std::vector<int>& rows = stNewLineTbl.rowsOf("17", "1");
    std::vector<int> fields;
    for (int r : rows) fields.push_back(std::stoi(stNewLineTbl.rows[static_cast<std::size_t>(r)].field.str()));
    EXPECT_EQ(fields, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(stNewLineTbl.rowsOf("17", "2").size(), 1u);
    EXPECT_TRUE(stNewLineTbl.rowsOf("17", "3").empty());
    EXPECT_TRUE(stNewLineTbl.rowsOf("1", "7").empty());  // the key keeps trigger and seq apart
}

TEST(NewLineTable, CapacityCountsFillerRows) {
    vqtest::TempDir dir;
    std::string lines;
    // Each line has its own trigger, 100 to 1097, and field 1, so these 998 lines become 998 rows
    // without fillers.
    for (int i = 0; i < 998; ++i) lines += std::to_string(100 + i) + ",1,1,0,T,A,\n";
    lines += "100,1,1,0,T,A,\n100,1,4,0,T,B,\n";  // needs two fillers, one fits
    std::string f = dir.write("newline.ctl", section("NEW_LINE", lines));
    vqtest::LogCapture log;
    loadNewLineTable(CString(f));
    // The repeated "100,1,1" is row 999. Field 4 then needs fillers for 2 and 3: the first becomes
    // row 1000, and neither the second nor the line itself finds room.
    EXPECT_EQ(stNewLineTbl.count, 1000);
    EXPECT_EQ(stNewLineTbl.rows.back().description, "Created to fill gap");
    // Logged once for the load, although more than one row was left out.
    EXPECT_EQ(log.lines, (V{"New line table is full (1000 rows).  Further lines are ignored.  File " + f}));
    log.lines.clear();
    std::string missing = dir.file("none.ctl");
    loadNewLineTable(CString(missing));
    // A file that cannot be opened leaves the table empty and not with the 1000 rows of the load
    // before.
    EXPECT_EQ(stNewLineTbl.count, 0);
    EXPECT_EQ(log.lines, (V{"Cannot open New Line Table file " + missing}));
}

TEST(ReplacementTables, ControlRowsAndFirstMatchByName) {
    vqtest::TempDir dir;
    loadRplCtlTbl(CString(dir.write("rpl.ctl", section("RPL_CTL",
                                                       "setLocatorByRplTable,LOC,<FAC>,<POS>,,2,y,extra\n"
                                                       " ,NOFN,<A>,,,1,N,\n"
                                                       "SETNOTEHEADERRPL,NOTES\n"
                                                       "SETLOCATORBYRPLTABLE,SECOND,,,,1,N,\n"))));
    // Four lines give three rows, because the line with a blank function name is dropped. That is
    // why SETNOTEHEADERRPL is row 1.
    ASSERT_EQ(stRplCtlTbl.count, 3);
    const RplCtlRow& r = stRplCtlTbl.rows[0];
    EXPECT_EQ(r.functionName, "SETLOCATORBYRPLTABLE");
    EXPECT_EQ(r.codeName[0], "<FAC>");
    EXPECT_EQ(r.codeName[2], "");
    EXPECT_EQ(r.valueNumber, "2");
    EXPECT_EQ(r.mustFind, "Y");
    EXPECT_EQ(r.eighth, "EXTRA");
    EXPECT_EQ(stRplCtlTbl.rows[1].valueNumber, "");  // values a line lacks are empty
    // Row 2 has the same function name, but the lookup stays with the first.
    EXPECT_EQ(stRplCtlTbl.find("SETLOCATORBYRPLTABLE"), 0);
    EXPECT_EQ(stRplCtlTbl.find("SETNOTEHEADERRPL"), 1);
    EXPECT_EQ(stRplCtlTbl.find("setnoteheaderrpl"), -1);  // exact comparison
}

TEST(ReplacementTables, ValueRowsMatchAsPatternsInTableOrder) {
    vqtest::TempDir dir;
    loadRplValuesTbl(CString(dir.write("rplv.ctl", section("RPL_VAL",
                                                           "LOC,11,A*,,V1,V2,V3\n"
                                                           "LO?,22,*,,P1,P2,P3\n"
                                                           "LOC,22,B,,X1,X2,X3\n"
                                                           "LOC,*,,,D1,D2,D3\n"))));
    ASSERT_EQ(stRplValuesTbl.count, 4);
    using C = std::array<CString, 3>;
    // Each case gives the table name, the codes, how many of the codes are compared, and the row
    // expected. For "LOC" with "22" and "B", row 0 fails on "11" and row 1 matches through "LO?"
    // and "*", so the exact row 2 is never reached. With a count of 0 the codes are not looked at,
    // and "anything" does no harm.
    const struct { const char* table; C codes; int count; int row; } cases[] = {
        {"LOC", {"11", "AB", ""}, 2, 0},
        {"LOC", {"22", "B", ""}, 2, 1},  // the pattern row comes first in the table
        {"LOX", {"22", "B", ""}, 2, 1},
        {"LOC", {"33", "", ""}, 2, 3},   // an empty code pattern matches only an empty code
        {"LOC", {"33", "Z", ""}, 2, -1},
        {"LOC", {"99", "", "anything"}, 0, 0},  // no codes: the table name alone
        {"LOCX", {"11", "AB", ""}, 2, -1},
        {"loc", {"11", "AB", ""}, 2, -1},  // case counts
    };
    for (const auto& c : cases)
        EXPECT_EQ(stRplValuesTbl.find(c.table, c.codes, c.count), c.row) << c.table << " " << c.codes[0].str();
}

TEST(ReplacementTables, PracticeFilesReplaceTheSystemWideOnes) {
    vqtest::TempDir dir;
    // Both folders end in a slash because file names are put straight behind them, as the expected
    // messages below show.
    const std::string data = dir.file("data/"), config = dir.file("config/");
    // The system-wide files have three control rows and one value row, the practice files one and
    // two, so the row counts alone tell which file was loaded.
    const std::string sysCtl = section("RPL_CTL", "F1,T,,,,1,N,\nF2,T,,,,1,N,\nF3,T,,,,1,N,\n");
    const std::string sysVal = section("RPL_VAL", "T,,,,S1,S2,S3\n");
    dir.write("config/practice_rpl.ctl", section("RPL_CTL", "F9,T,,,,1,N,\n"));
    dir.write("config/practice_val.ctl", section("RPL_VAL", "T,,,,P1,P2,P3\nT,,,,P4,P5,P6\n"));
    struct Case {
        const char* name;
        bool systemCtl, systemVal;
        const char* ctlParam;
        const char* valParam;
        // Follows the system-wide control file alone. It stays true when a practice file takes
        // over or is missing, and false when only the values file exists.
        bool flag;
        int ctlRows, valRows;
        V log;
    };
    // A named practice file that is missing does not bring the system-wide rows back: the control
    // table ends with 0 rows. Without the system-wide control file nothing is loaded and nothing
    // logged, even though a values file is there.
    const Case cases[] = {
        {"system-wide only", true, true, "", "", true, 3, 1, {}},
        // Parameters arrive upper-cased; the file is found whatever its case.
        {"practice control replaces", true, true, "PRACTICE_RPL.CTL", "", true, 1, 1, {}},
        {"practice values replace", true, true, "", "practice_val.ctl", true, 3, 2, {}},
        {"practice file missing empties the table", true, true, "none.ctl", "", true, 0, 1,
         {"Cannot open replacement control file " + config + "none.ctl"}},
        {"values file alone does not count", false, true, "", "", false, 0, 0, {}},
        {"control file decides, a missing values file is logged", true, false, "", "", true, 3, 0,
         {"Cannot open replacement values file " + data + kSystemRplValuesFile}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The data folder is emptied first, or a system file from the case before would still be
        // found. The config folder with the practice files is the same for all cases.
        std::filesystem::remove_all(data);
        std::filesystem::create_directories(data);
        if (c.systemCtl) dir.write(std::string("data/") + kSystemRplCtlFile, sysCtl);
        if (c.systemVal) dir.write(std::string("data/") + kSystemRplValuesFile, sysVal);
        vqtest::LogCapture log;
        loadReplacementTables(CString(data), CString(config), c.ctlParam, c.valParam);
        EXPECT_EQ(bUsesSystemWideReplacement, c.flag);
        EXPECT_EQ(stRplCtlTbl.count, c.ctlRows);
        EXPECT_EQ(stRplValuesTbl.count, c.valRows);
        EXPECT_EQ(log.lines, c.log);
    }
}

TEST(ReplacementTables, CapacityAndMissingFiles) {
    vqtest::TempDir dir;
    std::string lines;
    // The names F0 to F1000 are distinct, so F1000 is the one line too many and must not be found.
    for (int i = 0; i < 1001; ++i) lines += "F" + std::to_string(i) + ",T,,,,1,N,\n";
    std::string f = dir.write("rpl.ctl", section("RPL_CTL", lines));
    vqtest::LogCapture log;
    loadRplCtlTbl(CString(f));
    EXPECT_EQ(stRplCtlTbl.count, 1000);
    EXPECT_EQ(stRplCtlTbl.find("F1000"), -1);
    EXPECT_EQ(log.lines, (V{"Replacement control table is full (1000 rows).  Further lines are ignored.  File " + f}));
    log.lines.clear();
    // The values table is loaded before the control table, and the two messages are expected in
    // that order.
    loadRplValuesTbl(CString(dir.file("none.ctl")));
    loadRplCtlTbl(CString(dir.file("none.ctl")));
    EXPECT_EQ(stRplCtlTbl.count, 0);
    EXPECT_EQ(log.lines, (V{"Cannot open replacement values file " + dir.file("none.ctl"),
                            "Cannot open replacement control file " + dir.file("none.ctl")}));
}

TEST(TcnTable, FirstRowOfMemberAndDateAndCapacity) {
    vqtest::TempDir dir;
    // M1 stands twice with the same date and once with another, to show that both values form the
    // key and that the first row wins. The line that opens with a comma must give no row for M2 on
    // its date.
    std::string lines = "A,M1,20260101,TCN1,,,\n,M2,20260101,SKIPPED\nB,M1,20260101,TCN2\nC,M1,20260102,TCN3\n";
    for (int i = 0; i < 11997; ++i) lines += "R,X" + std::to_string(i) + ",20260101,T\n";
    lines += "R,LAST,20260101,T\n";  // row 12001 of the file
    std::string f = dir.write("TCN.tbl", section("TCN_CTL", lines));
    vqtest::LogCapture log;
    loadTCNCtlTbl(CString(f));
    EXPECT_EQ(stTCNTbl.count, 12000);
    int r = stTCNTbl.find("M1", "20260101");
    ASSERT_EQ(r, 0);
    EXPECT_EQ(stTCNTbl.rows[0].tcn, "TCN1");
    EXPECT_EQ(stTCNTbl.rows[static_cast<std::size_t>(stTCNTbl.find("M1", "20260102"))].tcn, "TCN3");
    EXPECT_EQ(stTCNTbl.find("M2", "20260101"), -1);
    EXPECT_EQ(stTCNTbl.find("LAST", "20260101"), -1);
    EXPECT_EQ(log.lines, (V{"TCN table is full (12000 rows).  Further lines are ignored.  File " + f}));
    log.lines.clear();
    loadTCNCtlTbl(CString(dir.file("none.tbl")));
    EXPECT_EQ(stTCNTbl.count, 0);
    // The two blanks after "TCN" belong to the message, and the comparison depends on them.
    EXPECT_EQ(log.lines, (V{"Cannot open TCN  control file " + dir.file("none.tbl")}));
}
