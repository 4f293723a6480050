// Fixture of the provider families: small reference tables written to a
// scratch control file, and every piece of provider state reset per case.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/billfile.h"
#include "engine/state.h"
#include "procfn/procfn_env.h"
#include "procfn/provids.h"
#include "procfn/payer.h"
#include "procfn/tablematch.h"
#include "tables/globals.h"
#include "procfn/provlic.h"
#include "procfn/provnpi.h"
#include "support/testenv.h"
#include "tables/directive.h"
#include "tables/reftables.h"
#include "tables/replacement.h"
#include "tables/taxid.h"

namespace vqtest {

// Section lines of the tables a case needs; an empty text leaves that table empty.
struct ProviderTables {
    std::string version{}, provider{}, facility{}, licType{}, taxId{}, rplCtl{}, rplValues{};
};

// The version rows most cases use: every key of the SET11 export, and one
// SET10 row for the facility NPI.
inline const char* kVersionRows =
    "SET11,FINDNPIFAC,FACNPI\nSET11,FINDNPIFAC,SECONDFACNPI\nSET10,FINDNPIFAC,OLDFACNPI\n"
    "SET11,FINDNPIREF,REFNPI\nSET11,FINDNPIGROUP,GROUPNPI\nSET11,FINDNPIPROV,PROVNPI\n"
    "SET11,FINDNPIDPROV,RENDNPI\nSET11,FINDLEGFAC,FACLEG\nSET11,FINDLEGREF,REFLEG\n"
    "SET11,FINDLEGGROUP,GROUPLEG\nSET11,FINDLEGPROV,PROVLEG\nSET11,FINDLEGDPROV,RENDLEG\n";

class ProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetTableGlobals();
        setParams({});
        setVars({});
        bNoNPI = false;
        bRemitToAdjust = false;
        useReferNPIonly = false;
        iSavedLicCharStrip = 0;
        sSavedIDType.Empty();
        sSavedIDPayor.Empty();
        sSavedInsName.Empty();
        sSupervisingSegBase.Empty();
        CCurBillFile.clearLstNm1();
        CCurBillFile.clearLstPayor();
    }
    void TearDown() override { bRemitToAdjust = false; }

    void loadTables(const ProviderTables& t) {
        auto section = [](const char* name, const std::string& rows) {
            return std::string("<START_") + name + ">\n" + rows + "<END_" + name + ">\n";
        };
        CString f(dir.write("tables.ctl", section("VERSION_TBL", t.version) + section("PROV_CTL", t.provider) +
                                              section("FAC_CTL", t.facility) +
                                              section("PROV_LIC_TYPE_CTL", t.licType) +
                                              section("TAXID_CTL", t.taxId) + section("RPL_CTL", t.rplCtl) +
                                              section("RPL_VAL", t.rplValues)));
        loadVersionTbl(f);
        loadProvCtlTbl(f);
        loadFacCtlTbl(f);
        loadProvLicTypeTbl(f);
        CCurTaxIDTbl.loadFromFile(f);
        loadRplCtlTbl(f);
        loadRplValuesTbl(f);
    }

    TempDir dir;
};

// Keys of a family's table, in table order.
inline std::vector<std::string> keysOf(std::span<const ProcFnEntry> fns) {
    std::vector<std::string> out;
    for (const ProcFnEntry& e : fns) out.push_back(e.key);
    return out;
}
// Keys of a family's table flagged to return at once in remittance-adjustment mode.
inline std::set<std::string> remitSkipKeysOf(std::span<const ProcFnEntry> fns) {
    std::set<std::string> out;
    for (const ProcFnEntry& e : fns)
        if (e.flags & PF_SKIP_IN_REMIT_ADJUST) out.insert(e.key);
    return out;
}

}  // namespace vqtest
