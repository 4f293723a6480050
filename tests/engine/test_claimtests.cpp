/*
 * Checks the small predicates that tell what kind of claim and file the engine is handling. They
 * take no claim as an argument: their answers come from the loaded parameters, from the claim
 * variables in stVarSubTbl and from a global flag. A test therefore loads or sets these first and
 * then asks, and many cases are about how absent, empty and oddly ordered texts are judged.
 */
#include <gtest/gtest.h>

#include "engine/claimtests.h"
#include "engine/state.h"
#include "support/engine_env.h"
#include "tables/varsub.h"

namespace {

class ClaimTestsTest : public ::testing::Test {
protected:
    void SetUp() override { stVarSubTbl.reset(); }
    // The tests replace the whole parameter table, so the standard one is loaded again for
    // whatever runs next.
    void TearDown() override {
        stVarSubTbl.reset();
        vqtest::loadParams();
    }
    // Loads exactly the given records with no defaults underneath, so a tag left out is truly
    // absent and params({}) means no parameters at all.
    static void params(std::vector<ConfigParam::CfgRecord> recs) { CConfigParam.load("c", "P", "I", std::move(recs)); }
    static void setVar(const std::string& entry) {
        CString e(entry);
        addVarSubEntry(e);
    }
};

}  // namespace

TEST_F(ClaimTestsTest, X12Version) {
    struct V { const char* specId; bool v5010, v4010; };
    // The version is recognized by its full six-digit start. A shorter text or one with a
    // character in front matches neither version, so the two predicates can both be false.
    const V cases[] = {{"005010X222A1", true, false}, {"005010", true, false}, {"004010X098A1", false, true},
                       {"00501", false, false},       {"", false, false},      {"x005010", false, false}};
    for (const V& c : cases) {
        params({{"SPECID", c.specId, "c"}});
        EXPECT_EQ(is5010File(), c.v5010) << c.specId;
        EXPECT_EQ(is4010File(), c.v4010) << c.specId;
    }
    params({});
    EXPECT_FALSE(is5010File());
}

TEST_F(ClaimTestsTest, VersionSettingComparedAsText) {
    struct V { const char* setting; bool after10, before12; };
    // Order is decided character by character: "SET100" falls between "SET10" and "SET12", and
    // "SET2" sorts after "SET12" because '2' is greater than '1'.
    const V cases[] = {
        {"", false, true},      {"SET05", false, true}, {"SET1", false, true},  {"SET10", false, true},
        {"SET11", true, true},  {"set11", true, true},  {"SET12", true, false}, {"SET2", true, false},
        {"SET100", true, true},
    };
    for (const V& c : cases) {
        params({{"VERSIONSETTING", c.setting, "c"}});
        EXPECT_EQ(versionAfterSet10(), c.after10) << c.setting;
        EXPECT_EQ(versionBeforeSet12(), c.before12) << c.setting;
    }
}

TEST_F(ClaimTestsTest, InsuranceTypeAndNpiMode) {
    params({{"INSTYPE", "mcdp", "c"}, {"NPI", "y", "c"}, {"NPINM109", "Y", "c"}});
    EXPECT_EQ(insType(), "MCDP");
    EXPECT_TRUE(isMedicaid());
    EXPECT_TRUE(isNPIMode());
    // NPI alone is not enough; without NPINM109 the mode is off.
    params({{"INSTYPE", "MCAR", "c"}, {"NPI", "Y", "c"}});
    EXPECT_FALSE(isMedicaid());
    EXPECT_FALSE(isNPIMode());
}

TEST_F(ClaimTestsTest, WorkersCompensationAndAutoAccident) {
    params({{"INSTYPE", "WCMP", "c"}});
    EXPECT_FALSE(isWorkersCompClaim());  // no <INSCUST10>
    EXPECT_FALSE(isAutoAccidentClaim());
    setVar("<INSCUST10>wc");
    EXPECT_TRUE(isWorkersCompClaim());
    // <INSCUST10> still holds wc, so the change of insurance type alone turns the answer to false.
    // The auto test below has no such tie and is true under COMM.
    params({{"INSTYPE", "COMM", "c"}});
    EXPECT_FALSE(isWorkersCompClaim());
    setVar("<INSCUST10>AM");
    EXPECT_TRUE(isAutoAccidentClaim());
}

// The readers differ only when there is no value. An absent variable reads as "NOT FOUND" or as
// its own name, never as empty, so comparing varValue with "" cannot replace varIsSet.
TEST_F(ClaimTestsTest, FourWaysOfReadingAClaimVariable) {
    setVar("<EMPTY>");
    setVar("<HELD>value");
    struct R { const char* name; const char* value; const char* substituted; bool set, present; };
    const R cases[] = {
        {"<ABSENT>", "NOT FOUND", "<ABSENT>", false, false},
        {"<EMPTY>", "", "", false, true},
        {"<HELD>", "VALUE", "VALUE", true, true},
    };
    for (const R& c : cases) {
        EXPECT_EQ(varValue(c.name), c.value) << c.name;
        EXPECT_EQ(varSubstituted(c.name), c.substituted) << c.name;
        EXPECT_EQ(varIsSet(c.name), c.set) << c.name;
        EXPECT_EQ(varIsPresent(c.name), c.present) << c.name;
    }
}

TEST_F(ClaimTestsTest, RemitAdjustMode) {
    bRemitToAdjust = true;
    EXPECT_TRUE(isRemitAdjustMode());
    bRemitToAdjust = false;
    EXPECT_FALSE(isRemitAdjustMode());
}

TEST_F(ClaimTestsTest, IcdTenClaimByFirstDateOfService) {
    struct V { const char* start; const char* firstDos; bool icd10; };
    // Plain text order explains the odd rows: 'N' sorts after any digit, an empty text before
    // everything, and "20150101" after its own prefix "2015".
    const V cases[] = {
        {"20151001", "20150930", false},  // one day before the start
        {"20151001", "20151001", true},   // the start date itself
        {"20151001", "20160101", true},
        {"20151001", nullptr, true},      // not held: "NOT FOUND" sorts after every date
        {"20151001", "", false},          // held but empty
        {"", "20251001", false},          // no start date: never ICD-10
        {"", nullptr, false},
        {"2015", "20150101", true},       // compared as texts, byte by byte
    };
    for (const V& c : cases) {
        params({{"ICD10_START", c.start, "c"}});
        // Drops the previous row's date; otherwise the rows with no date would still find one.
        stVarSubTbl.reset();
        if (c.firstDos) setVar(std::string("<FIRSTDOS>") + c.firstDos);
        EXPECT_EQ(isICD10(), c.icd10) << c.start << " / " << (c.firstDos ? c.firstDos : "not held");
    }
}
