/*
 * Checks how an element value is filled from parameters and claim variables when functions are
 * called by key. setParams and setVars replace the whole set loaded before, and callFn then runs
 * one function on a value and returns the result, so both setters must come before the call they
 * are meant to affect. The functions differ in which source wins: some act only on an empty value,
 * others override what is there.
 */
#include <gtest/gtest.h>

#include "engine/state.h"
#include "procfn/procfn_env.h"

using vqtest::callFn;
using vqtest::setParams;
using vqtest::setVars;

namespace {

class ParamDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        setParams({});
        setVars({});
        // No test expects "OLD", so a function that fails to save its payer id cannot pass on a
        // leftover.
        sSavedIDPayor = "OLD";
    }
};

}  // namespace

TEST_F(ParamDefaultsTest, IfNullFillsOnlyTheEmptyText) {
    // key, the parameter it reads
    const std::pair<const char*, const char*> fns[] = {
        {"GS02IFNULL", "SENDNAME_GS02"},       {"GS03IFNULL", "RECNAME_GS03"},
        {"ETINIFNULL", "SENDID_ISA06"},        {"SPECIDIFNULL", "SPECID"},
        {"TECHNAMEIFNULL", "CONTACTNAME"},     {"TECHPHONEIFNULL", "CONTACTPHONE"},
        {"MEDICAIDPRACIDIFNULL", "INSGRPPRACT"}, {"SETSUBMITTERNAMEIFNULL", "SUBMITTER_NAME"},
        {"SETINSPAYORNAMEIFNULL", "INS_PAYOR_NAME"}, {"SETPRACTICETAXTYPEIFNULL", "PRACTICE_TAX_TYPE"},
        {"SETTAXONOMY", "TAXONOMY"},           {"SETREVENUECODE", "REVENUECODE"},
    };
    for (auto [key, tag] : fns) {
        // OTHER is there to show that a function looks up its own tag and does not take whatever
        // parameter is loaded.
        setParams({{tag, "from param"}, {"OTHER", "x"}});
        EXPECT_EQ(callFn(key, ""), "FROM PARAM") << key;  // parameters arrive upper-cased
        EXPECT_EQ(callFn(key, " "), " ") << key;          // one blank is a value
        EXPECT_EQ(callFn(key, "Own"), "Own") << key;
    }
}

TEST_F(ParamDefaultsTest, Gs03SavesThePayerIdAlways) {
    setParams({{"RECNAME_GS03", "9876543210"}});
    EXPECT_EQ(callFn("GS03IFNULL", "OWNPAYER"), "OWNPAYER");
    EXPECT_EQ(sSavedIDPayor, "OWNPAYER");
    EXPECT_EQ(callFn("GS03IFNULL", ""), "9876543210");
    EXPECT_EQ(sSavedIDPayor, "9876543210");
    setParams({});
    EXPECT_EQ(callFn("GS03IFNULL", ""), "");
    // The empty result is saved too, replacing the id left by the call before.
    EXPECT_EQ(sSavedIDPayor, "");
}

TEST_F(ParamDefaultsTest, RevenueCodeFallsBackToTheBill) {
    setVars({"<REVENUE>0450"});
    EXPECT_EQ(callFn("SETREVENUECODE", ""), "0450");
    // A variable that is present but empty still counts as found, so the missing text below is not
    // used.
    setVars({"<REVENUE>"});
    EXPECT_EQ(callFn("SETREVENUECODE", ""), "");
    // Neither source has one: the element carries a text the keyword check
    // rejects rather than a code the payer would receive.
    setVars({});
    CString v = callFn("SETREVENUECODE", "");
    EXPECT_NE(v.Upper().Find("MISSING"), -1) << v.str();
}

TEST_F(ParamDefaultsTest, SaExceptionPrefersTheBill) {
    const struct { const char* var; const char* in; const char* out; } cases[] = {
        {"<SAEXCPT>7", "OWN", "7"},  // a set variable replaces any value
        {"<SAEXCPT>", "OWN", "OWN"}, {nullptr, "OWN", "OWN"},
        {"<SAEXCPT>", "", "P1"},     {nullptr, "", "P1"},
        {"<SAEXCPT>7", "", "7"},
    };
    setParams({{"SAEXCP", "p1"}});
    for (const auto& c : cases) {
        // A null var means the variable is absent, not empty; both let the value stand, or the
        // parameter if the value is empty.
        setVars(c.var ? std::vector<std::string>{c.var} : std::vector<std::string>{});
        EXPECT_EQ(callFn("SAEXCEPTIONIFNULL", c.in), c.out) << (c.var ? c.var : "no variable") << " / " << c.in;
    }
}

TEST_F(ParamDefaultsTest, ShortNameReplacesWhenSet) {
    setParams({{"RECNAME_SHORT", "kic"}});
    EXPECT_EQ(callFn("USEVQSHORTNAMEIFFOUND", "KEY INSURANCE COMPANY"), "KIC");
    setParams({});
    EXPECT_EQ(callFn("USEVQSHORTNAMEIFFOUND", "KEY INSURANCE COMPANY"), "KEY INSURANCE COMPANY");
}

TEST_F(ParamDefaultsTest, ParmValueSubstitutesTheVariableTheParameterNames) {
    setVars({"<PAYERNAME>  acme co  ", "<EMPTYVAR>"});
    const struct { const char* param; const char* in; const char* out; } cases[] = {
        {"<PAYERNAME>", "CFSUBPAYNAME", "ACME CO"},   // upper-cased, outer blanks gone
        {"<payername>", "CFSUBPAYNAME", "ACME CO"},   // the parameter arrives upper-cased
        {"<EMPTYVAR>", "CFSUBPAYNAME", ""},
        {"PLAIN TEXT", "CFSUBPAYNAME", "CFSUBPAYNAME"},
        {"<NOSUCH>", "CFSUBPAYNAME", "CFSUBPAYNAME"},
        {nullptr, "CFSUBPAYNAME", "CFSUBPAYNAME"},
        {"<PAYERNAME>", "CFSUB", "CFSUB"},             // no tag: no parameter
        {"<PAYERNAME>", "cfsubPAYNAME", "cfsubPAYNAME"},
        {"<PAYERNAME>", "PAYNAME", "PAYNAME"},
    };
    for (const auto& c : cases) {
        // The text after CFSUB names the parameter, and the parameter's value names the variable:
        // CFSUBPAYNAME reads PAYNAME, finds <PAYERNAME> there, and returns "  acme co  " as "ACME
        // CO". If a step finds nothing, the input stays as it was.
        setParams(c.param ? vqtest::Params{{"PAYNAME", c.param}} : vqtest::Params{});
        EXPECT_EQ(callFn("SETPARMVALUE", c.in), c.out) << (c.param ? c.param : "no parameter") << " / " << c.in;
    }
}
