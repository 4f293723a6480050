/*
 * Checks the element functions that fill in provider and facility ids, qualifiers and names, by
 * calling them through their registered key. The fixture loads small tables, a case then sets
 * parameters and claim variables, and callFn hands the function a starting element value and
 * returns the resulting one. Parameters, variables and globals such as sSavedIDType and
 * sSupervisingSegBase are shared state, so the loops set what a case depends on before the call.
 * Problems such as an absent variable come back as text in the element, which is why messages
 * appear among the expected values. The last test compares the registered family with a fixed list
 * of keys.
 */
#include <gtest/gtest.h>

#include "procfn/provider_env.h"

using vqtest::callFn;
using vqtest::Params;
using vqtest::setParams;
using vqtest::setVars;

namespace {

using Vars = std::vector<std::string>;

// P1 has a billing and a referring row; P2's billing row has empty columns.
const char* kProviders = "P1,N,EI,111,0B,LIC1\nP1,Y,SY,222,1G,LIC2\nP2,N,,,,\nR9,y,24,999,1D,LIC9\n";
// Columns are facility code, facility id and place of service. F2 has a row but no id, so
// FINDFACILITYID gives "" for it, while F9 has no row and stays "F9".
const char* kFacilities = "F1,FAC01,11\nF2,,22\n";

class ProviderIdsTest : public vqtest::ProviderTest {
protected:
    // The base set-up runs first, then the tables are loaded; a test that needs other tables calls
    // loadTables again in its own body.
    void SetUp() override {
        ProviderTest::SetUp();
        loadTables({.version = vqtest::kVersionRows, .provider = kProviders, .facility = kFacilities});
    }
};

}  // namespace

// The second provider column separates billing rows (N) from referring rows (Y, in either case:
// the lower-case y of R9 still yields 999). P1 has one of each, so its two tax ids, 111 and 222,
// show which row a key picked. With SET11 the code for FINDREFERLICID comes from the variable
// REFLEG, so the element's own "X" is ignored and P1 leads to LIC2.
TEST_F(ProviderIdsTest, ProviderAndFacilityTableLookups) {
    struct Case {
        const char* key;
        Params params;
        // An entry is the tag followed by its value. "<FACID2>" alone is a variable that exists
        // but is empty and falls back to parameter LOC; leaving the entry out makes it absent and
        // yields the message about the missing id.
        Vars vars;
        // The element's content before the call, usually the code to look up. For FINDPOS an empty
        // value takes parameter POS (21), but an unknown code such as F9 is kept and does not fall
        // back to 21.
        const char* value;
        const char* expected;
    } cases[] = {
        {"FINDTAXIDTYPE", {}, {}, "P1", "EI"},
        {"FINDTAXID", {}, {}, "P1", "111"},
        {"FINDREFERTAXID", {}, {}, "P1", "222"},  // the referring row of the same code
        {"FINDREFERTAXID", {}, {}, "R9", "999"},
        {"FINDTAXID", {}, {}, "R9", "R9"},        // only a referring row: no billing match
        {"FINDTAXID", {}, {}, "P2", ""},          // a matching row with an empty column empties the element
        {"FINDTAXID", {}, {}, "P7", "P7"},        // no row: the code stays
        {"FINDTAXIDTYPE", {}, {}, "", ""},
        {"FINDLICID", {}, {}, "P1", "LIC1"},
        {"FINDLICID", {}, {}, "", ""},
        {"FINDREFERTAXIDTYPE", {}, {}, "P1", "SY"},
        {"FINDREFERTAXIDTYPE", {}, {}, "", ""},
        // in NPI mode a referring NPI makes the qualifier XX, whatever the row gave
        {"FINDREFERTAXIDTYPE", {{"NPI", "Y"}, {"NPINM109", "Y"}}, {"<REFNPI>1000000004"}, "P1", "XX"},
        {"FINDREFERTAXIDTYPE", {{"NPI", "Y"}, {"NPINM109", "Y"}}, {"<REFNPI>1000000004"}, "", "XX"},
        {"FINDREFERTAXIDTYPE", {{"NPI", "Y"}, {"NPINM109", "Y"}}, {"<REFNPI>"}, "P1", "SY"},
        {"FINDREFERLICID", {{"VERSIONSETTING", "SET10"}}, {}, "P1", "LIC2"},
        // the newer exports name the referring provider through the version table
        {"FINDREFERLICID", {{"VERSIONSETTING", "SET11"}}, {"<REFLEG>P1"}, "X", "LIC2"},
        {"FINDREFERLICID", {{"VERSIONSETTING", "SET11"}}, {}, "P1", "Value for REFLEG was empty."},
        {"FINDREFERLICID", {{"VERSIONSETTING", "SET12"}}, {}, "P1", "Version table entry missing for SET12 FINDLEGREF"},
        {"FINDFACILITYID", {}, {}, "F1", "FAC01"},
        {"FINDFACILITYID", {}, {}, "F2", ""},
        {"FINDFACILITYID", {}, {}, "F9", "F9"},
        {"FINDFACILITYID", {{"LOC", "LOC1"}}, {"<FACID2>X2"}, "", "X2"},
        {"FINDFACILITYID", {{"LOC", "LOC1"}}, {"<FACID2>"}, "", "LOC1"},
        // No <FACID2> at all: the facility id is missing, not the lookup's "NOT FOUND".
        {"FINDFACILITYID", {{"LOC", "LOC1"}}, {}, "", "Facility id missing (<FACID2>)"},
        {"FINDPOS", {{"POS", "21"}}, {}, "F1", "11"},
        {"FINDPOS", {{"POS", "21"}}, {}, "", "21"},
        {"FINDPOS", {{"POS", "21"}}, {}, "F9", "F9"},
    };
    for (const Case& c : cases) {
        setParams(c.params);
        setVars(c.vars);
        EXPECT_EQ(callFn(c.key, c.value), c.expected) << c.key << " of " << c.value;
    }
}

