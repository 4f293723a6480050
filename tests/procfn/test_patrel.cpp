/*
 * Checks the functions that decide, from the relationship code in <PATREL>, which codes a claim
 * carries and what it keeps. The tests load parameters and claim variables, run a function through
 * runBound and compare the returned value, where "<<" asks for removal and an unchanged value
 * stays. Some functions act on shared state instead, so their tests read <PATREL> or sSbrType
 * afterwards. The last test runs a whole file and shows that a removal reaches both the claim file
 * and the index.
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

class PatRelTest : public vqtest::RuleTest {};

// "<PATREL>" + code, or no variable for nullptr.
std::vector<std::string> patRel(const char* code) {
    return code ? std::vector<std::string>{std::string("<PATREL>") + code} : std::vector<std::string>{};
}

}  // namespace

TEST_F(PatRelTest, RelationshipNumberBecomesTheX12CodeBeforeSet12) {
    struct Case { const char* version; const char* patRel; const char* after; };
    const Case cases[] = {
        {"", "1", "18"},      {"", "2", "01"},       {"", "3", "19"},     {"SET11", "4", "G8"},
        {"SET11", "7", "01"}, {"SET11", " 2", "01"}, {"set11", "1", "18"},  // parameters arrive upper-cased
        {"SET10", nullptr, "01"},                                           // created when absent
        {"SET12", "1", "1"},  {"SET12", nullptr, "NOT FOUND"},              // newer exports carry the code
    };
    for (const Case& c : cases) {
        setParams({{"VERSIONSETTING", c.version}});
        // The conversion rewrites the variable and passes the element through, so both are
        // checked. With "SET11" and " 2" the leading blank is ignored and the result is "01"; with
        // "SET12" a "1" stays "1". "NOT FOUND" is what getVarValue gives for an absent variable.
        setVars(patRel(c.patRel));
        EXPECT_EQ(runBound("SETPATRELCODE", "keep"), "keep");
        EXPECT_EQ(getVarValue("<PATREL>"), c.after) << c.version << " / " << (c.patRel ? c.patRel : "absent");
    }
    // A second conversion reads the code "18" as the number 18.
    setParams({});
    setVars(patRel("1"));
    // The conversion may run only once for a claim: the first call turns "1" into "18", the second
    // turns "18" into "01", a different relationship.
    runBound("SETPATRELCODE", "");
    runBound("SETPATRELCODE", "");
    EXPECT_EQ(getVarValue("<PATREL>"), "01");
}

TEST_F(PatRelTest, CodesWrittenFromTheRelationship) {
    struct Case { const char* patRel; const char* hl; const char* sbr; const char* other; const char* notSelf; };
    const Case cases[] = {
        {"18", "0", "18", "18", "v"},
        {"01", "1", "", "01", "<<"},
        {"G8", "1", "", "G8", "<<"},
        {"g8", "1", "", "G8", "<<"},  // claim variables read upper-cased
        {nullptr, "1", "", "Patient relationship missing", "<<"},
    };
    for (const Case& c : cases) {
        // Of these codes only 18 gives HL "0" and fills the SBR code. An absent variable acts like
        // the other codes, except in SETSBROTHERPATREL, which writes the missing text.
        setVars(patRel(c.patRel));
        const char* label = c.patRel ? c.patRel : "absent";
        EXPECT_EQ(runBound("SETPATRELFORHL", "v"), c.hl) << label;
        EXPECT_EQ(runBound("SETSBRPATREL", "v"), c.sbr) << label;
        EXPECT_EQ(runBound("SETSBROTHERPATREL", "v"), c.other) << label;
        EXPECT_EQ(runBound("DELETEIFNOTSELF", "v"), c.notSelf) << label;
    }
}

TEST_F(PatRelTest, AbsentRelationshipIsRejectedNotSent) {
    setVars({});
    CString v = runBound("SETSBROTHERPATREL", "");
    EXPECT_NE(v.Upper().Find("MISSING"), -1) << v.str();
}

TEST_F(PatRelTest, PatientLoopSegmentsKeptOrDropped) {
    struct Case { const char* insType; const char* patRel; bool lvl3Kept; };
    const Case cases[] = {
        {"MCDC", "19", true}, {"MCDC", "G8", false}, {"MCDP", "G8", false}, {"COMM", "G8", true},
        {"COMM", "18", false}, {"MCDC", "18", false}, {"COMM", nullptr, true},
    };
    for (const Case& c : cases) {
        // The insurance type counts beside the code: G8 is kept for COMM but dropped for MCDC,
        // while 18 is dropped for both.
        setParams({{"INSTYPE", c.insType}});
        setVars(patRel(c.patRel));
        EXPECT_EQ(runBound("DELETEIFNOTLVL3", "v"), c.lvl3Kept ? "v" : "<<")
            << c.insType << " / " << (c.patRel ? c.patRel : "absent");
    }
}

TEST_F(PatRelTest, InsuredAddressKeptOrDropped) {
    struct Case { const char* insType; const char* patRel; const char* value; bool kept; };
    const Case cases[] = {
        {"MCDC", "G8", "", true},   {"MCDP", "G8", "1 MAIN", true}, {"COMM", "G8", "1 MAIN", false},
        {"COMM", "18", "", true},   {"COMM", "20", "1 MAIN", true}, {"COMM", "20", "", false},
        {"MCDC", "19", "1 MAIN", false}, {"COMM", nullptr, "1 MAIN", false},
    };
    for (const Case& c : cases) {
        setParams({{"INSTYPE", c.insType}});
        setVars(patRel(c.patRel));
        // A kept value is compared with itself even when empty, so "" and "<<" remain different
        // answers. For COMM with code 20 the value decides: "1 MAIN" stays, "" is dropped. With
        // code 18 an empty one is kept.
        EXPECT_EQ(runBound("DETERMINEKEEPINSUREDADD", c.value), c.kept ? c.value : "<<")
            << c.insType << " / " << (c.patRel ? c.patRel : "absent") << " / '" << c.value << "'";
    }
}

TEST_F(PatRelTest, InsuredDemographicsKeptOrDropped) {
    struct Case { const char* insType; const char* insCust10; const char* patRel; bool kept; };
    const Case cases[] = {
        {"BLUE", nullptr, "18", false}, {"BLUE", nullptr, "19", true}, {"COMM", nullptr, "01", true},
        {"COMM", nullptr, nullptr, true}, {"MCAR", nullptr, "19", false}, {"MCDC", nullptr, "19", false},
        {"WCMP", "WC", "18", true},       {"WCMP", "WC", "20", true},     // workers' comp always keeps it
        {"WCMP", nullptr, "20", false},   {"MCAR", "WC", "20", false},
    };
    for (const Case& c : cases) {
        setParams({{"INSTYPE", c.insType}});
        std::vector<std::string> vars = patRel(c.patRel);
        // WCMP alone is not enough: code 20 is kept with "WC" and dropped without the variable.
        // "WC" alone does not help either, as the MCAR row shows.
        if (c.insCust10) vars.push_back(std::string("<INSCUST10>") + c.insCust10);
        setVars(vars);
        EXPECT_EQ(runBound("DETERMINEKEEPINSUREDDMG", "v"), c.kept ? "v" : "<<")
            << c.insType << " / " << (c.insCust10 ? c.insCust10 : "-") << " / " << (c.patRel ? c.patRel : "absent");
    }
}

TEST_F(PatRelTest, ResetSbrTypesCountsTheClaimAsSecondary) {
    sSbrType = "P";
    EXPECT_EQ(runBound("RESETSBRTYPES", "P"), "P");
    // The element keeps "P"; only the shared type changes.
    EXPECT_EQ(sSbrType, "S");
}

TEST_F(PatRelTest, PatientDataOnlyAtThePatientsLocation) {
    const std::vector<std::string> full = {"<PATFIRST>Ann",  "<PATLAST>Lee",    "<PATADD1>1 Elm St", "<PATADD2>Apt 2",
                                           "<PATCITY>Albany", "<PATSTATE>ny",   "<PATZIP>12207"};
    struct Case { const char* key; const char* atHome; };
    const Case cases[] = {
        {"SETPATNAMEIFNEEDED", "ANN LEE"},    {"SETPATADD1IFNEEDED", "1 ELM ST"}, {"SETPATADD2IFNEEDED", "APT 2"},
        {"SETPATCITYIFNEEDED", "ALBANY"},     {"SETPATSTATEIFNEEDED", "NY"},     {"SETPATZIPIFNEEDED", "12207"},
    };
    for (const char* pos : {"11", "12", "16", ""}) {
        std::vector<std::string> vars = full;
        // For "" the variable is left out altogether, which must act like a location other than 12
        // and 16.
        if (*pos) vars.push_back(std::string("<CLMLVLPOS>") + pos);
        setVars(vars);
        bool atHome = std::string(pos) == "12" || std::string(pos) == "16";
        for (const Case& c : cases)
            EXPECT_EQ(runBound(c.key, "billing file"), atHome ? c.atHome : "billing file") << c.key << " pos " << pos;
    }
    // Without the variables the billing file's values stay.
    setVars({"<CLMLVLPOS>12"});
    for (const Case& c : cases) EXPECT_EQ(runBound(c.key, "billing file"), "billing file") << c.key;
}

TEST_F(PatRelTest, PatientDataEdges) {
    // A present but empty first name leaves a leading blank.
    setVars({"<CLMLVLPOS>12", "<PATFIRST>", "<PATLAST>Lee"});
    EXPECT_EQ(runBound("SETPATNAMEIFNEEDED", "X"), " LEE");
    // Only one name: nothing changes.
    setVars({"<CLMLVLPOS>12", "<PATLAST>Lee"});
    EXPECT_EQ(runBound("SETPATNAMEIFNEEDED", "X"), "X");
    // The second line follows the first: replaced by "" when the bill has none.
    setVars({"<CLMLVLPOS>16", "<PATADD1>1 Elm St"});
    // The second line depends on <PATADD1> as well as on its own variable, so an old "Suite 9"
    // cannot stay under a new street, and "Apt 2" is not used without one.
    EXPECT_EQ(runBound("SETPATADD2IFNEEDED", "Suite 9"), "");
    setVars({"<CLMLVLPOS>16", "<PATADD2>Apt 2"});
    EXPECT_EQ(runBound("SETPATADD2IFNEEDED", "Suite 9"), "Suite 9");
    // A present but empty variable replaces the value.
    setVars({"<CLMLVLPOS>12", "<PATCITY>"});
    EXPECT_EQ(runBound("SETPATCITYIFNEEDED", "Troy"), "");
}

TEST_F(PatRelTest, RemitAdjustModeLeavesTheFlaggedFunctionsOut) {
    setParams({{"INSTYPE", "COMM"}});
    setVars(patRel("19"));
    bRemitToAdjust = true;
    for (const char* key : {"DELETEIFNOTSELF", "DELETEIFNOTLVL3", "DETERMINEKEEPINSUREDADD", "DETERMINEKEEPINSUREDDMG",
                            "SETSBROTHERPATREL"})
        EXPECT_EQ(runBound(key, "v"), "v") << key;
    // Code 18 with COMM would otherwise drop this segment, so the unchanged "v" shows that the
    // function was skipped.
    setVars(patRel("18"));
    EXPECT_EQ(runBound("DELETEIFNOTLVL3", "v"), "v");
    // The others act as usual.
    EXPECT_EQ(runBound("SETPATRELFORHL", "v"), "0");
    EXPECT_EQ(runBound("SETSBRPATREL", "v"), "18");
}

namespace {

// Stands in for the bill's own claim variables: <PATREL> := CLM01.
void patRelFromClaimNo(CString& v) {
    // The claim number doubles as the relationship code, which gives each bill of the run its own
    // relationship. v is left unchanged, so the claim number itself is not altered.
    CString entry = "<PATREL>" + v;
    addVarSubEntry(entry);
}

}  // namespace

TEST_F(PatRelTest, SelfInsuredBillLosesThePatientSegmentInTheClaimFile) {
    static const ProcFnEntry stand[] = {VQ_PROCFN("PATRELFROMCLAIMNO", patRelFromClaimNo, PF_NONE)};
    vqtest::ensureNameTables();
    addProcFnNames(stand, 1);
    vqtest::loadParams({{"VERSIONSETTING", "SET12", "c"}});
    std::string table = std::string(vqtest::kStdSegTable) + "60,PAT,-,-,-,-,-,-,-\n";
    vqtest::EngineRun env(vqtest::segmentIdFile(
        std::string(vqtest::kStdProcs) + "19:1:0:PATRELFROMCLAIMNO\n60:1:0:DELETEIFNOTSELF\n", "", table));
    // insert changes b in place and the comma returns it. The bill must contain SE*, since insert
    // throws when given npos.
    auto withPat = [](std::string b) { return b.insert(b.find("SE*"), "PAT*19~"), b; };
    env.run(std::string(vqtest::kIsa) + "GS*HC*S*R*20261221*1200*1*X*005010X222A1~" + withPat(vqtest::bill("18")) +
            withPat(vqtest::bill("19")) + "GE*2*1~IEA*1*000000777~");
    std::vector<std::string> pats;
    for (const std::string& s : vqtest::segments(env.claim()))
        if (s.rfind("PAT*", 0) == 0) pats.push_back(s);
    // Only the claim whose patient is not the insured keeps it.
    EXPECT_EQ(pats, std::vector<std::string>{"PAT*19"});
    // The dropped segment gets no index line either.
    std::string idx = env.index();
    // Both bills were given the same PAT*19, so one match without a second shows that exactly one
    // was dropped.
    std::size_t first = idx.find("PAT*19");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(idx.find("PAT*19", first + 1), std::string::npos);
}
