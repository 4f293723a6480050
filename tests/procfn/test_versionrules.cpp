/*
 * Runs rule functions by key through runBound and checks the element value each call returns. A
 * rule takes its conditions from configuration parameters set with setParams and from bill
 * variables set with setVars, so a test sets those first and then passes in the element's current
 * value. When a condition fails, the value is expected back unchanged, which is why many tables
 * pair one qualifying claim with near misses. The legacy provider tests also depend on two shared
 * tables, the no-NPI list and the version table, which the fixture empties around each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/binding.h"
#include "engine/state.h"
#include "procfn/registry.h"
#include "procfn/rule_env.h"
#include "support/testenv.h"
#include "tables/directive.h"
#include "tables/reftables.h"

using vqtest::Params;
using vqtest::runBound;
using vqtest::setParams;
using vqtest::setVars;

namespace {

const char* k5010 = "005010X222A1";
const char* k4010 = "004010X098A1";

// The base fixture is set up first and torn down last, so the table resets here run inside its
// lifetime. Without them, a provider or version row left by one test could make a rule fire in the
// next.
class VersionRulesTest : public vqtest::RuleTest {
protected:
    void SetUp() override {
        RuleTest::SetUp();
        CCNoNPITbl.reset();
        clearRefTables();
    }
    void TearDown() override {
        CCNoNPITbl.reset();
        clearRefTables();
        RuleTest::TearDown();
    }
    // Each row must end in a newline, otherwise the end marker would be joined to the last row. A
    // row reads version setting, lookup key, variable name.
    void loadVersions(const std::string& rows) {
        loadVersionTbl(CString(dir.write("v.ctl", "<START_VERSION_TBL>\n" + rows + "<END_VERSION_TBL>\n")));
    }
    // A clinic claim on a 5010 file whose billing provider B1 is on the no-NPI list.
    void noNPIClinic(std::vector<std::string> vars = {}) {
        // NONPITBL must be non-empty for the rules to act, but no such file is written here: the
        // list is filled directly by addVal. The entry is lower case and the variable upper case,
        // so the tests using this helper also show that case does not matter in the match.
        setParams({{"SPECID", k5010}, {"INSTYPE", "MCDC"}, {"NONPITBL", "nonpi.ctl"}, {"VERSIONSETTING", "SET11"}});
        CCNoNPITbl.addVal("b1");
        vars.push_back("<BILLPROVID>B1");
        setVars(vars);
    }
    vqtest::TempDir dir;
};

}  // namespace

// The two source parameters are given in lower case and expected in upper case, "b" giving "B" and
// "p" giving "P".
TEST_F(VersionRulesTest, FiveTenCodes) {
    struct Case { const char* key; const char* on5010; };
    const Case cases[] = {
        {"SETTODIF5010", "D"},           {"SETTODNIF5010", "DN"},          {"SETFACNM1CODE", "77"},
        {"SETFACCODEQUALIF", "B"},       {"SETPATIENTSIGSOURCE", "P"},
    };
    for (const char* specID : {k5010, k4010, "00501", ""}) {
        setParams({{"SPECID", specID}, {"FACCODEQUALIF", "b"}, {"PATSIGSOURCE", "p"}});
        // The whole identifier has to match: "00501" is a near miss and must leave "v" alone, as
        // must the 4010 and empty ones.
        bool is5010 = std::string(specID) == k5010;
        for (const Case& c : cases) EXPECT_EQ(runBound(c.key, "v"), is5010 ? c.on5010 : "v") << c.key << " " << specID;
    }
    // The parameter goes in also when it is empty.
    setParams({{"SPECID", k5010}});
    EXPECT_EQ(runBound("SETFACCODEQUALIF", "B"), "");
    EXPECT_EQ(runBound("SETPATIENTSIGSOURCE", "C"), "");
}

// On 5010 the receiver id is replaced by RECNAME_ISA08 in upper case when the value is one of two
// known ids or when RECNAME_GS03 is NCHK in either case. On 4010 neither condition has an effect.
TEST_F(VersionRulesTest, GroupReceiverIdOnFiveTen) {
    struct Case { const char* specID; const char* gs03Param; const char* value; const char* out; };
    const Case cases[] = {
        {k5010, "", "MMISNYDOH", "ISA08ID"}, {k5010, "", "BS803", "ISA08ID"},   {k5010, "", "OTHER", "OTHER"},
        {k5010, "", "mmisnydoh", "mmisnydoh"},  // the value is compared exactly
        {k5010, "nchk", "mmisnydoh", "ISA08ID"}, {k5010, "NCHK", "ANY", "ISA08ID"},
        {k4010, "NCHK", "MMISNYDOH", "MMISNYDOH"},
    };
    for (const Case& c : cases) {
        setParams({{"SPECID", c.specID}, {"RECNAME_GS03", c.gs03Param}, {"RECNAME_ISA08", "isa08id"}});
        EXPECT_EQ(runBound("GS03RESET5010VAL", c.value), c.out) << c.specID << " " << c.gs03Param << " " << c.value;
    }
}

// A single date is doubled around a hyphen, and a value that is already a range stays as it is. An
// empty date therefore becomes a bare "-".
TEST_F(VersionRulesTest, ClinicFiveTenForms) {
    struct Case { const char* key; const char* in; const char* out; };
    const Case cases[] = {
        {"SETORD8IFCLINIC5010", "D8", "RD8"},
        {"SETTODATERANGEIFCLINIC5010", "20230105", "20230105-20230105"},
        {"SETTODATERANGEIFCLINIC5010", "20230101-20230131", "20230101-20230131"},
        {"SETTODATERANGEIFCLINIC5010", "", "-"},
        {"SETTONULLIFCLINIC5010", "X", ""},
        {"SETHCIFCLINIC5010", "ZZ", "HC"},
    };
    // The first entry must stay the one that is both 5010 and MCDC, because the loop expects
    // rewrites for index 0 alone. The others fail on version, on type, and on a missing INSTYPE.
    const Params claims[] = {
        {{"SPECID", k5010}, {"INSTYPE", "MCDC"}}, {{"SPECID", k4010}, {"INSTYPE", "MCDC"}},
        {{"SPECID", k5010}, {"INSTYPE", "MCDP"}}, {{"SPECID", k5010}},
    };
    for (int i = 0; i < 4; ++i) {
        setParams(claims[i]);
        for (const Case& c : cases)
            EXPECT_EQ(runBound(c.key, c.in), i == 0 ? c.out : c.in) << c.key << " '" << c.in << "' claim " << i;
    }
}

// The qualifier and the date have to be skipped together: RD8 announces a range, so rewriting one
// without the other would make them disagree.
TEST_F(VersionRulesTest, RemitAdjustModeSkipsTheDateRuleAndItsQualifier) {
    setParams({{"SPECID", k5010}, {"INSTYPE", "MCDC"}});
    bRemitToAdjust = true;
    EXPECT_EQ(runBound("SETORD8IFCLINIC5010", "D8"), "D8");
    EXPECT_EQ(runBound("SETTODATERANGEIFCLINIC5010", "20230105"), "20230105");
    EXPECT_EQ(runBound("SETTODNIF5010", "D"), "D");
    EXPECT_EQ(runBound("SETTONULLIFCLINIC5010", "X"), "");
    EXPECT_EQ(runBound("SETHCIFCLINIC5010", "ZZ"), "HC");
    EXPECT_EQ(runBound("SETTODIF5010", "X"), "D");
    const std::vector<std::string> skipped = {"SETTODNIF5010", "SETORD8IFCLINIC5010", "SETTODATERANGEIFCLINIC5010"};
    // Walks the whole registry and compares in both directions, so a newly flagged rule fails here
    // until its key is added to the list above.
    for (const ProcFnEntry& e : versionRuleFns())
        EXPECT_EQ((e.flags & PF_SKIP_IN_REMIT_ADJUST) != 0,
                  std::find(skipped.begin(), skipped.end(), e.key) != skipped.end())
            << e.key;
}

// G2 needs 5010, MCDC, a named no-NPI table and a listed billing provider. Each case below breaks
// one of these, and B1 stays on the list throughout.
TEST_F(VersionRulesTest, NoNpiClinicClaimGetsTheLegacyQualifier) {
    noNPIClinic();
    EXPECT_EQ(runBound("SETLUASG2", "LU"), "G2");
    struct Case { Params params; const char* billProv; const char* why; };
    const Case cases[] = {
        {{{"SPECID", k5010}, {"INSTYPE", "MCDC"}}, "B1", "no NoNPI table named"},
        {{{"SPECID", k4010}, {"INSTYPE", "MCDC"}, {"NONPITBL", "nonpi.ctl"}}, "B1", "4010"},
        {{{"SPECID", k5010}, {"INSTYPE", "MCDP"}, {"NONPITBL", "nonpi.ctl"}}, "B1", "physician"},
        {{{"SPECID", k5010}, {"INSTYPE", "MCDC"}, {"NONPITBL", "nonpi.ctl"}}, "B2", "not on the list"},
        {{{"SPECID", k5010}, {"INSTYPE", "MCDC"}, {"NONPITBL", "nonpi.ctl"}}, nullptr, "no billing provider"},
    };
    for (const Case& c : cases) {
        setParams(c.params);
        setVars(c.billProv ? std::vector<std::string>{std::string("<BILLPROVID>") + c.billProv}
                           : std::vector<std::string>{});
        EXPECT_EQ(runBound("SETLUASG2", "LU"), "LU") << c.why;
        EXPECT_EQ(runBound("RESETLOCATORPROVID", "01"), "01") << c.why;
    }
}

// The first SET11 row names LEGPROV, whose value is put in upper case before the locator:
// "mm1234x" and "01" give "MM1234X01". OTHERVAR in the second row is not used.
TEST_F(VersionRulesTest, LocatorGetsTheLegacyIdInFront) {
    loadVersions("SET11,FINDLEGPROV,LEGPROV\nSET11,FINDLEGPROV,OTHERVAR\nSET12,FINDLEGPROV,PROV12\n");
    noNPIClinic({"<LEGPROV>mm1234x", "<OTHERVAR>NOTUSED", "<PROV12>P12"});
    EXPECT_EQ(runBound("RESETLOCATORPROVID", "01"), "MM1234X01");
    // An empty VERSIONSETTING searches the SET11 rows.
    setParams({{"SPECID", k5010}, {"INSTYPE", "MCDC"}, {"NONPITBL", "nonpi.ctl"}});
    // Changing the parameters leaves the list and the bill variables in place, so the claim still
    // qualifies here and in the SET12 case.
    EXPECT_EQ(runBound("RESETLOCATORPROVID", "01"), "MM1234X01");
    setParams({{"SPECID", k5010}, {"INSTYPE", "MCDC"}, {"NONPITBL", "nonpi.ctl"}, {"VERSIONSETTING", "SET12"}});
    EXPECT_EQ(runBound("RESETLOCATORPROVID", "01"), "P1201");
}

TEST_F(VersionRulesTest, LocatorWithoutLegacyIdCarriesTheLookupText) {
    // The first row decides even when its variable is empty; the text holds
    // "empty", which the keyword check rejects.
    loadVersions("SET11,FINDLEGPROV,LEGPROV\nSET11,FINDLEGPROV,OTHERVAR\n");
    noNPIClinic({"<LEGPROV>", "<OTHERVAR>X9"});
    // The locator is still appended to the message, and an absent variable gives the same text as
    // an empty one.
    EXPECT_EQ(runBound("RESETLOCATORPROVID", "01"), "Value for LEGPROV was empty.01");
    noNPIClinic({"<OTHERVAR>X9"});
    EXPECT_EQ(runBound("RESETLOCATORPROVID", "01"), "Value for LEGPROV was empty.01");
    // No row for the version: the value says the entry is missing, never the
    // bare key "FINDLEGPROV" as the provider's id.
    clearRefTables();
    // The claim still qualifies because the no-NPI list is kept; otherwise "01" would come back.
    // Here the message replaces the locator instead of preceding it.
    CString v = runBound("RESETLOCATORPROVID", "01");
    EXPECT_EQ(v, "Version table entry missing for SET11 FINDLEGPROV");
    EXPECT_TRUE(vqtest::keywordCheckReports(v));
}
