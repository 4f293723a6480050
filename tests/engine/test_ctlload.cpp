#include <gtest/gtest.h>

#include "engine/ctlload.h"
#include "engine/report.h"
#include "support/engine_env.h"
#include "tables/newline.h"
#include "tables/reftables.h"
#include "tables/replacement.h"
#include "tables/taxid.h"

namespace {

// A data folder and a config folder with the given files; the parameters
// in force are the standard ones plus extra.
struct Folders {
    vqtest::TempDir dir;
    Folders() {
        dir.write("data/SegmentID.ctl", vqtest::segmentIdFile(vqtest::kStdProcs, "") +
                                            "<START_PROV_LIC_TYPE_CTL>\nMD,1\n<END_PROV_LIC_TYPE_CTL>\n");
        setDataFolder(CString(dir.file("data")));
        sCurConfigDirName = CString(dir.file("config") + "/");
        std::filesystem::create_directories(dir.file("config"));
        vqtest::ensureNameTables();
    }
    void params(std::vector<ConfigParam::CfgRecord> extra) { vqtest::loadParams(extra); }
};

}  // namespace

TEST(ControlTableLoad, TablesFollowTheParametersOfEachRun) {
    Folders f;
    f.dir.write("config/pay.tbl", "<START_PAY_CTL>\n99213,40.00\n99214,55.00\n<END_PAY_CTL>\n");
    f.dir.write("config/taxid.tbl", "<START_TAXID_CTL>\nINS*,24,EI,123456789\n<END_TAXID_CTL>\n");
    f.params({{"PAYTBL", "pay.tbl", "c"}, {"TAXIDTBL", "taxid.tbl", "c"}});
    loadCtlTbl();
    EXPECT_EQ(stPayTbl.count, 2);
    EXPECT_EQ(CCurTaxIDTbl.count(), 1);
    EXPECT_GT(iNbrProcFn(29, 13, 0), 0);  // bindings come with every load
    // Another insurance naming neither table: both are empty for its run.
    f.params({});
    loadCtlTbl();
    EXPECT_EQ(stPayTbl.count, 0);
    EXPECT_EQ(CCurTaxIDTbl.count(), 0);
}

TEST(ControlTableLoad, DefaultsFromTheDataFolder) {
    Folders f;
    f.dir.write("data/newlinetbl.ctl", "<START_NEW_LINE>\n1,1,REF,0,0,F0,R1\n<END_NEW_LINE>\n");
    f.params({});
    loadCtlTbl();
    // Licence types from SegmentID.ctl when PROVLICTYPECTL is empty.
    EXPECT_EQ(stProvLicTypeTbl.count, 1);
    f.dir.write("data/lic.ctl", "<START_PROV_LIC_TYPE_CTL>\nMD,1\nDO,2\n<END_PROV_LIC_TYPE_CTL>\n");
    f.params({{"PROVLICTYPECTL", "LIC.CTL", "c"}});  // upper-cased names still find the file
    loadCtlTbl();
    EXPECT_EQ(stProvLicTypeTbl.count, 2);
}

TEST(ControlTableLoad, SystemWideReplacementOnlyWhenItsControlFileExists) {
    Folders f;
    f.dir.write("data/replacement_values_table_system.ctl", "anything\n");
    f.params({});
    loadCtlTbl();
    EXPECT_FALSE(bUsesSystemWideReplacement);
    f.dir.write("data/replacement_control_table_system.ctl", "x\n");
    loadCtlTbl();
    EXPECT_TRUE(bUsesSystemWideReplacement);
}

TEST(ControlTableLoad, ReportTablesAreEmptiedWhenNoneIsNamed) {
    Folders f;
    f.dir.write("data/rpt.ctl", "<START_RPT_PAGE_CTL>\n<BODY>\n</BODY>\n<END_RPT_PAGE_CTL>\n");
    f.params({{"RPTCTL", "rpt.ctl", "c"}});
    loadCtlTbl();
    EXPECT_EQ(sHtmlStart, "<BODY>");
    f.params({});
    loadCtlTbl();
    EXPECT_EQ(sHtmlStart, "");
}