// These keys have two results that must agree: the element and the global sSavedIDType. Both are
// checked, for a found row, an empty value and an unknown code.
TEST_F(ProviderIdsTest, LicenceIdTypesAreSavedAsTheQualifier) {
    struct Case {
        const char* key;
        const char* value;
        const char* expected;
    } cases[] = {
        {"FINDLICIDTYPE", "P1", "0B"},
        {"FINDLICIDTYPE", "", "1C"},    // empty: parameter PROVIDTYPE
        {"FINDLICIDTYPE", "P7", "P7"},  // no row: the code itself is saved
        {"FINDREFERLICIDTYPE", "P1", "1G"},
        {"FINDREFERLICIDTYPE", "", "1C"},
        {"FINDREFERLICIDTYPE", "P7", "P7"},
    };
    for (const Case& c : cases) {
        // Lower case on purpose: the expected "1C" shows that the parameter is upper-cased on its
        // way to the element and the saved type.
        setParams({{"PROVIDTYPE", "1c"}});
        // No case expects "OLD", so a function that failed to write the saved type would be
        // caught, and nothing carries over from the previous case.
        sSavedIDType = "OLD";
        EXPECT_EQ(callFn(c.key, c.value), c.expected) << c.key << " of " << c.value;
        EXPECT_EQ(sSavedIDType, c.expected) << c.key << " of " << c.value;
    }
}

// A filled PRACTPROVID makes the billing provider a group, level 2; an empty one leaves the
// decision to the first name. The level cases start from the opposite digit, so an untouched
// element cannot pass. Names are expected in upper case.
TEST_F(ProviderIdsTest, BillingProviderEntityAndName) {
    // The person's names are present here too. SETBILLPROVFIRST and SETBILLPROVMID still keep "X",
    // which proves that the group id decides and not a lack of names.
    const Vars kGroup = {"<PRACTPROVID>G1", "<PRACTICENAME>Valley Clinic", "<BPROVLAST>Doe", "<BPROVFIRST>Jane",
                         "<BPROVMID>Q"};
    const Vars kPerson = {"<PRACTPROVID>", "<BPROVLAST>Doe", "<BPROVFIRST>Jane", "<BPROVMID>Q"};
    struct Case {
        const char* key;
        Vars vars;
        const char* value;
        const char* expected;
    } cases[] = {
        {"SETBILLPROVLEVEL", kGroup, "1", "2"},
        {"SETBILLPROVLEVEL", kPerson, "2", "1"},
        // a first name the bill lacks does not make a non-person; an empty one does
        {"SETBILLPROVLEVEL", {"<PRACTPROVID>", "<BPROVLAST>Doe"}, "2", "1"},
        {"SETBILLPROVLEVEL", {"<PRACTPROVID>", "<BPROVLAST>Doe", "<BPROVFIRST>"}, "1", "2"},
        {"SETBILLPROVLAST", kGroup, "X", "VALLEY CLINIC"},
        {"SETBILLPROVLAST", kPerson, "X", "DOE"},
        // a group without a practice name: a text the keyword check rejects
        {"SETBILLPROVLAST", {"<PRACTPROVID>G1"}, "X", "Value for PRACTICENAME missing."},
        {"SETBILLPROVFIRST", kPerson, "X", "JANE"},
        {"SETBILLPROVFIRST", kGroup, "X", "X"},
        {"SETBILLPROVFIRST", {"<PRACTPROVID>", "<BPROVLAST>Doe"}, "X", "Value for BPROVFIRST missing."},
        {"SETBILLPROVMID", kPerson, "X", "Q"},
        {"SETBILLPROVMID", kGroup, "X", "X"},
        {"SETBILLPROVMID", {"<PRACTPROVID>", "<BPROVLAST>Doe", "<BPROVFIRST>Jane", "<BPROVMID>"}, "X", ""},
        {"SETBILLPROVMID", {"<PRACTPROVID>", "<BPROVLAST>Doe", "<BPROVFIRST>Jane"}, "X", "Value for BPROVMID missing."},
    };
    for (const Case& c : cases) {
        setVars(c.vars);
        EXPECT_EQ(callFn(c.key, c.value), c.expected) << c.key;
    }
}

