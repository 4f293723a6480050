/*
 * Checks the rules that drop or empty an element depending on file version, payer type and the
 * providers of the claim. Each case sets parameters, claim variables and the NPI flag, runs one
 * rule on a value through its binding, and compares the result: the value itself when the rule
 * does not act, "<<" from a rule that deletes, and an empty text from one that clears. The
 * supervising rules also leave behind which provider they chose, in sSupervisingSegBase. The last
 * case runs the whole family in remittance-adjustment mode and outside it.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/binding.h"
#include "engine/state.h"
#include "procfn/deletion.h"
#include "procfn/registry.h"
#include "procfn/rule_env.h"

using vqtest::Params;
using vqtest::runBound;
using vqtest::setParams;
using vqtest::setVars;

namespace {

const char* k5010 = "005010X222A1";
const char* k4010 = "004010X098A1";

class DeletionTest : public vqtest::RuleTest {
protected:
    // The base set-up runs first; the provider source is emptied on top of it, so that no choice
    // made by an earlier test is left over.
    void SetUp() override {
        RuleTest::SetUp();
        sSupervisingSegBase = "";
    }
};

// One run of one rule. In vars a tag with nothing behind it is held and empty, while a tag that is
// not listed is not held and reads NOT FOUND, which several rules take as a value.
struct Case {
    const char* key;
    Params params;
    std::vector<std::string> vars;
    bool noNPI;
    const char* out;  // the value "v" after the function
    const char* why;
};

void runCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // Parameters and variables have to replace those of the row before, not add to them: the
        // DELETEIF4010 row without SPECID directly follows one with a 4010 SPECID and expects the
        // value to stay.
        setParams(c.params);
        setVars(c.vars);
        // Assigned in each row, so that true does not carry over into the next one.
        bNoNPI = c.noNPI;
        EXPECT_EQ(runBound(c.key, "v"), c.out) << c.key << ": " << c.why;
    }
}

}  // namespace

// Rows of one rule mostly differ in a single condition. DELETEIFNOTBILLGROUP starts from a kept
// 4010 physician claim and is then deleted in turn for an empty provider, the type OP, version
// 5010 and the clinic type. The text 00501 is a beginning of the 5010 id but too short to count as
// one.
TEST_F(DeletionTest, VersionAndPayerTypeRules) {
    runCases({
        {"DELETEIFNOTBILLGROUP", {{"INSTYPE", "MCDP"}, {"SPECID", k4010}}, {}, false, "v",
         "unheld provider and type count as not empty and not OP"},
        {"DELETEIFNOTBILLGROUP", {{"INSTYPE", "MCDP"}, {"SPECID", k4010}}, {"<PRACTPROVID>"}, false, "<<", "no provider"},
        {"DELETEIFNOTBILLGROUP", {{"INSTYPE", "MCDP"}, {"SPECID", k4010}}, {"<INSPROCTYPE>OP"}, false, "<<", "OP"},
        {"DELETEIFNOTBILLGROUP", {{"INSTYPE", "MCDP"}, {"SPECID", k5010}}, {}, false, "<<", "5010"},
        {"DELETEIFNOTBILLGROUP", {{"INSTYPE", "MCDC"}, {"SPECID", k4010}}, {}, false, "<<", "clinic"},
        {"DELETEIFNOTBILLGROUPORPAYTO", {{"INSTYPE", "MCDP"}}, {"<PRACTPROVID>P1"}, false, "v", "no SPECID"},
        {"DELETEIFNOTBILLGROUPORPAYTO", {{"INSTYPE", "COMM"}}, {"<PRACTPROVID>P1"}, false, "<<", "commercial"},
        {"DELETEIFNOT5010ORMEDICARE", {{"INSTYPE", "MCDP"}, {"SPECID", k4010}}, {}, false, "<<", "4010 Medicaid"},
        {"DELETEIFNOT5010ORMEDICARE", {{"INSTYPE", "MCDP"}, {"SPECID", k5010}}, {}, false, "v", "5010"},
        {"DELETEIFNOT5010ORMEDICARE", {{"INSTYPE", "MCAR"}, {"SPECID", k4010}}, {}, false, "v", "not Medicaid"},
        {"DELETEIF5010", {{"SPECID", k5010}}, {}, false, "<<", "5010"},
        {"DELETEIF5010", {{"SPECID", "00501"}}, {}, false, "v", "too short for 5010"},
        {"DELETEIF4010", {{"SPECID", k4010}}, {}, false, "<<", "4010"},
        {"DELETEIF4010", {}, {}, false, "v", "no SPECID"},
        {"DELETEIFCLINICNOT5010", {{"INSTYPE", "MCDC"}, {"SPECID", k4010}}, {}, false, "<<", "clinic 4010"},
        {"DELETEIFCLINICNOT5010", {{"INSTYPE", "MCDC"}, {"SPECID", k5010}}, {}, false, "v", "clinic 5010"},
        {"DELETEIFCLINICNOT5010", {{"INSTYPE", "MCDP"}, {"SPECID", k4010}}, {}, false, "v", "physician"},
        {"DELETEIFCLINIC5010", {{"INSTYPE", "MCDC"}, {"SPECID", k5010}}, {}, false, "<<", "clinic 5010"},
        {"DELETEIFCLINIC5010", {{"INSTYPE", "MCDC"}, {"SPECID", k4010}}, {}, false, "v", "clinic 4010"},
        {"DELETEIFNOTCLINIC", {{"INSTYPE", "MCDC"}}, {}, false, "v", "clinic"},
        {"DELETEIFNOTCLINIC", {{"INSTYPE", "MCDP"}}, {}, false, "<<", "physician"},
        {"DELETEIFDME", {{"DME", "y"}}, {}, false, "<<", "DME arrives upper-cased"},
        {"DELETEIFDME", {{"DME", "N"}}, {}, false, "v", "not DME"},
        {"DELETEIFPODIATRYNOTMEDICARE", {{"INSTYPE", "BLUE"}}, {"<PROVCUST1>POD"}, false, "<<", "podiatry on Blue"},
        {"DELETEIFPODIATRYNOTMEDICARE", {{"INSTYPE", "MCAR"}}, {"<PROVCUST1>POD"}, false, "v", "Medicare"},
        {"DELETEIFPODIATRYNOTMEDICARE", {{"INSTYPE", "COMM"}}, {"<PROVCUST1>POD"}, false, "v", "commercial"},
        {"DELETEIFPODIATRYNOTMEDICARE", {{"INSTYPE", "BLUE"}}, {}, false, "v", "not podiatry"},
    });
}

// The two rules act on opposite values of bNoNPI and in different ways: with an NPI on 5010 the
// first gives "<<", without one the second gives an empty text. The workers' compensation
// exception needs both INSTYPE WCMP and INSCUST10 WC; WC on a commercial claim is still deleted.
TEST_F(DeletionTest, NpiRules) {
    runCases({
        {"DELETEIF5010WITHNPI", {{"SPECID", k5010}}, {}, false, "<<", "5010 with NPI"},
        {"DELETEIF5010WITHNPI", {{"SPECID", k5010}}, {}, true, "v", "no NPI"},
        {"DELETEIF5010WITHNPI", {{"SPECID", k4010}}, {}, false, "v", "4010"},
        {"DELETEIF5010WITHNPI", {{"SPECID", k5010}, {"INSTYPE", "WCMP"}}, {"<INSCUST10>WC"}, false, "v",
         "workers' comp"},
        {"DELETEIF5010WITHNPI", {{"SPECID", k5010}, {"INSTYPE", "COMM"}}, {"<INSCUST10>WC"}, false, "<<",
         "WC only with WCMP"},
        {"DELETEIF5010NONPI", {{"SPECID", k5010}}, {}, true, "", "5010 without NPI: element emptied"},
        {"DELETEIF5010NONPI", {{"SPECID", k5010}}, {}, false, "v", "NPI"},
        {"DELETEIF5010NONPI", {{"SPECID", k4010}}, {}, true, "v", "4010"},
    });
}

// Run at element 1, where the result must likewise be an empty text and not "<<".
TEST_F(DeletionTest, NoNpiEmptiesElementOneWithoutDroppingTheSegment) {
    setParams({{"SPECID", k5010}});
    bNoNPI = true;
    EXPECT_EQ(runBound("DELETEIF5010NONPI", "XX", 1), "");
}

// The two rules treat an empty entry differently. For the note it is enough that <DETNOTE> is
// held, even with nothing in it, whereas the taxonomy must have content.
TEST_F(DeletionTest, NoteAndTaxonomy) {
    runCases({
        {"DELETEIFNONOTE", {}, {"<DETNOTE>"}, false, "v", "held and empty"},
        {"DELETEIFNONOTE", {}, {"<DETNOTE>LINE NOTE"}, false, "v", "held"},
        {"DELETEIFNONOTE", {}, {}, false, "<<", "not held"},
        {"DELETEIFNOTAXONOMY", {}, {"<PRVTAXONOMY>"}, false, "<<", "held and empty"},
        {"DELETEIFNOTAXONOMY", {}, {"<PRVTAXONOMY>207Q00000X"}, false, "v", "held"},
        {"DELETEIFNOTAXONOMY", {}, {}, false, "<<", "not held"},
    });
}

// CLEARIFBLUE also clears for workers' compensation and when INSTYPE is missing, so a file without
// a payer type is handled like Blue Cross. TURNPAYTOOFF returns the value as it was, even on 5010
// without an NPI.
TEST_F(DeletionTest, ClearRules) {
    runCases({
        {"CLEARIF5010", {{"SPECID", k5010}}, {}, false, "", "5010"},
        {"CLEARIF5010", {{"SPECID", k4010}}, {}, false, "v", "4010"},
        {"CLEARIF5010MEDICAID", {{"SPECID", k5010}, {"INSTYPE", "MCDC"}}, {}, false, "", "5010 clinic"},
        {"CLEARIF5010MEDICAID", {{"SPECID", k5010}, {"INSTYPE", "MCDP"}}, {}, false, "", "5010 physician"},
        {"CLEARIF5010MEDICAID", {{"SPECID", k5010}, {"INSTYPE", "MCAR"}}, {}, false, "v", "Medicare"},
        {"CLEARIF5010MEDICAID", {{"SPECID", k4010}, {"INSTYPE", "MCDC"}}, {}, false, "v", "4010"},
        {"CLEARIFBLUE", {{"INSTYPE", "BLUE"}}, {}, false, "", "Blue"},
        {"CLEARIFBLUE", {{"INSTYPE", "WCMP"}}, {}, false, "", "workers' comp"},
        {"CLEARIFBLUE", {}, {}, false, "", "no INSTYPE"},
        {"CLEARIFBLUE", {{"INSTYPE", "MCDC"}}, {}, false, "v", "clinic"},
        {"CLEARIFBLUE", {{"INSTYPE", "MCAR"}}, {}, false, "v", "Medicare"},
        {"CLEARIFCOMM", {{"INSTYPE", "COMM"}}, {}, false, "", "commercial"},
        {"CLEARIFCOMM", {{"INSTYPE", "BLUE"}}, {}, false, "v", "Blue"},
        {"TURNPAYTOOFF", {{"INSTYPE", "COMM"}, {"SPECID", k5010}}, {}, true, "v", "no effect"},
    });
}

// Any one rule that holds keeps the segment. A referring code keeps it by itself, and a code that
// is not held counts as present because it reads NOT FOUND. With SPECPROC REF an id is needed
// instead: REFPROVID1 for commercial claims, REFPROVID for Medicaid. The last row shows that REF
// also takes away the effect of the code that is not held, since that claim is deleted.
TEST_F(DeletionTest, ReferringProvider) {
    runCases({
        {"DELETEIFNOREFERRING", {{"INSTYPE", "COMM"}}, {"<REFPROVCODE>D1"}, false, "v", "rule 1"},
        {"DELETEIFNOREFERRING", {{"INSTYPE", "COMM"}}, {"<REFPROVCODE>D1", "<SPECPROC>OVRR"}, false, "<<",
         "OVRR excludes rule 1"},
        {"DELETEIFNOREFERRING", {{"INSTYPE", "COMM"}}, {"<REFPROVCODE>  ", "<SPECPROC>"}, false, "<<",
         "only blanks"},
        {"DELETEIFNOREFERRING", {{"INSTYPE", "COMM"}}, {}, false, "v", "unheld code reads NOT FOUND"},
        {"DELETEIFNOREFERRING", {{"INSTYPE", "COMM"}}, {"<REFPROVCODE>  ", "<SPECPROC>REF", "<REFPROVID1>R1"}, false,
         "v", "rule 3"},
        {"DELETEIFNOREFERRING", {{"INSTYPE", "MCDP"}}, {"<REFPROVCODE>  ", "<SPECPROC>REF", "<REFPROVID1>R1",
         "<REFPROVID>"}, false, "<<", "Medicaid needs REFPROVID"},
        {"DELETEIFNOREFERRING", {{"INSTYPE", "MCDP"}}, {"<REFPROVCODE>  ", "<SPECPROC>REF", "<REFPROVID>R0"}, false,
         "v", "rule 2"},
        {"DELETEIFNOREFERRING", {{"INSTYPE", "COMM"}}, {"<SPECPROC>REF", "<REFPROVID1>"}, false, "<<",
         "REF without id"},
    });
}

// What keeps the segment depends on the payer type. Commercial claims need a practice provider.
// Clinic claims need one that differs from the billing provider, ignoring case, so B1 against b1
// is deleted; an empty one with a billing provider is also kept, and so is GROUP on both sides.
// When neither is held, both read NOT FOUND, count as equal and the segment goes. Physician claims
// need type OP, or 5010 with a provider.
TEST_F(DeletionTest, AttendingProvider) {
    runCases({
        {"DELETEIFNOATTENDING", {{"INSTYPE", "COMM"}}, {"<PRACTPROVID>P1"}, false, "v", "rule 1"},
        {"DELETEIFNOATTENDING", {{"INSTYPE", "COMM"}}, {"<PRACTPROVID>"}, false, "<<", "commercial without provider"},
        {"DELETEIFNOATTENDING", {{"INSTYPE", "MCDC"}}, {"<PRACTPROVID>", "<BILLPROVID>B1"}, false, "v", "rule 2"},
        {"DELETEIFNOATTENDING", {{"INSTYPE", "MCDC"}}, {"<PRACTPROVID>P1", "<BILLPROVID>B1"}, false, "v", "rule 3"},
        {"DELETEIFNOATTENDING", {{"INSTYPE", "MCDC"}}, {"<PRACTPROVID>GROUP", "<BILLPROVID>GROUP"}, false, "v",
         "rule 4"},
        {"DELETEIFNOATTENDING", {{"INSTYPE", "MCDC"}}, {"<PRACTPROVID>B1", "<BILLPROVID>b1"}, false, "<<",
         "practice provider is the billing provider"},
        {"DELETEIFNOATTENDING", {{"INSTYPE", "MCDC"}}, {}, false, "<<", "both unheld read NOT FOUND"},
        {"DELETEIFNOATTENDING", {{"INSTYPE", "MCDP"}, {"SPECID", k4010}}, {"<INSPROCTYPE>OP"}, false, "v", "rule 5"},
        {"DELETEIFNOATTENDING", {{"INSTYPE", "MCDP"}, {"SPECID", k5010}}, {"<PRACTPROVID>P1"}, false, "v", "rule 6"},
        {"DELETEIFNOATTENDING", {{"INSTYPE", "MCDP"}, {"SPECID", k4010}}, {"<PRACTPROVID>P1"}, false, "<<",
         "physician on 4010"},
        {"DELETEIFNOATTENDING", {{"INSTYPE", "MCDP"}, {"SPECID", k5010}}, {"<PRACTPROVID>"}, false, "<<",
         "physician on 5010 without provider"},
    });
}

// A kept segment also records where its provider comes from. SUPER stands for a supervising code,
// REFER for SPVR with a usable last consult date, and PROVIDER for a supervised provider on
// Medicaid claims. A date of only slashes or blanks does not count, and blanks around a real one
// do no harm. The ID variant has no REFER source: the SPVR row that is kept under the first key is
// deleted under the second.
TEST_F(DeletionTest, SupervisingProviderAndItsSource) {
    // Hides the Case of the namespace inside this test, since these rows also need the expected
    // source.
    struct Case { const char* key; const char* insType; std::vector<std::string> vars; const char* out; const char* base; };
    const Case cases[] = {
        {"DELETEIFNOSUPERVISING", "COMM", {}, "v", "SUPER"},  // unheld code is not empty
        {"DELETEIFNOSUPERVISING", "COMM", {"<SUPERCODE>S1"}, "v", "SUPER"},
        {"DELETEIFNOSUPERVISING", "COMM", {"<SUPERCODE>", "<SPECPROC>SPVR", "<LASTCONSULT> 20230101 "}, "v", "REFER"},
        {"DELETEIFNOSUPERVISING", "COMM", {"<SUPERCODE>", "<SPECPROC>SPVR", "<LASTCONSULT>////"}, "<<", "was"},
        {"DELETEIFNOSUPERVISING", "COMM", {"<SUPERCODE>", "<SPECPROC>SPVR", "<LASTCONSULT>  "}, "<<", "was"},
        {"DELETEIFNOSUPERVISING", "MCDP", {"<SUPERCODE>", "<SPECPROC>SPVR", "<LASTCONSULT>20230101"}, "<<", "was"},
        {"DELETEIFNOSUPERVISING", "MCDC", {"<SUPERCODE>", "<PROVCUST8>Supervised"}, "v", "PROVIDER"},
        {"DELETEIFNOSUPERVISING", "COMM", {"<SUPERCODE>", "<PROVCUST8>SUPERVISED"}, "<<", "was"},
        {"DELETEIFNOSUPERVISINGID", "COMM", {"<SUPERCODE>S1"}, "v", "SUPER"},
        {"DELETEIFNOSUPERVISINGID", "COMM", {"<SUPERCODE>", "<SPECPROC>SPVR", "<LASTCONSULT>20230101"}, "<<", "was"},
        {"DELETEIFNOSUPERVISINGID", "MCDP", {"<SUPERCODE>", "<PROVCUST8>SUPERVISED"}, "v", "PROVIDER"},
    };
    for (const Case& c : cases) {
        setParams({{"INSTYPE", c.insType}});
        setVars(c.vars);
        // A marker that no rule writes, so that a source left alone can be told from one set to
        // empty. Deleted rows must still show it.
        sSupervisingSegBase = "was";
        EXPECT_EQ(runBound(c.key, "v"), c.out) << c.key << " " << c.insType << " " << c.vars.size();
        EXPECT_EQ(sSupervisingSegBase, c.base) << c.key << " " << c.insType << " " << c.vars.size();
    }
}

TEST_F(DeletionTest, RemitAdjustModeSkipsExactlyTheFlaggedRules) {
    // The rules without the skip flag. The list is kept by hand, apart from the table, so changing
    // a flag in the table has to be matched here.
    const std::set<std::string> kActInRemit = {"DELETEIF5010NONPI", "DELETEIFPODIATRYNOTMEDICARE", "CLEARIF5010MEDICAID",
                                               "CLEARIFBLUE", "CLEARIFCOMM", "TURNPAYTOOFF"};
    // Both sides are compared as truth values, so a listed rule that gains the flag fails just
    // like an unlisted one that loses it.
    for (const ProcFnEntry& e : deletionFns())
        EXPECT_EQ((e.flags & PF_SKIP_IN_REMIT_ADJUST) == 0, kActInRemit.count(e.key) == 1) << e.key;

    // Claims on which, between them, every flagged rule acts: none of the
    // providers, notes or taxonomy, DME, on 5010 Blue Cross, 4010 clinic and
    // 5010 clinic files.
    const std::vector<std::string> vars = {"<SUPERCODE>", "<PROVCUST8>", "<SPECPROC>", "<REFPROVCODE>",
                                           "<PRACTPROVID>B1", "<BILLPROVID>B1", "<PRVTAXONOMY>"};
    // No single claim sets off every flagged rule, since some exclude each other: DELETEIF4010
    // needs the second claim, DELETEIFCLINIC5010 the third, and DELETEIFNOTCLINIC the first.
    const Params claims[] = {
        {{"SPECID", k5010}, {"INSTYPE", "BLUE"}, {"DME", "Y"}},
        {{"SPECID", k4010}, {"INSTYPE", "MCDC"}, {"DME", "Y"}},
        {{"SPECID", k5010}, {"INSTYPE", "MCDC"}, {"DME", "Y"}},
    };
    // Collects the rules that changed the value with the mode off. Without it, a rule that never
    // applied to these claims would look as if the mode had skipped it.
    std::set<std::string> actedOutside;
    for (const Params& claim : claims) {
        setParams(claim);
        setVars(vars);
        for (const ProcFnEntry& e : deletionFns()) {
            if (kActInRemit.count(e.key)) continue;
            bRemitToAdjust = true;
            // A skipped supervising rule must leave the source alone as well as the value, which
            // the result alone would not show.
            sSupervisingSegBase = "was";
            EXPECT_EQ(runBound(e.key, "v"), "v") << e.key;
            EXPECT_EQ(sSupervisingSegBase, "was") << e.key;
            bRemitToAdjust = false;
            // Any change counts, since CLEARIF5010 empties the value where the deleting rules give
            // "<<".
            if (runBound(e.key, "v") != "v") actedOutside.insert(e.key);
        }
    }
    for (const ProcFnEntry& e : deletionFns())
        if (!kActInRemit.count(e.key)) {
            // It is enough that a rule acted on one of the three claims.
            EXPECT_EQ(actedOutside.count(e.key), 1u) << e.key << " never acted";
        }

    // The unflagged rules act in the mode as usual.
    setParams(claims[0]);
    bRemitToAdjust = true;
    // Raised only now, because DELETEIF5010WITHNPI in the loop above acts only while there is an
    // NPI.
    bNoNPI = true;
    EXPECT_EQ(runBound("DELETEIF5010NONPI", "v"), "");
    EXPECT_EQ(runBound("CLEARIFBLUE", "v"), "");
    // Podiatry on the Blue Cross claim set above, the one combination in which this rule deletes
    // in the version and payer cases.
    setVars({"<PROVCUST1>POD"});
    EXPECT_EQ(runBound("DELETEIFPODIATRYNOTMEDICARE", "v"), "<<");
}
