// resetTableGlobals: every table of the control-table layer back to its
// start value, the file names and the selection left alone.
#include <gtest/gtest.h>

#include "support/testenv.h"
#include "tables/directive.h"
#include "tables/globals.h"
#include "tables/newline.h"
#include "tables/reftables.h"
#include "tables/replacement.h"
#include "tables/taxid.h"
#include "tables/tcn.h"
#include "tables/varsub.h"

namespace {
// Puts a body between its start and end tags. The lines passed in must end with a line feed, or
// the end tag would run on from the last data line.
std::string section(const char* name, const std::string& lines) {
    return std::string("<START_") + name + ">\n" + lines + "<END_" + name + ">\n";
}
}  // namespace

TEST(TableGlobals, ResetEmptiesEveryTableAndKeepsTheNames) {
    // The tables are global and shared by the tests of one process. The row counts below hold only
    // when the tables start out empty.
    resetTableGlobals();  // whatever other tests left behind
    vqtest::TempDir dir;
    auto f = [&](const char* name, const std::string& body) { return CString(dir.write(name, body)); };
    // These nine loaders have the same signature, so one loop can fill their tables from the same
    // three-value line. Only the section name differs, and ref.ctl is rewritten for each.
    const struct {
        void (*load)(CString);
        const char* section;
    } refs[] = {{loadFacCtlTbl, "FAC_CTL"},         {loadProvCtlTbl, "PROV_CTL"},
                {loadProcedureTbl, "PROCEDURE_CTL"}, {loadPayTbl, "PAY_CTL"},
                {loadIDValidationTbl, "INS_ID_CHK_DEF_CTL"}, {loadPayorIDTbl, "PAYOR_ID_CTL"},
                {loadProvLicTypeTbl, "PROV_LIC_TYPE_CTL"},   {loadVersionTbl, "VERSION_TBL"},
                {loadCPTInfoTbl, "CPT_INFO_CTL"}};
    for (const auto& r : refs) r.load(f("ref.ctl", section(r.section, "AAA,BBB,CCC\n")));
    loadRplCtlTbl(f("rpl.ctl", section("RPL_CTL", "SETNOTEHEADERRPL,NOTES\n")));
    loadRplValuesTbl(f("rplv.ctl", section("RPL_VAL", "LOC,11,A*,,V1,V2,V3\n")));
    // Set by hand so that the reset has something to clear; a flag that was already false would
    // prove nothing.
    bUsesSystemWideReplacement = true;
    loadNewLineTable(f("newline.ctl", section("NEW_LINE", "1,1,1,0,T,A,\n")));
    loadTCNCtlTbl(f("TCN.tbl", section("TCN_CTL", "A,M1,20260101,TCN1\n")));
    ASSERT_TRUE(CCurTaxIDTbl.loadFromFile(f("tax.ctl", section("TAXID_CTL", "*,*,*,EI\n"))));
    ASSERT_EQ(CCNoNPITbl.loadFromFile(f("nonpi.txt", "P100\n")), 0);
    CString var = "<PATREL>18";
    addVarSubEntry(var);
    // The folder is never created. Only the file names built from it matter, and they are compared
    // after the reset.
    setDataFolder(CString(dir.file("data")));
    sSelectedPractice = "P1";
    // Adds up nine counts of one row each: the first and last table of the loop and the seven
    // filled one by one. An empty table here would make the check after the reset meaningless.
    ASSERT_EQ(stFacTbl.count + stCPTInfoDefTbl.count + stRplCtlTbl.count + stRplValuesTbl.count + stNewLineTbl.count +
                  stTCNTbl.count + CCurTaxIDTbl.count() + CCNoNPITbl.count() + stVarSubTbl.count,
              9)
        << "every table holds its row";

    resetTableGlobals();
    for (int n : {stFacTbl.count, stProvTbl.count, stProcTbl.count, stPayTbl.count, stInsIDChkDefTbl.count,
                  stPayorIDDefTbl.count, stProvLicTypeTbl.count, stVersionTbl.count, stCPTInfoDefTbl.count,
                  stRplCtlTbl.count, stRplValuesTbl.count, stNewLineTbl.count, stTCNTbl.count, CCurTaxIDTbl.count(),
                  CCNoNPITbl.count(), stVarSubTbl.count})
        EXPECT_EQ(n, 0);
    EXPECT_FALSE(bUsesSystemWideReplacement);
    // Asks through the lookup as well as the count, so the variable must really be gone.
    EXPECT_EQ(getVarValue("<PATREL>"), "NOT FOUND");
    EXPECT_EQ(sDfltSegIDTblName, CString(dir.file("data/SegmentID.ctl")));
    EXPECT_EQ(sSelectedPractice, "P1");
    // The reset keeps the selection on purpose, so the test has to clear it or "P1" would stay
    // selected for later tests.
    sSelectedPractice.Empty();
}