// SET11 and SET12 stand for the newer exports, where these keys write a qualifier; with SET10 or
// no version the value stays. Tax qualifiers are kept even then: "EI" survives SETRENDPROVIDTYPE
// under SET11, while "24" becomes "1B".
TEST_F(ProviderIdsTest, QualifiersOfTheNewerExports) {
    // The four values differ, so a result names its source variable. PRACTPROVID is left out
    // because two cases add it themselves: G1 selects PRACTPROVIDTYPE (G2), an empty one
    // BILLPROVIDTYPE (1B).
    const Vars kVars = {"<SUPERIDTYPE>1G", "<FACIDTYPE>LU", "<PRACTPROVIDTYPE>G2", "<BILLPROVIDTYPE>1B"};
    struct Case {
        const char* key;
        const char* version;
        Vars vars;
        const char* value;
        const char* expected;
    } cases[] = {
        {"SETBILLPROVINDICATOR", "SET11", {}, "X", "CHANGEPBILL"},
        {"SETBILLPROVINDICATOR", "SET10", {}, "X", "X"},
        {"SETREFERIDTYPE", "SET12", {}, "X", "SETVALR"},
        {"SETREFERIDTYPE", "", {}, "X", "X"},
        {"SETSUPERVISORIDTYPE", "SET11", kVars, "X", "1G"},
        {"SETSUPERVISORIDTYPE", "SET11", {}, "X", "Value for SUPERIDTYPE missing."},
        {"SETFACILITYIDTYPE", "SET11", kVars, "X", "LU"},
        {"SETFACILITYIDTYPE", "SET10", kVars, "X", "X"},
        {"SETBILLPROVIDTYPE", "SET11", [&] { Vars v = kVars; v.push_back("<PRACTPROVID>G1"); return v; }(), "X", "G2"},
        {"SETBILLPROVIDTYPE", "SET11", [&] { Vars v = kVars; v.push_back("<PRACTPROVID>"); return v; }(), "X", "1B"},
        {"SETBILLPROVIDTYPE", "SET11", kVars, "EI", "EI"},
        {"SETBILLPROVIDTYPE", "SET10", kVars, "X", "X"},
        {"SETBILLPRACTIDTYPE", "SET11", kVars, "X", "1B"},
        {"SETBILLPRACTIDTYPE", "SET11", kVars, "XX", "XX"},
        {"SETRENDPROVIDTYPE", "SET11", kVars, "24", "1B"},
        {"SETRENDPROVIDTYPE", "SET11", kVars, "EI", "EI"},
    };
    for (const Case& c : cases) {
        setParams({{"VERSIONSETTING", c.version}});
        setVars(c.vars);
        EXPECT_EQ(callFn(c.key, c.value), c.expected) << c.key << " " << c.version << " " << c.value;
    }
}

