/*
 * Loads small control files into the global reference tables and checks which lines become rows,
 * what the fields hold and which row a lookup returns. A test builds the text with section(), the
 * fixture writes it to a temporary folder, a loader reads it by path, and the test then looks at
 * the table or calls a find function. Because the tables outlive a test, the fixture empties them
 * on both sides of each one. Values come back in upper case, so the expected texts are upper case
 * even where the input is not.
 */
#include <gtest/gtest.h>

#include <functional>

#include "support/testenv.h"
#include "tables/reftables.h"

namespace {

using V = std::vector<std::string>;

std::string section(const std::string& name, const std::string& lines) {
    // The line ahead of the start marker belongs to no section, so the loads also prove that text
    // outside the markers makes no row.
    return "// reference table\n<START_" + name + ">\n" + lines + "<END_" + name + ">\n";
}

class RefTablesTest : public ::testing::Test {
protected:
    void SetUp() override { clearRefTables(); }
    void TearDown() override { clearRefTables(); }
    CString write(const std::string& content) { return CString(dir.write("t.ctl", content)); }
    vqtest::TempDir dir;
};

}  // namespace

TEST_F(RefTablesTest, EveryLoaderLogsItsOwnMessageAndLeavesItsTableEmpty) {
    struct Case {
        // The count is read through a function because the tables change after this array is
        // built; a plain int would keep the count from before the loads.
        std::function<void(CString)> load;
        std::function<int()> count;
        const char* section;
        std::string message;
    };
    const Case cases[] = {
        {loadFacCtlTbl, [] { return stFacTbl.count; }, "FAC_CTL", "Cannot open facility control file "},
        {loadProvCtlTbl, [] { return stProvTbl.count; }, "PROV_CTL", "Cannot open provider control file "},
        {loadProcedureTbl, [] { return stProcTbl.count; }, "PROCEDURE_CTL", "Cannot open procedure control file "},
        {loadPayTbl, [] { return stPayTbl.count; }, "PAY_CTL", "Cannot open pay table control file "},
        {loadIDValidationTbl, [] { return stInsIDChkDefTbl.count; }, "INS_ID_CHK_DEF_CTL",
         "Cannot open Insurance ID Check Defintion control file "},
        {loadPayorIDTbl, [] { return stPayorIDDefTbl.count; }, "PAYOR_ID_CTL",
         "Cannot open PayorID Defintion control file "},
        {loadProvLicTypeTbl, [] { return stProvLicTypeTbl.count; }, "PROV_LIC_TYPE_CTL",
         "Cannot open Physician License Replacement File Defintion control file "},
        {loadVersionTbl, [] { return stVersionTbl.count; }, "VERSION_TBL",
         "Cannot open Lytec Version Control File Defintion control file "},
        {loadCPTInfoTbl, [] { return stCPTInfoDefTbl.count; }, "CPT_INFO_CTL", "Cannot open CPT Info control file "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        // A table loaded before keeps nothing when its file goes missing.
        c.load(write(section(c.section, "aaa,bbb,ccc\nddd,eee,fff\n")));
        // Two rows must be there first, or the zero after the failed load would prove nothing.
        EXPECT_EQ(c.count(), 2);
        vqtest::LogCapture log;
        std::string missing = dir.file("no-such-file.ctl");
        c.load(CString(missing));
        EXPECT_EQ(c.count(), 0);
        // The message ends with the path exactly as it was handed to the loader, and it is logged
        // once.
        EXPECT_EQ(log.lines, V{c.message + missing});
        // A file without the section: empty, and nothing logged.
        log.lines.clear();
        c.load(write(section("OTHER_SECTION", "aaa,bbb\n")));
        EXPECT_EQ(c.count(), 0);
        EXPECT_TRUE(log.lines.empty());
        // Names are found whatever the case of the file's name and folder.
        dir.write("Sub/pay.tbl", section(c.section, "aaa,bbb,ccc\n"));
        c.load(CString(dir.file("SUB/PAY.TBL")));
        EXPECT_EQ(c.count(), 1);
        // The streamed text is evaluated only when the check fails, and then the list has a first
        // element to show.
        EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    }
}

TEST_F(RefTablesTest, MissingValuesAreEmptyNeverThePreviousRows) {
    // The short line follows a full one on purpose: a value carried over from the row before would
    // show up as "11" or "X1" in the second row.
    loadFacCtlTbl(write(section("FAC_CTL", "f1,id1,11,x1\nf2,id2\n")));
    ASSERT_EQ(stFacTbl.count, 2);
    EXPECT_EQ(stFacTbl[1].sFacID, "ID2");
    EXPECT_EQ(stFacTbl[1].sPOS, "");
    EXPECT_EQ(stFacTbl[1].sFacExtra, "");

    loadProvCtlTbl(write(section("PROV_CTL", "p1,n,24,111,0B,L1,x\np2,y,34\n")));
    ASSERT_EQ(stProvTbl.count, 2);
    const stProvider& p = stProvTbl[1];
    EXPECT_EQ(V({p.sProvCode.str(), p.sReferFlag.str(), p.sTaxIDType.str(), p.sTaxID.str(), p.sLicIDType.str(),
                 p.sLicID.str(), p.sProvExtra.str()}),
              V({"P2", "Y", "34", "", "", "", ""}));

    loadIDValidationTbl(write(section("INS_ID_CHK_DEF_CTL", "MI,*,2,12,1,9,0,3,2,12,AZ00\nMI,P1,5\n1C,*,x7\n")));
    ASSERT_EQ(stInsIDChkDefTbl.count, 3);
    const InsIDChkDef& full = stInsIDChkDefTbl[0];
    // After the two key values come four pairs of minimum and maximum, for length, digits, letters
    // and both together, and then the pattern. The input numbers differ within each pair, so
    // swapped columns would be noticed.
    EXPECT_EQ(std::vector<int>({full.iMinLen, full.iMaxLen, full.iMinDigits, full.iMaxDigits, full.iMinAlpha,
                                full.iMaxAlpha, full.iMinAlnum, full.iMaxAlnum}),
              std::vector<int>({2, 12, 1, 9, 0, 3, 2, 12}));
    EXPECT_EQ(full.sPattern, "AZ00");
    const InsIDChkDef& part = stInsIDChkDefTbl[1];
    EXPECT_EQ(part.iMinLen, 5);
    EXPECT_EQ(part.iMaxLen, 0);
    EXPECT_EQ(part.iMaxAlnum, 0);
    EXPECT_EQ(part.sPattern, "");
    // Text that does not start with a number reads as 0, the same value as a number the line
    // lacks, so the two cannot be told apart in the row.
    EXPECT_EQ(stInsIDChkDefTbl[2].iMinLen, 0);  // not a number

    loadVersionTbl(write(section("VERSION_TBL", "set11,findnpi,npivar,extra\n")));
    ASSERT_EQ(stVersionTbl.count, 1);
    EXPECT_EQ(stVersionTbl[0].sVarName, "NPIVAR");
}

TEST_F(RefTablesTest, WhichLinesBecomeRows) {
    // Tables keyed by their first value skip a line without one; the
    // procedure and pay tables keep every line.
    loadFacCtlTbl(write(section("FAC_CTL", " ,id0\nf1,id1\n")));
    // The first line has only a blank before its comma and is dropped, so "F1" is row 0 and not
    // row 1.
    ASSERT_EQ(stFacTbl.count, 1);
    EXPECT_EQ(stFacTbl[0].sFacCode, "F1");

    // The second and third lines differ by one blank. ",99214,x" starts with the separator itself,
    // which is passed over, so 99214 becomes the first value. " , 99215" has a blank in front, so
    // the first value is there but empty after trimming, and 99215 stays in the second place.
    loadProcedureTbl(write(section("PROCEDURE_CTL", "99213\n,99214,x\n , 99215\n")));
    ASSERT_EQ(stProcTbl.count, 3);
    EXPECT_EQ(stProcTbl[0].sReplacement, "");
    EXPECT_EQ(stProcTbl[1].sCodePattern, "99214");  // a leading separator is stepped over
    EXPECT_EQ(stProcTbl[1].sReplacement, "X");
    EXPECT_EQ(stProcTbl[2].sCodePattern, "");
    EXPECT_EQ(stProcTbl[2].sReplacement, "99215");

    loadCPTInfoTbl(write(section("CPT_INFO_CTL", "j3490,ignored,too\n")));
    ASSERT_EQ(stCPTInfoDefTbl.count, 1);
    EXPECT_EQ(stCPTInfoDefTbl[0].sCodePattern, "J3490");
}

TEST_F(RefTablesTest, PayIdsSplitIntoFiveParts) {
    struct Case { const char* id; V parts; };
    // A sixth part is dropped, two hyphens in a row keep an empty part between them, and an
    // underscore does not split.
    const Case cases[] = {
        {"99213-25", {"99213", "25", "", "", ""}},
        {"A-B-C-D-E-F", {"A", "B", "C", "D", "E"}},
        {"DEFAULT_PAID", {"DEFAULT_PAID", "", "", "", ""}},
        {"A--C", {"A", "", "C", "", ""}},
        {"", {"", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        CString parts[kPayIDParts];
        // Leaves a mark in the last part, so that the split has to write all five even when the id
        // has fewer.
        parts[4] = "stale";
        splitPayID(c.id, parts);
        EXPECT_EQ(V(std::begin(parts), std::end(parts)), c.parts) << c.id;
    }
    // A row reloaded with fewer parts keeps nothing of the earlier load.
    loadPayTbl(write(section("PAY_CTL", "1-2-3-4-5,10.00,8.00\n")));
    loadPayTbl(write(section("PAY_CTL", "99213-25,45.00\n99214\n")));
    ASSERT_EQ(stPayTbl.count, 2);
    EXPECT_EQ(V(std::begin(stPayTbl[0].sIDPart), std::end(stPayTbl[0].sIDPart)), V({"99213", "25", "", "", ""}));
    EXPECT_EQ(stPayTbl[0].sAllowed, "45.00");
    EXPECT_EQ(stPayTbl[0].sPaid, "");
    EXPECT_EQ(stPayTbl[1].sAllowed, "");
}

TEST_F(RefTablesTest, CapacitiesIgnoreSurplusLinesSilently) {
    // Makes n lines with the distinct keys k0 to k(n-1), so the key of the last row kept tells
    // which lines were left out.
    auto lines = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += "k" + std::to_string(i) + ",v\n";
        return s;
    };
    vqtest::LogCapture log;
    // One line more than fits: K199 is the 200th row, and k200 is the line ignored.
    loadFacCtlTbl(write(section("FAC_CTL", lines(201))));
    EXPECT_EQ(stFacTbl.count, 200);
    EXPECT_EQ(stFacTbl[199].sFacCode, "K199");
    loadPayTbl(write(section("PAY_CTL", lines(1001))));
    EXPECT_EQ(stPayTbl.count, 1000);
    EXPECT_EQ(stPayTbl[999].sPayID, "K999");
    // The licence-type table has its own limit, whatever the others hold.
    loadIDValidationTbl(write(section("INS_ID_CHK_DEF_CTL", lines(50))));
    loadProvLicTypeTbl(write(section("PROV_LIC_TYPE_CTL", lines(250))));
    EXPECT_EQ(stProvLicTypeTbl.count, 200);
    EXPECT_EQ(stInsIDChkDefTbl.count, 50);
    // A full table says nothing here, unlike a file that cannot be opened.
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(RefTablesTest, IndexedLookupsFindTheFirstMatchingRow) {
    loadFacCtlTbl(write(section("FAC_CTL", "f1,first\nf1,second\nf2,other\n")));
    ASSERT_NE(findFacility("F1"), nullptr);
    EXPECT_EQ(findFacility("F1")->sFacID, "FIRST");
    EXPECT_EQ(findFacility("f1"), nullptr);  // exact comparison; rows are upper case
    EXPECT_EQ(findFacility("F3"), nullptr);

    // The second value decides which call sees a row: "y" is found with true and "n" with false,
    // while "x" is found by neither. Of the two "n" rows for D1 the earlier one, BILL, is
    // returned.
    loadProvCtlTbl(write(section("PROV_CTL", "d1,y,34,REF\nd1,n,24,BILL\nd1,n,24,LATER\nd2,x,24,NEITHER\n")));
    EXPECT_EQ(findProvider("D1", false)->sTaxID, "BILL");
    EXPECT_EQ(findProvider("D1", true)->sTaxID, "REF");
    EXPECT_EQ(findProvider("D2", false), nullptr);
    EXPECT_EQ(findProvider("D2", true), nullptr);

    loadVersionTbl(write(section("VERSION_TBL", "SET11,FINDNPI,A\nSET11,FINDNPI,B\nSET12,FINDNPI,C\n")));
    EXPECT_EQ(findVersionRow("SET11", "FINDNPI")->sVarName, "A");
    EXPECT_EQ(findVersionRow("SET12", "FINDNPI")->sVarName, "C");
    // Glued together, these two arguments equal the key of the first row, so a lookup that joined
    // them without a boundary would wrongly find it.
    EXPECT_EQ(findVersionRow("SET11FINDNPI", ""), nullptr);

    loadIDValidationTbl(write(section("INS_ID_CHK_DEF_CTL", "MI,P1,1\nMI,*,2\nMI,P2,3\n")));
    EXPECT_EQ(findIDValidationRule("MI", "P1")->iMinLen, 1);
    // P2 has a row of its own with 3, but the "*" row stands before it and matches as well, so 2
    // is returned. A special rule has to come before the general one in the file.
    EXPECT_EQ(findIDValidationRule("MI", "P2")->iMinLen, 2);  // "*" comes first
    EXPECT_EQ(findIDValidationRule("1C", "P1"), nullptr);
}

TEST_F(RefTablesTest, GenericSectionReaderKeepsColumnCount) {
    std::vector<std::vector<CString>> rows;
    // With two columns asked for, the "c" of the first line is cut off and the lone "ddd" gets an
    // empty second value, so callers can index both columns without checking the row's size.
    SectionLayout layout{"ANY_CTL", 2, 10, false, "Cannot open "};
    ASSERT_TRUE(loadSectionRows(write(section("ANY_CTL", "a,b,c\nddd\n")), layout, rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<CString>{"A", "B"}));
    EXPECT_EQ(rows[1], (std::vector<CString>{"DDD", ""}));
}
