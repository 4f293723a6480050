/*
 * Checks the rules that depend on workers' compensation and auto claims, along with the payer
 * name, primary id and item count rules. Some rules return a new element value, while others
 * return their input unchanged and act on a bill variable or a global counter, so those tests
 * inspect the state after the call. The claim kind comes from the INSTYPE parameter and the
 * INSCUST10 variable, which have to be set before a rule runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/state.h"
#include "procfn/rule_env.h"
#include "tables/varsub.h"

using vqtest::runBound;
using vqtest::setParams;
using vqtest::setVars;

namespace {

class WcAutoTest : public vqtest::RuleTest {
protected:
    // The claim kinds the rules tell apart.
    void workersComp() { claim("WCMP", "WC"); }
    // A null insCust10 leaves the variable out altogether, which differs from passing an empty
    // string. The vars argument is a copy, so the caller's list is not changed.
    void claim(const char* insType, const char* insCust10, std::vector<std::string> vars = {}) {
        setParams({{"INSTYPE", insType}});
        if (insCust10) vars.push_back(std::string("<INSCUST10>") + insCust10);
        setVars(vars);
    }
};

}  // namespace

// Workers' comp needs both WCMP and WC, so WC under COMM changes nothing. Auto is decided by AM
// alone, whatever the insurance type.
TEST_F(WcAutoTest, ElementRewritesByClaimKind) {
    struct Kind { const char* name; const char* insType; const char* insCust10; };
    const Kind kinds[] = {
        {"workers' comp", "WCMP", "WC"}, {"WC under COMM", "COMM", "WC"}, {"auto", "COMM", "AM"},
        {"auto under WCMP", "WCMP", "AM"}, {"plain", "WCMP", nullptr},
    };
    // The results follow the order of kinds, and the loop bound of 5 has to match both arrays.
    struct Case { const char* key; const char* results[5]; };  // one result per kind, in order
    const Case cases[] = {
        {"RESETINSUREDENTITY", {"2", "1", "1", "1", "1"}},
        {"RESETINSUREDNAME", {"ACME TOOLS", "v", "v", "v", "v"}},
        {"RESETINSUREDTYPE", {"", "v", "v", "v", "v"}},
        {"RESETTOBLANKFORWC", {"", "v", "v", "v", "v"}},
        {"RESETRELATEDCAUSES", {"EM", "v", "AA", "AA", "v"}},
        {"RESETADDSTATEFORAUTO", {"v", "v", "NJ", "NJ", "v"}},
        {"RESETDATETYPE", {"431", "v", "v", "v", "v"}},
        {"DELETEIFWC", {"<<", "v", "v", "v", "v"}},
    };
    for (int k = 0; k < 5; ++k) {
        claim(kinds[k].insType, kinds[k].insCust10, {"<EMPNAME>Acme Tools", "<AUTOSTATE>nj"});
        for (const Case& c : cases) {
            // The entity rule is expected to give "1" for the other kinds, so it starts from "1"
            // to show an unchanged value.
            CString in = std::string(c.key) == "RESETINSUREDENTITY" ? "1" : "v";
            EXPECT_EQ(runBound(c.key, in), c.results[k]) << c.key << " on " << kinds[k].name;
        }
    }
}

// An absent variable and an empty one are treated differently: the first yields a message
// containing "MISSING", the second replaces JOHN with an empty value.
TEST_F(WcAutoTest, AbsentSourceVariableIsRejectedNotSent) {
    // Without the employer, the accident state or the payer name the element
    // gets a text the keyword check rejects, never the lookup's "NOT FOUND".
    workersComp();
    CString name = runBound("RESETINSUREDNAME", "JOHN");
    EXPECT_NE(name.Upper().Find("MISSING"), -1) << name.str();
    claim("COMM", "AM");
    CString state = runBound("RESETADDSTATEFORAUTO", "NY");
    EXPECT_NE(state.Upper().Find("MISSING"), -1) << state.str();
    // No INSTYPE is set here, since the payer name rule is switched by USEVQPAYORNAME.
    setParams({{"USEVQPAYORNAME", "N"}});
    setVars({});
    CString ins = runBound("RESETINSNAME", "KIC");
    EXPECT_NE(ins.Upper().Find("MISSING"), -1) << ins.str();
    // Present but empty: the empty text, as the bill has it.
    claim("WCMP", "WC", {"<EMPNAME>"});
    EXPECT_EQ(runBound("RESETINSUREDNAME", "JOHN"), "");
}

// INSNAME is present in each pass, so getting "own" back shows that the parameter, not a missing
// name, kept the value.
TEST_F(WcAutoTest, PayerNameFromTheBillOnlyForN) {
    struct Case { const char* param; const char* out; };
    const Case cases[] = {{"N", "KEY INS CO"}, {"n", "KEY INS CO"}, {"Y", "own"}, {"", "own"}, {nullptr, "own"}};
    for (const Case& c : cases) {
        setParams(c.param ? vqtest::Params{{"USEVQPAYORNAME", c.param}} : vqtest::Params{});
        setVars({"<INSNAME>Key Ins Co"});
        EXPECT_EQ(runBound("RESETINSNAME", "own"), c.out) << (c.param ? c.param : "absent");
    }
}

// These rules return "v" untouched and write the default into the variable. Absent and empty both
// count as missing, while a real value such as 123456789 is kept. Outside workers' comp nothing is
// written, so an absent variable still reads "NOT FOUND".
TEST_F(WcAutoTest, DefaultsForRequiredIdentifiers) {
    struct Case { const char* insType; const char* insCust10; const char* var; const char* after; };
    const Case ss[] = {
        {"WCMP", "WC", nullptr, "999999999"}, {"WCMP", "WC", "", "999999999"}, {"WCMP", "WC", "123456789", "123456789"},
        {"COMM", "WC", nullptr, "NOT FOUND"}, {"WCMP", "AM", "", ""},
    };
    for (const Case& c : ss) {
        claim(c.insType, c.insCust10, c.var ? std::vector<std::string>{std::string("<PATIENTSS>") + c.var}
                                            : std::vector<std::string>{});
        EXPECT_EQ(runBound("SETSSDEFAULT", "v"), "v");
        EXPECT_EQ(getVarValue("<PATIENTSS>"), c.after) << c.insType << "/" << c.insCust10 << "/" << (c.var ? c.var : "-");
    }
    const Case auth[] = {
        {"WCMP", "WC", nullptr, "UNKNOWN"}, {"WCMP", "WC", "", "UNKNOWN"}, {"WCMP", "WC", "A77", "A77"},
        {"BLUE", "WC", nullptr, "NOT FOUND"},
    };
    for (const Case& c : auth) {
        claim(c.insType, c.insCust10, c.var ? std::vector<std::string>{std::string("<CLMLVLAUTHNO>") + c.var}
                                            : std::vector<std::string>{});
        EXPECT_EQ(runBound("SETAUTHDEFAULT", "v"), "v");
        EXPECT_EQ(getVarValue("<CLMLVLAUTHNO>"), c.after) << c.insType << "/" << (c.var ? c.var : "-");
    }
}

TEST_F(WcAutoTest, WorkersCompItemsAreCountedPerClaim) {
    // Starts from a known count, because the counter is global and may hold a value from an
    // earlier test.
    iCountWCReq = 0;
    EXPECT_EQ(runBound("INCREMENTWCREQ", "x"), "x");
    EXPECT_EQ(iCountWCReq, 1);
    runBound("INCREMENTWCREQ", "y");  // a second bound item: the check wants exactly one
    EXPECT_EQ(iCountWCReq, 2);
    runBound("RESETFIRSTCLAIM", "");
    EXPECT_EQ(iCountWCReq, 0);
}

TEST_F(WcAutoTest, PrimaryIdReplacesTheClaimStartDefault) {
    runBound("RESETFIRSTCLAIM", "");
    EXPECT_EQ(getVarValue("<CLMINSUREDID>"), "UNKNOWN");
    EXPECT_EQ(runBound("SETPRIMARYID", "ab123"), "ab123");
    EXPECT_EQ(getVarValue("<CLMINSUREDID>"), "AB123");
    // The variable holds AB123 at this point, so UNKNOWN shows that an empty id restores the
    // default rather than leaving the previous claim's id in place.
    runBound("SETPRIMARYID", "");
    EXPECT_EQ(getVarValue("<CLMINSUREDID>"), "UNKNOWN");
    // One blank is not empty; as a replacement it is trimmed to "".
    runBound("SETPRIMARYID", " ");
    EXPECT_EQ(getVarValue("<CLMINSUREDID>"), "");
}

// DELETEIFWC would return "<<" for this claim in normal mode; in remit adjust mode it is skipped
// and the value passes through.
TEST_F(WcAutoTest, RemitAdjustModeKeepsTheWorkersCompSegment) {
    workersComp();
    bRemitToAdjust = true;
    EXPECT_EQ(runBound("DELETEIFWC", "v"), "v");
    EXPECT_EQ(runBound("RESETDATETYPE", "472"), "431");  // not flagged: acts as usual
}
