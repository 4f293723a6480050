/*
 * Runs the claim-adjustment processing functions by key, with one element value as input and the
 * parameter and claim-variable tables as their other inputs. The functions are linked by the
 * variable <CLAIMADJUSTCODE>: SETCLAIMADJUSTTYPE stores 1 (new), 7 (replacement) or 8 (void)
 * there, and the segment-dropping and reference functions act on it. Apart from the frequency
 * test, the cases set that variable themselves, so each function is checked without the one that
 * normally runs before it. The last test covers the separate lookup of a TCN by member and date.
 */
#include <gtest/gtest.h>

#include "procfn/claim_adjust.h"
#include "procfn/family_keys.h"
#include "procfn/procfn_env.h"
#include "support/testenv.h"
#include "tables/tcn.h"
#include "tables/varsub.h"

using vqtest::callFn;
using vqtest::Params;
using vqtest::setParams;
using vqtest::setVars;

namespace {

// Parameters, variables and the TCN table outlive a test, so each test starts from empty ones.
class ClaimAdjustTest : public ::testing::Test {
protected:
    void SetUp() override {
        setParams({});
        setVars({});
        // The TCN test depends on this: its first lookup expects an empty table.
        stTCNTbl.reset();
    }
    void TearDown() override { stTCNTbl.reset(); }
};

// Matches the word in any letter case and at any position, so the tests do not fix the rest of the
// message.
bool isMissingText(const CString& v) { return v.Upper().Find("MISSING") != -1; }

}  // namespace

TEST_F(ClaimAdjustTest, FamilyTableHoldsEveryKey) {
    const std::vector<std::string> keys = {"SETCLAIMADJUSTTYPE", "DELETEIFNOTCLAIMADJUST", "SETCLAIMADJUSTREF",
                                           "SETDETAILADJUSTREF"};
    vqtest::expectFamilyKeys(claimAdjustFns(), keys, {keys.begin(), keys.end()});
}

TEST_F(ClaimAdjustTest, FrequencyCode) {
    // "code" is what lands in <CLAIMADJUSTCODE>, "value" what the element receives. They differ in
    // one case only: with FREQUENCYCODE=Y and <BILLCUST6>6 on a new claim the element gets 6 while
    // the stored code stays 1, so later functions still treat the claim as new. With a reference
    // number present the same setting gives 7 for both.
    const struct { Params params; std::vector<std::string> vars; const char* code; const char* value; } cases[] = {
        {{}, {}, "1", "1"},
        {{}, {"<BILLCUST4>v"}, "8", "8"},
        {{{"NOADJALLOWED", "Y"}}, {"<BILLCUST4>V"}, "8", "8"},  // a void goes out even so
        {{{"NOADJALLOWED", "Y"}}, {"<CLMLVLDETCUST4>REF1"}, "1", "1"},
        {{}, {"<CLMLVLDETCUST4>REF1"}, "7", "7"},
        {{}, {"<CLMLVLDETCUST4>"}, "1", "1"},
        {{}, {"<CLMLVLORIGREFNO>R9"}, "1", "1"},                 // without NOCUSTORIGREF the database number is not read
        {{{"NOCUSTORIGREF", "Y"}}, {"<CLMLVLORIGREFNO>R9"}, "7", "7"},
        {{{"NOCUSTORIGREF", "Y"}}, {"<CLMLVLDETCUST4>REF1"}, "1", "1"},  // the custom field is not consulted
        {{{"FREQUENCYCODE", "Y"}}, {"<BILLCUST6>6"}, "1", "6"},          // new claim with the practice's code
        {{{"FREQUENCYCODE", "Y"}}, {}, "1", "1"},
        {{{"FREQUENCYCODE", "Y"}}, {"<BILLCUST6>"}, "1", "1"},
        {{{"FREQUENCYCODE", "Y"}}, {"<BILLCUST6>6", "<CLMLVLDETCUST4>REF1"}, "7", "7"},
        {{{"FREQUENCYCODE", "N"}}, {"<BILLCUST6>6"}, "1", "1"},
    };
    for (const auto& c : cases) {
        setParams(c.params);
        setVars(c.vars);
        std::string what = ::testing::PrintToString(c.vars);
        EXPECT_EQ(callFn("SETCLAIMADJUSTTYPE", "X"), c.value) << what;
        // Must follow the call above, which stores the code; setVars has just replaced the
        // variables of the previous case.
        EXPECT_EQ(getVarValue("<CLAIMADJUSTCODE>"), c.code) << what;
    }
}

TEST_F(ClaimAdjustTest, ReferenceSegmentOfANewClaimIsDropped) {
    // "<<" is the result that drops the segment. Only an explicit code 1 gives it; with no code
    // set the value F8 is kept.
    const struct { std::vector<std::string> vars; const char* out; } cases[] = {
        {{"<CLAIMADJUSTCODE>1"}, "<<"}, {{"<CLAIMADJUSTCODE>7"}, "F8"}, {{"<CLAIMADJUSTCODE>8"}, "F8"}, {{}, "F8"}};
    for (const auto& c : cases) {
        setVars(c.vars);
        EXPECT_EQ(callFn("DELETEIFNOTCLAIMADJUST", "F8"), c.out) << ::testing::PrintToString(c.vars);
    }
}