// The base chooses the source: PROVIDER reads the billing variables, SUPER the supervising ones,
// and another base keeps the element's own "OWN". Replacement comes afterwards and is skipped for
// SUPER, so with PC1 the last name is REPLACED under PROVIDER but SMITH under SUPER.
TEST_F(ProviderIdsTest, NamesAndIdsByTheSupervisingLoop) {
    // Each replacement key replaces an NPI-like value by the row of its code.
    std::string ctl, val;
    // One control row per key: look in NAMES by the value of PRACTCODE and take replacement 1. The
    // final N makes a failed lookup leave the value alone, where Y would put an error text into
    // it.
    for (const char* key : {"SETBILLPROVLASTRPL", "SETBILLPROVFIRSTRPL", "SETBILLPROVTAXRPL", "SETBILLPROVINSIDRPL"}) {
        ctl += std::string(key) + ",NAMES,<PRACTCODE>,,,1,N\n";
    }
    // Matches only PRACTCODE PC1; the first of the three replacement columns holds the text that
    // slot 1 selects.
    val = "NAMES,PC1,,,REPLACED,,\n";
    loadTables({.version = vqtest::kVersionRows, .rplCtl = ctl, .rplValues = val});
    const Vars kVars = {"<BPROVLAST>Doe",   "<BPROVFIRST>Jane", "<PROVNPI>1111", "<BILLPROVID>B1",
                        "<SUPERLAST>Smith", "<SUPERFIRST>Ann",  "<SUPERNPI>2222", "<SUPERID>S1"};
    struct Case {
        const char* key;
        const char* base;
        const char* practCode;  // "" leaves the replacement without a matching row
        const char* expected;
    } cases[] = {
        {"SETBILLPROVLASTRPL", "PROVIDER", "", "DOE"},
        {"SETBILLPROVLASTRPL", "PROVIDER", "PC1", "REPLACED"},
        {"SETBILLPROVLASTRPL", "SUPER", "PC1", "SMITH"},  // never replaced
        {"SETBILLPROVFIRSTRPL", "PROVIDER", "", "JANE"},
        {"SETBILLPROVFIRSTRPL", "SUPER", "", "ANN"},
        {"SETBILLPROVTAXRPL", "PROVIDER", "", "1111"},
        {"SETBILLPROVTAXRPL", "SUPER", "PC1", "2222"},
        {"SETBILLPROVINSIDRPL", "PROVIDER", "", "B1"},
        {"SETBILLPROVINSIDRPL", "SUPER", "", "S1"},
        // any other base: only the replacement tables can change the value
        {"SETBILLPROVTAXRPL", "", "", "OWN"},
        {"SETBILLPROVTAXRPL", "", "PC1", "REPLACED"},
        {"SETBILLPROVLASTRPL", "REFER", "PC1", "REPLACED"},
    };
    for (const Case& c : cases) {
        setParams({{"RPLCTLTBL", "rpl.ctl"}});
        // A fresh copy for each case, so that exactly one PRACTCODE entry is present.
        Vars vars = kVars;
        vars.push_back(std::string("<PRACTCODE>") + c.practCode);
        setVars(vars);
        // Set directly, as no parameter or variable in this test supplies the base; it has to be
        // in place before callFn.
        sSupervisingSegBase = c.base;
        EXPECT_EQ(callFn(c.key, "OWN"), c.expected) << c.key << " base " << c.base;
    }
}

// Needs no tables, so it runs without the fixture.
TEST(ProviderIdsRegistry, FamilyHoldsEveryKey) {
    const std::vector<std::string> kKeys = {
        "FINDTAXIDTYPE", "FINDTAXID", "FINDLICIDTYPE", "FINDLICID", "FINDREFERTAXIDTYPE", "FINDREFERTAXID",
        "FINDREFERLICIDTYPE", "FINDREFERLICID", "FINDFACILITYID", "FINDPOS", "SETBILLPROVLEVEL", "SETBILLPROVLAST",
        "SETBILLPROVFIRST", "SETBILLPROVMID", "SETBILLPROVINDICATOR", "SETREFERIDTYPE", "SETSUPERVISORIDTYPE",
        "SETFACILITYIDTYPE", "SETBILLPROVIDTYPE", "SETBILLPRACTIDTYPE", "SETRENDPROVIDTYPE", "SETBILLPROVLASTRPL",
        "SETBILLPROVFIRSTRPL", "SETBILLPROVTAXRPL", "SETBILLPROVINSIDRPL"};
    // A vector comparison, so order counts as well as content: a key added to the family must be
    // added to kKeys at the same position.
    EXPECT_EQ(vqtest::keysOf(providerIdFns()), kKeys);
    // Keys whose functions are passed over while bRemitToAdjust is set, leaving the element as it
    // was. Being a set, its order does not matter.
    const std::set<std::string> kRemitSkip = {"SETBILLPROVLEVEL", "SETBILLPROVFIRST", "SETBILLPROVLAST",
                                              "SETBILLPROVMID",   "SETREFERIDTYPE",   "SETRENDPROVIDTYPE",
                                              "FINDREFERTAXIDTYPE", "FINDREFERLICID"};
    EXPECT_EQ(vqtest::remitSkipKeysOf(providerIdFns()), kRemitSkip);
    // The name table has to be filled before lookupProcFn can find a key; the loop then confirms
    // that the family is reachable by name and not just listed.
    initializeProcFnNameTbl();
    for (const std::string& k : kKeys) EXPECT_NE(lookupProcFn(CString(k)), nullptr) << k;
}
