/*
 * Checks the functions that replace a file value with one from the parameters, or derive it from
 * claim variables and the procedure code table. The address overrides and the note check depend on
 * the SPECID parameter and leave the value alone under 4010. The facility functions work as a
 * sequence instead: one saves the claim's facility as a variable, another compares the line's with
 * it, and a third records a facility indicator. Parameters, variables and the table are global, so
 * the fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include "procfn/procfn_env.h"
#include "tables/reftables.h"
#include "tables/varsub.h"

using vqtest::callFn;
using vqtest::Params;
using vqtest::setParams;
using vqtest::setVars;

namespace {

using Vars = std::vector<std::string>;

// The override and note rules apply under this version and not under the next one.
const char* k5010 = "005010X222A1";
const char* k4010 = "004010X098A1";


// Keeps the order of the table, so comparing with a plain list also catches a moved or doubled
// key.
std::vector<std::string> keysOf(std::span<const ProcFnEntry> fns) {
    std::vector<std::string> out;
    for (const ProcFnEntry& e : fns) out.push_back(e.key);
    return out;
}

class OverridesTest : public ::testing::Test {
protected:
    void SetUp() override {
        setParams({});
        setVars({});
    }
    // The table is global; rows left in it would make SETCPTINFO ask for notes in later tests.
    void TearDown() override { stCPTInfoDefTbl.clear(); }
};

}  // namespace

TEST(OverridesRegistry, FamilyHoldsEveryOverrideKey) {
    const std::vector<std::string> kKeys = {
        "SETPHYSNAMEOVERRIDE", "SETPHYSADDRESS1OVERRIDE", "SETPHYSADDRESS2OVERRIDE", "SETPHYSCITYOVERRIDE",
        "SETPHYSSTATEOVERRIDE", "SETPHYSZIPOVERRIDE",     "SETCPTINFO",              "SETFAMILYPLANNINGYN",
        "SETEPSDTYN",          "DELETEIFSAMEAUTH",        "SAVECLAIMFACL",           "CLEARIFSAMEFACL",
        "SETFACIND"};
    EXPECT_EQ(keysOf(overrideFns()), kKeys);
    // Only the repeated line authorisation is left alone for adjustment claims.
    for (const ProcFnEntry& e : overrideFns())
        EXPECT_EQ((e.flags & PF_SKIP_IN_REMIT_ADJUST) != 0, std::string(e.key) == "DELETEIFSAMEAUTH") << e.key;
    // Each key is also called once with an empty value; the result is not checked, only that the
    // call can be made.
    for (const std::string& k : kKeys) callFn(k.c_str(), "");
}

TEST_F(OverridesTest, PhysicalAddressOverridesOn5010Only) {
    struct Case { const char* key; const char* tag; };
    const Case cases[] = {
        {"SETPHYSNAMEOVERRIDE", "PHYSICALNAME"},   {"SETPHYSADDRESS1OVERRIDE", "PHYSICALADD1"},
        {"SETPHYSCITYOVERRIDE", "PHYSICALCITY"},   {"SETPHYSSTATEOVERRIDE", "PHYSICALSTATE"},
        {"SETPHYSZIPOVERRIDE", "PHYSICALZIP"},
    };
    // Each key runs three times: with 5010 and its tag, with the same tag under 4010, and with
    // 5010 but no tag. Only the first may change the value, so both conditions are needed.
    for (const Case& c : cases) {
        setParams({{"SPECID", k5010}, {c.tag, "Override"}});
        EXPECT_EQ(callFn(c.key, "FILE"), "OVERRIDE") << c.key;
        setParams({{"SPECID", k4010}, {c.tag, "Override"}});
        EXPECT_EQ(callFn(c.key, "FILE"), "FILE") << c.key;
        setParams({{"SPECID", k5010}});
        EXPECT_EQ(callFn(c.key, "FILE"), "FILE") << c.key;
    }
}

TEST_F(OverridesTest, SecondAddressLineFollowsTheFirst) {
    struct Case { const char* specID; Params params; const char* out; };
    // The first line's parameter decides. Once it is set, the second line is taken from its own
    // parameter even if that is missing, which gives an empty line; otherwise a street from the
    // parameters would be followed by a suite from the file.
    const Case cases[] = {
        {k5010, {{"PHYSICALADD1", "1 MAIN"}, {"PHYSICALADD2", "Suite 2"}}, "SUITE 2"},
        {k5010, {{"PHYSICALADD1", "1 MAIN"}}, ""},  // the file's second line goes with its first
        {k5010, {{"PHYSICALADD2", "Suite 2"}}, "FILE"},
        {k4010, {{"PHYSICALADD1", "1 MAIN"}, {"PHYSICALADD2", "Suite 2"}}, "FILE"},
    };
    for (const Case& c : cases) {
        // The cases are const, so SPECID is added to a copy.
        Params p = c.params;
        p.push_back({"SPECID", c.specID});
        setParams(p);
        EXPECT_EQ(callFn("SETPHYSADDRESS2OVERRIDE", "FILE"), c.out);
    }
}

TEST_F(OverridesTest, LineNoteRequiredByProcedureCode) {
    const char* kNoNote = "error - no note found for CPT that requires it ";
    struct Case { const char* specID; std::vector<const char*> rows; Vars vars; const char* out; };
    // The rows are codes or patterns ending in "*": "J9*" covers J9100 but not 99213. A match
    // returns the note, upper-cased, or the error text when the note is empty or absent. Without a
    // match the value stays "IN", even if a note is held.
    const Case cases[] = {
        {k5010, {"J3490", "J9*"}, {"<CPT>J3490", "<DETNOTE>drug x"}, "DRUG X"},
        {k5010, {"J3490", "J9*"}, {"<CPT>J9100", "<DETNOTE>"}, kNoNote},
        {k5010, {"J3490", "J9*"}, {"<CPT>J9100"}, kNoNote},
        {k5010, {"J3490", "J9*"}, {"<CPT>99213", "<DETNOTE>drug x"}, "IN"},
        {k4010, {"J3490"}, {"<CPT>J3490"}, "IN"},
        {k5010, {"J3490"}, {}, "IN"},  // no <CPT>: "NOT FOUND" matches only a pattern such as "*"
        {k5010, {"*"}, {}, kNoNote},
        {k5010, {}, {"<CPT>J3490"}, "IN"},
    };
    for (const Case& c : cases) {
        setParams({{"SPECID", c.specID}});
        stCPTInfoDefTbl.clear();
        for (const char* r : c.rows) stCPTInfoDefTbl.rows.push_back(CPTInfoRow{r});
        // The rows are pushed straight into the vector, so the count and the index must be brought
        // up to date before the lookup.
        stCPTInfoDefTbl.count = static_cast<int>(stCPTInfoDefTbl.rows.size());
        stCPTInfoDefTbl.reindex();
        setVars(c.vars);
        EXPECT_EQ(callFn("SETCPTINFO", "IN"), c.out) << (c.vars.empty() ? "" : c.vars[0]);
    }
}

TEST_F(OverridesTest, IndicatorsFromClaimVariables) {
    struct Case { const char* key; Vars vars; const char* out; };
    // Family planning compares the whole value, so "FP" is not "F". For EPSDT, a non-empty
    // referral or an EP modifier is enough, but another modifier such as 25 is not. The
    // authorisation is dropped when both numbers are held and equal, which includes both being
    // empty; one absent number is enough to keep it.
    const Case cases[] = {
        {"SETFAMILYPLANNINGYN", {"<BILLCUST7>f"}, "Y"},
        {"SETFAMILYPLANNINGYN", {"<BILLCUST7>FP"}, "N"},
        {"SETFAMILYPLANNINGYN", {}, "N"},
        {"SETEPSDTYN", {"<EPSDTREFER>AV"}, "Y"},
        {"SETEPSDTYN", {"<EPSDTREFER>", "<MOD2>EP"}, "Y"},
        {"SETEPSDTYN", {"<MOD1>ep"}, "Y"},
        {"SETEPSDTYN", {"<EPSDTREFER>", "<MOD1>25"}, "N"},
        {"SETEPSDTYN", {}, "N"},
        {"DELETEIFSAMEAUTH", {"<DETLVLAUTHNO>A1", "<CLMLVLAUTHNO>A1"}, "<<"},
        {"DELETEIFSAMEAUTH", {"<DETLVLAUTHNO>A1", "<CLMLVLAUTHNO>A2"}, "N"},
        {"DELETEIFSAMEAUTH", {"<DETLVLAUTHNO>A1"}, "N"},
        // Neither number known: nothing proves a repeat, the line keeps its own.
        {"DELETEIFSAMEAUTH", {}, "N"},
        {"DELETEIFSAMEAUTH", {"<CLMLVLAUTHNO>A1"}, "N"},
        {"DELETEIFSAMEAUTH", {"<DETLVLAUTHNO>", "<CLMLVLAUTHNO>"}, "<<"},
    };
    for (const Case& c : cases) {
        setVars(c.vars);
        EXPECT_EQ(callFn(c.key, "N"), c.out) << c.key << " " << (c.vars.empty() ? "" : c.vars[0]);
    }
}

TEST_F(OverridesTest, FacilityOfTheClaimAndTheLine) {
    // The calls below build on each other: the comparison gives different results before and after
    // SAVECLAIMFACL.
    EXPECT_EQ(callFn("CLEARIFSAMEFACL", "11"), "11");
    // An unsaved facility reads as "NOT FOUND", so a line value with that same text counts as
    // equal and is cleared.
    EXPECT_EQ(callFn("CLEARIFSAMEFACL", "NOT FOUND"), "");  // nothing saved yet
    EXPECT_EQ(callFn("SAVECLAIMFACL", "22"), "22");
    // The value passes through SAVECLAIMFACL unchanged; its effect is this variable, which the
    // next two comparisons use.
    EXPECT_EQ(getVarValue("<CLAIMFACL>"), "22");
    EXPECT_EQ(callFn("CLEARIFSAMEFACL", "22"), "");
    EXPECT_EQ(callFn("CLEARIFSAMEFACL", "11"), "11");

    EXPECT_EQ(callFn("SETFACIND", "11"), "11");
    // The indicator is written for 11 as well, as three blanks; 21 gives "FAC". The place of
    // service itself is returned unchanged.
    EXPECT_EQ(getVarValueN("<FACIND>"), "   ");
    EXPECT_EQ(callFn("SETFACIND", "21"), "21");
    EXPECT_EQ(getVarValueN("<FACIND>"), "FAC");
    // A replacing value is trimmed, so three blanks stored later become "".
    EXPECT_EQ(callFn("SETFACIND", "12"), "12");
    EXPECT_EQ(getVarValueN("<FACIND>"), "");
}