TEST_F(ClaimAdjustTest, ReferenceNumbersComeFromTheChosenSource) {
    // Each source holds a different text, so the result shows which one was read. They are lower
    // case and the expected values upper case, which also pins the conversion.
    setVars({"<CLAIMADJUSTCODE>7", "<CLMLVLORIGREFNO>dbclaim", "<CLMLVLDETCUST4>custclaim", "<DETLVLORIGREFNO>dbline",
             "<DETLVLDETCUST4>custline"});
    const struct { Params params; const char* claim; const char* line; } cases[] = {
        {{}, "CUSTCLAIM", "CUSTLINE"},
        {{{"NOCUSTORIGREF", "Y"}}, "DBCLAIM", "CUSTLINE"},  // the two levels are chosen separately
        {{{"USEORIGREF", "Y"}}, "CUSTCLAIM", "DBLINE"},
        {{{"NOCUSTORIGREF", "Y"}, {"USEORIGREF", "Y"}}, "DBCLAIM", "DBLINE"},
    };
    for (const auto& c : cases) {
        setParams(c.params);
        EXPECT_EQ(callFn("SETCLAIMADJUSTREF", "OLD"), c.claim);
        EXPECT_EQ(callFn("SETDETAILADJUSTREF", "OLD"), c.line);
    }
    // A new claim keeps what the element held.
    setParams({});
    // Both references are filled in, so it is code 1 and not an empty source that leaves OLD in
    // place.
    setVars({"<CLAIMADJUSTCODE>1", "<CLMLVLDETCUST4>custclaim", "<DETLVLDETCUST4>custline"});
    EXPECT_EQ(callFn("SETCLAIMADJUSTREF", "OLD"), "OLD");
    EXPECT_EQ(callFn("SETDETAILADJUSTREF", "OLD"), "OLD");
    // No frequency code set before: the reference is written all the same.
    setVars({"<CLMLVLDETCUST4>custclaim"});
    EXPECT_EQ(callFn("SETCLAIMADJUSTREF", "OLD"), "CUSTCLAIM");
}

TEST_F(ClaimAdjustTest, AReplacementWithoutAReferenceNumberIsRejected) {
    // A void whose reference source is empty or not held must not reach the
    // payer with "NOT FOUND" or an empty number as the replaced claim.
    const std::vector<std::vector<std::string>> varSets = {
        {"<CLAIMADJUSTCODE>8"}, {"<CLAIMADJUSTCODE>8", "<CLMLVLDETCUST4>", "<DETLVLDETCUST4>"}, {}};
    for (const auto& vars : varSets) {
        setVars(vars);
        // Returning the input OLD unchanged would fail here too, so a stale number cannot pass as
        // the reference.
        EXPECT_TRUE(isMissingText(callFn("SETCLAIMADJUSTREF", "OLD"))) << ::testing::PrintToString(vars);
        EXPECT_TRUE(isMissingText(callFn("SETDETAILADJUSTREF", "OLD"))) << ::testing::PrintToString(vars);
    }
}

TEST_F(ClaimAdjustTest, TcnOfTheFirstRowWithMemberAndDate) {
    vqtest::TempDir dir;
    std::string file = dir.write("TCN.tbl",
                                 "<START_TCN_CTL>\n"
                                 "1,M100,20260101,TCN-A,,,\n"
                                 "1,M100,20260102,TCN-B,,,\n"
                                 "1,M100,20260102,TCN-C,,,\n"
                                 ",M200,20260101,TCN-D,,,\n"  // a row without a first value is not kept
                                 "<END_TCN_CTL>\n");
    CString missingMember("M200"), member("M100"), d1("20260101"), d2("20260102"), d3("20260103");
    // The error text repeats the member and date that were searched for.
    EXPECT_EQ(getTCNValue(member, d1), "ERROR - no TCN to match member M100 for DOS 20260101");  // empty table
    loadTCNCtlTbl(CString(file));
    EXPECT_EQ(getTCNValue(member, d1), "TCN-A");
    EXPECT_EQ(getTCNValue(member, d2), "TCN-B");  // the first of two matching rows
    EXPECT_EQ(getTCNValue(member, d3), "ERROR - no TCN to match member M100 for DOS 20260103");
    EXPECT_EQ(getTCNValue(missingMember, d1), "ERROR - no TCN to match member M200 for DOS 20260101");
    // The key is compared and echoed as given, unlike the reference numbers above, which are
    // upper-cased.
    CString lower("m100");
    EXPECT_EQ(getTCNValue(lower, d1), "ERROR - no TCN to match member m100 for DOS 20260101");  // exact case
}
