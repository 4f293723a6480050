/*
 * Checks how provider NPIs, tax ids, legacy ids and their qualifiers are chosen for a claim. Tests
 * load reference tables, set configuration parameters and claim variables, then call a helper
 * directly or run a registered function through callFn, which takes the element's current value
 * and returns the value to send. The functions also talk to each other through globals:
 * SETNONPIFLAG sets bNoNPI and SAVEIDTYPE sets sSavedIDType, and later functions read both. Tables
 * run many cases in one test body, so each loop sets again the inputs its cases vary. A claim
 * variable is written as its name and value in one string, so "<FACNPI>" alone is a variable that
 * exists but is empty, unlike one left out.
 */
#include <gtest/gtest.h>

#include "procfn/provider_env.h"

using vqtest::callFn;
using vqtest::Params;
using vqtest::setParams;
using vqtest::setVars;

namespace {

using Vars = std::vector<std::string>;

// NPI mode on a SET11 commercial configuration, with some tags replaced or added.
Params npiParams(const Params& changes = {}) {
    // The baseline under which the NPI functions act: NPINM109 set to N makes them hand back the
    // element's own value, and SET11 is the version whose rows most cases use.
    Params p = {{"NPI", "Y"}, {"NPINM109", "Y"}, {"VERSIONSETTING", "SET11"}, {"INSTYPE", "COMM"},
                {"SPECID", "005010X222A1"}};
    // A known tag is overwritten in place and an unknown one appended, so a tag occurs once in the
    // result. {"NPINM109", "N"} still gives five entries, while {"NPIREF", "T"} gives six.
    for (const auto& [tag, value] : changes) {
        bool replaced = false;
        // The binding is by reference, so the assignment changes p itself and not a copy of the
        // pair.
        for (auto& [t, v] : p)
            if (t == tag) v = value, replaced = true;
        if (!replaced) p.push_back({tag, value});
    }
    return p;
}

// Loads only the version rows, which map a version and a key such as FINDNPIFAC to the claim
// variable to read. Tests that need tax or replacement rows call loadTables again and pass the
// version rows along with them.
class ProviderNpiTest : public vqtest::ProviderTest {
protected:
    void SetUp() override {
        ProviderTest::SetUp();
        loadTables({.version = vqtest::kVersionRows});
    }
};

}  // namespace

// getNPIVal uses its argument both as key and as result. A hit overwrites the key with the value,
// an empty or absent variable overwrites it with a message text, and a version without a row
// leaves the key as it was. The text alone therefore doesn't show success, and callers must look
// at the returned bool.
TEST_F(ProviderNpiTest, VersionTableLookup) {
    struct Case {
        const char* version;
        Vars vars;
        const char* key;
        bool found;
        const char* result;
    } cases[] = {
        // an empty version setting searches the SET11 rows
        {"", {"<FACNPI>1234567893"}, "FINDNPIFAC", true, "1234567893"},
        {"SET10", {"<OLDFACNPI>111", "<FACNPI>222"}, "FINDNPIFAC", true, "111"},
        {"SET11", {"<FACNPI>ab12"}, "FINDNPIFAC", true, "AB12"},  // values arrive upper-cased
        // only the first of two rows for one version and key is ever used
        {"SET11", {"<SECONDFACNPI>999"}, "FINDNPIFAC", false, "Value for FACNPI was empty."},
        {"SET11", {"<FACNPI>"}, "FINDNPIFAC", false, "Value for FACNPI was empty."},
        {"SET12", {"<FACNPI>222"}, "FINDNPIFAC", false, "FINDNPIFAC"},  // no row: the key stays
        {"SET11", {}, "NOSUCHKEY", false, "NOSUCHKEY"},
    };
    for (const Case& c : cases) {
        setParams({{"VERSIONSETTING", c.version}});
        setVars(c.vars);
        // A fresh copy for each case, because the call overwrites it.
        CString key = c.key;
        EXPECT_EQ(getNPIVal(key), c.found) << c.version << " " << c.key;
        EXPECT_EQ(key, c.result) << c.version << " " << c.key;
    }
}

// Unlike getNPIVal, this helper writes to its argument only on success, so a caller can pass in
// the element's own value and keep it when the NPI is empty.
TEST_F(ProviderNpiTest, ReferringNpiLeavesItsOutputAloneWhenMissing) {
    setVars({"<REFNPI>1000000004"});
    CString out = "before";
    EXPECT_TRUE(findRefProvNPIValue(out));
    EXPECT_EQ(out, "1000000004");
    setVars({"<REFNPI>"});
    // Reset, since the first call left the NPI here and an untouched output could not be told from
    // a rewritten one.
    out = "before";
    EXPECT_FALSE(findRefProvNPIValue(out));
    EXPECT_EQ(out, "before");
}

// The answer is a version-table key, not a provider id, and selects whose NPI is read next. For
// the 4010 Medicaid physician the NM1 qualifier decides, and the practice id is ignored: 87 with
// an empty id is still the group, and 85 with G1 is still the individual. In the other rows a
// non-empty practice id means group, whatever the qualifier.
TEST_F(ProviderNpiTest, GroupOrIndividualBillingProvider) {
    struct Case {
        const char* insType;
        const char* specId;
        Vars vars;
        const char* lastNm1;
        const char* level;
    } cases[] = {
        // a Medicaid physician on a 4010 file: the pay-to loop is the group
        {"MCDP", "004010X098A1", {"<PRACTPROVID>"}, "87", "FINDNPIGROUP"},
        {"MCDP", "004010X098A1", {"<PRACTPROVID>G1"}, "85", "FINDNPIPROV"},
        // institutional processing type, or a 5010 file: the practice id decides
        {"MCDP", "004010X098A1", {"<INSPROCTYPE>OP", "<PRACTPROVID>"}, "87", "FINDNPIPROV"},
        {"MCDP", "005010X222A1", {"<PRACTPROVID>G1"}, "85", "FINDNPIGROUP"},
        {"COMM", "005010X222A1", {"<PRACTPROVID>"}, "87", "FINDNPIPROV"},
        // a bill without the variable keeps its name text, which is not empty
        {"COMM", "005010X222A1", {}, "85", "FINDNPIGROUP"},
    };
    for (const Case& c : cases) {
        setParams({{"INSTYPE", c.insType}, {"SPECID", c.specId}});
        setVars(c.vars);
        CCurBillFile.setLstNm1(c.lastNm1);
        CString level, legacy;
        determineBillProviderLevel(level);
        determineLegacyProviderLevel(legacy);
        EXPECT_EQ(level, c.level) << c.insType << " " << c.lastNm1;
        // The expected legacy key is derived from the level just computed, so this checks that
        // both helpers decide alike; the line above checks the decision itself.
        EXPECT_EQ(legacy, level == "FINDNPIGROUP" ? "FINDLEGGROUP" : "FINDLEGPROV");
    }
}

// An empty variable and an absent one behave differently. An empty <GROUPTAXID> falls through to
// <GROUPSSN> with qualifier SY, but an absent one stops there and yields a message naming it. A
// matching control row redirects the source first: PX reads <PROVTAXID> as EI, SS reads <PROVSS>
// as SY. For an individual with both numbers empty the id is empty and the qualifier stays EI.
TEST_F(ProviderNpiTest, TaxIdAndQualifier) {
    struct Case {
        const char* taxTable;  // TAXID_CTL rows
        Params params;
        Vars vars;
        const char* level;
        const char* taxId;
        const char* taxType;
    } cases[] = {
        {"", {}, {"<GROUPTAXID>11", "<GROUPTAXTYPE>E"}, "FINDNPIGROUP", "11", "EI"},
        {"*,*,*,PX\n", {}, {"<GROUPTAXID>11", "<PROVTAXID>22"}, "FINDNPIGROUP", "22", "EI"},
        {"*,*,*,SS\n", {}, {"<GROUPTAXID>11", "<PROVSS>33"}, "FINDNPIGROUP", "33", "SY"},
        // a row for another insurance does not apply
        {"MCR*,*,*,SS\n", {}, {"<INSCODE>COMM1", "<GROUPTAXID>11", "<GROUPTAXTYPE>E"}, "FINDNPIGROUP", "11", "EI"},
        {"", {}, {"<GROUPTAXID>11", "<SPECPROC>PTAX", "<INSCUST1>44"}, "FINDNPIGROUP", "44", "SY"},
        {"", {}, {"<GROUPTAXID>", "<GROUPSSN>55"}, "FINDNPIGROUP", "55", "SY"},
        {"", {{"PRACTICE_TAX_TYPE", "34"}}, {"<GROUPTAXID>11", "<GROUPTAXTYPE>"}, "FINDNPIGROUP", "11", "SY"},
        {"", {{"PRACTICE_TAX_TYPE", "24"}}, {"<GROUPTAXID>11", "<GROUPTAXTYPE>"}, "FINDNPIGROUP", "11", "EI"},
        {"", {}, {"<GROUPTAXID>11", "<GROUPTAXTYPE>s"}, "FINDNPIGROUP", "11", "SY"},
        // a variable the bill lacks is reported missing, never sent as its name
        {"", {}, {}, "FINDNPIGROUP", "Tax id missing (<GROUPTAXID>)", "EI"},
        {"*,*,*,PX\n", {}, {"<GROUPTAXID>11"}, "FINDNPIGROUP", "Tax id missing (<PROVTAXID>)", "EI"},
        {"*,*,*,SS\n", {}, {"<GROUPTAXID>11"}, "FINDNPIGROUP", "Tax id missing (<PROVSS>)", "SY"},
        {"", {}, {"<GROUPTAXID>11", "<SPECPROC>PTAX"}, "FINDNPIGROUP", "Tax id missing (<INSCUST1>)", "SY"},
        {"", {}, {"<GROUPTAXID>"}, "FINDNPIGROUP", "Tax id missing (<GROUPSSN>)", "SY"},
        {"", {}, {}, "FINDNPIPROV", "Tax id missing (<PROVTAXID>)", "EI"},
        {"*,*,*,SS\n", {}, {"<PROVTAXID>22"}, "FINDNPIPROV", "Tax id missing (<PROVSS>)", "SY"},
        {"*,*,*,SS\n", {}, {"<PROVTAXID>22", "<PROVSS>33"}, "FINDNPIPROV", "33", "SY"},
        {"", {}, {"<PROVTAXID>22", "<PROVSS>33"}, "FINDNPIPROV", "22", "EI"},
        {"", {}, {"<PROVTAXID>", "<PROVSS>33"}, "FINDNPIPROV", "33", "SY"},
        {"", {}, {"<PROVTAXID>", "<PROVSS>"}, "FINDNPIPROV", "", "EI"},
    };
    for (const Case& c : cases) {
        loadTables({.version = vqtest::kVersionRows, .taxId = c.taxTable});
        setParams(c.params);
        setVars(c.vars);
        // Both outputs start with a marker, so the last row, which expects an empty id, proves
        // that the function wrote it.
        CString id = "old", type = "old";
        findProvTaxIDandType(c.level, id, type);
        EXPECT_EQ(id, c.taxId) << c.level << " " << c.taxTable;
        EXPECT_EQ(type, c.taxType) << c.level << " " << c.taxTable;
    }
}

// The SETREF functions choose by the saved qualifier: XX gives the NPI, EI or SY a tax id, and
// other qualifiers a legacy id or licence where one applies. With 1G saved, SETREFNPIBILLINGPROV
// returns GL under SET11 but keeps OWN under SET10.
TEST_F(ProviderNpiTest, ProcessingFunctions) {
    // Nearly every variable has its own value, so a result shows which one was read: G1 is the
    // group's NPI, P1 the individual's, D1 the rendering provider's. The filled <PRACTPROVID>
    // makes the billing provider a group, so SETNPIBILLINGPROV gives G1 while SETNPIBILLPROV still
    // gives P1.
    const Vars kIds = {"<FACNPI>F1", "<REFNPI>R1", "<GROUPNPI>G1", "<PROVNPI>P1", "<RENDNPI>D1",
                       "<FACLEG>FL",  "<GROUPLEG>GL", "<RENDLEG>DL", "<PRACTPROVID>PR1", "<BILLPROVID>B1",
                       "<GROUPTAXID>GT", "<PROVTAXID>PT", "<RENDPROVLICENSE>LIC9"};
    // The empty practice id makes the billing provider an individual, so the same functions return
    // P1 and PT.
    const Vars kIndividual = {"<PROVNPI>P1", "<PRACTPROVID>", "<PROVTAXID>PT", "<RENDLEG>DL"};
    // Practice and billing provider share the id B1. Together with INSTYPE MCDC and bNoNPI set,
    // this holds the NPI back even though the group has one.
    const Vars kClinic = {"<GROUPNPI>G1", "<PRACTPROVID>B1", "<BILLPROVID>B1"};
    // Turns NPI mode off; the element's own value must then come back even when every NPI is
    // present.
    const Params kOff = {{"NPINM109", "N"}};
    struct Case {
        const char* key;
        Params params;  // changes to NPI mode
        Vars vars;
        // Copied to bNoNPI, which SETNONPIFLAG would otherwise set.
        bool noNPI;
        // Copied to sSavedIDType, which SAVEIDTYPE would otherwise fill from the qualifier
        // element; an empty text means none was saved.
        const char* savedType;
        const char* value;
        const char* expected;
    } cases[] = {
        {"SETTAXIDTYPENPI", {}, {}, false, "", "24", "XX"},
        {"SETTAXIDTYPENPI", kOff, {}, false, "", "24", "24"},
        {"SETTAXIDTYPEWITHNONPI", {}, {}, false, "", "24", "XX"},
        {"SETTAXIDTYPEWITHNONPI", {}, {}, true, "", "24", "24"},
        {"SETTAXIDTYPENPIFAC", {}, kIds, false, "", "24", "XX"},
        {"SETTAXIDTYPENPIFAC", {}, {}, false, "", "24", "24"},
        {"SETTAXIDTYPENPIBILLPROV", {}, kIds, false, "", "24", "XX"},
        {"SETTAXIDTYPENPIBILLPROV", {{"INSTYPE", "MCDC"}}, kClinic, true, "", "24", "24"},
        {"SETTAXIDTYPENPIBILLPROV", {{"INSTYPE", "MCDC"}}, kClinic, false, "", "24", "XX"},
        // these two keep the billing file's value unless the NPI is found
        {"SETNPIFAC", {}, kIds, false, "", "OWN", "F1"},
        {"SETNPIFAC", {}, {}, false, "", "OWN", "OWN"},
        {"SETNPIFAC", kOff, kIds, false, "", "OWN", "OWN"},
        {"SETNPIREF", {}, kIds, false, "", "OWN", "R1"},
        {"SETNPIREF", {}, {"<REFNPI>"}, false, "", "OWN", "OWN"},
        {"SETNPIBILLINGPROV", {}, kIds, false, "", "OWN", "G1"},
        {"SETNPIBILLINGPROV", {}, kIndividual, false, "", "OWN", "P1"},
        {"SETNPIBILLINGPROV", {{"INSTYPE", "MCDC"}}, kClinic, true, "", "OWN", "OWN"},
        {"SETNPIBILLPROV", {}, kIds, false, "", "OWN", "P1"},
        {"SETNPIBILLPROV", {}, kIds, true, "", "OWN", "OWN"},
        {"SETNPIBILLPROV", {}, {}, false, "", "OWN", "Value for PROVNPI was empty."},
        {"SETNPIPRACTPROV", {}, kIds, false, "", "OWN", "G1"},
        {"SETNPIPRACTPROV", {}, {}, false, "", "OWN", "Value for GROUPNPI was empty."},
        // no version row: a text the keyword check rejects, never the bare key
        {"SETNPIPRACTPROV", {{"VERSIONSETTING", "SET12"}}, kIds, false, "", "OWN",
         "Version table entry missing for SET12 FINDNPIGROUP"},
        {"SETNPIPRACTPROV", kOff, kIds, false, "", "OWN", "OWN"},
        {"SETNPIRENDPROV", {}, kIds, false, "", "OWN", "D1"},
        {"SETREFNPIFAC", {}, kIds, false, "XX", "OWN", "F1"},
        {"SETREFNPIFAC", {}, kIds, false, "EI", "OWN", "OWN"},
        {"SETREFNPIREF", {}, kIds, false, "XX", "OWN", "R1"},
        {"SETREFNPIREF", {}, {}, false, "XX", "OWN", "Value for REFNPI was empty."},
        {"SETREFNPIBILLINGPROV", {}, kIds, false, "XX", "OWN", "G1"},
        {"SETREFNPIBILLINGPROV", {}, kIds, false, "EI", "OWN", "GT"},
        {"SETREFNPIBILLINGPROV", {}, kIds, false, "1G", "OWN", "GL"},
        {"SETREFNPIBILLINGPROV", {{"VERSIONSETTING", "SET10"}}, kIds, false, "1G", "OWN", "OWN"},
        {"SETREFNPIBILLPROV", {}, kIds, false, "XX", "OWN", "P1"},
        {"SETREFNPIBILLPROV", {}, kIds, false, "SY", "OWN", "PT"},  // always the individual's tax id
        {"SETREFNPIBILLPROV", {{"INSTYPE", "WCMP"}}, [&] { Vars v = kIds; v.push_back("<INSCUST10>WC"); return v; }(),
         false, "0B", "OWN", "LIC9"},
        {"SETREFNPIBILLPROV", {}, kIds, false, "0B", "OWN", "DL"},
        {"SETREFNPIBILLPROV", {{"VERSIONSETTING", "SET10"}}, kIds, false, "0B", "OWN", "OWN"},
        {"SETREFNPIPRACTPROV", {}, kIds, false, "XX", "OWN", "G1"},
        {"SETREFNPIPRACTPROV", {}, kIndividual, false, "EI", "OWN", "PT"},
        {"SETREFNPIPRACTPROV", {}, kIds, false, "1G", "OWN", "GL"},
        {"SETREFNPIPRACTPROV", {{"VERSIONSETTING", "SET10"}}, kIds, false, "1G", "OWN", "OWN"},
        {"SETREFNPIRENDPROV", {}, kIds, false, "XX", "OWN", "D1"},
        {"SETREFNPIRENDPROV", {}, kIds, false, "EI", "OWN", "GT"},
        {"SETREFNPIRENDPROV", {}, kIds, false, "1G", "OWN", "OWN"},
        {"SETFACILITYLEGACYID", {}, kIds, false, "", "OWN", "FL"},
        {"SETFACILITYLEGACYID", {{"VERSIONSETTING", ""}}, kIds, false, "", "OWN", "OWN"},
        {"SETFACILITYLEGACYID", {{"VERSIONSETTING", "SET10"}}, kIds, false, "", "OWN", "OWN"},
        {"REMOVELOC", {{"NPIREF", "T"}}, {}, false, "", "LOC1", "<<"},
        {"REMOVELOC", {{"NPIREF", "T"}}, {}, true, "", "LOC1", "LOC1"},
        {"REMOVELOC", {{"NPIREF", "A"}}, {}, false, "", "LOC1", "LOC1"},
    };
    for (const Case& c : cases) {
        setParams(npiParams(c.params));
        setVars(c.vars);
        // Both globals outlive a call, so they are set for every case, or one row's flag or
        // qualifier would steer the next.
        bNoNPI = c.noNPI;
        sSavedIDType = c.savedType;
        EXPECT_EQ(callFn(c.key, c.value), c.expected) << c.key << " saved " << c.savedType << " noNPI " << c.noNPI;
    }
}

// SETNONPIFLAG returns its value unchanged; its effect is on bNoNPI. Outside remittance mode the
// flag needs NPINM109 on, a non-empty NONPITBL and a listed billing provider. The third row has
// B100 on the list and still gets false, because NONPITBL is empty.
TEST_F(ProviderNpiTest, NoNpiFlag) {
    CCNoNPITbl.addVal("B100");
    struct Case {
        Params params;
        const char* billProvId;
        bool remit;
        bool flag;
    } cases[] = {
        {npiParams({{"NONPITBL", "nonpi.txt"}}), "<BILLPROVID>b100", false, true},  // the list ignores case
        {npiParams({{"NONPITBL", "nonpi.txt"}}), "<BILLPROVID>B200", false, false},
        {npiParams({{"NONPITBL", ""}}), "<BILLPROVID>B100", false, false},
        {npiParams({{"NONPITBL", "nonpi.txt"}, {"NPINM109", "N"}}), "<BILLPROVID>B100", false, false},
        // remittance adjustments never send the billing provider's NPI
        {{}, "<BILLPROVID>B200", true, true},
    };
    for (const Case& c : cases) {
        setParams(c.params);
        setVars({c.billProvId});
        bRemitToAdjust = c.remit;
        // Starts at the opposite of the expected flag, so a call that left it alone would fail in
        // every row, including those that expect false.
        bNoNPI = !c.flag;
        EXPECT_EQ(callFn("SETNONPIFLAG", "V"), "V");
        EXPECT_EQ(bNoNPI, c.flag) << c.billProvId << " remit " << c.remit;
    }
}

// SETVALUESFROM2010 passes its value through and works by side effect. It stores SET11 over an
// empty version setting and, except under SET10, empties <PRACTPROVID> unless <GROUPFLAG> is
// GROUP. Since the practice id decides between group and individual billing provider, functions
// that run later see a different provider level.
TEST_F(ProviderNpiTest, ValuesFrom2010PrepareVersionAndGroup) {
    struct Case {
        const char* version;
        Vars vars;
        const char* practProvId;  // value of <PRACTPROVID> after the call
    } cases[] = {
        {"SET11", {"<GROUPFLAG>GROUP", "<PRACTPROVID>"}, "GROUP"},
        {"SET11", {"<GROUPFLAG>GROUP", "<PRACTPROVID>G7"}, "G7"},
        {"SET11", {"<GROUPFLAG>GROUP"}, "NOT FOUND"},
        {"SET11", {"<GROUPFLAG>SOLO", "<PRACTPROVID>G7"}, ""},
        {"SET12", {}, ""},  // the variable now exists, empty
        {"SET10", {"<PRACTPROVID>G7"}, "G7"},
        {"", {}, ""},  // empty counts as SET11
    };
    for (const Case& c : cases) {
        setParams({{"VERSIONSETTING", c.version}});
        setVars(c.vars);
        EXPECT_EQ(callFn("SETVALUESFROM2010", "V"), "V");
        EXPECT_EQ(getVarValue("<PRACTPROVID>"), c.practProvId) << c.version;
        // An empty setting must have been overwritten with SET11 in the parameter record itself;
        // other settings stay as configured.
        EXPECT_EQ(CConfigParam.getVal("VERSIONSETTING"), *c.version ? c.version : "SET11");
    }
    // Without a VERSIONSETTING record nothing is stored, but the call goes on as SET11.
    setParams({});
    // Under SET10 the id G7 would survive, so finding it emptied below shows that the call ran as
    // SET11 although the setting still reads as empty.
    setVars({"<GROUPFLAG>SOLO", "<PRACTPROVID>G7"});
    callFn("SETVALUESFROM2010", "V");
    EXPECT_EQ(CConfigParam.getVal("VERSIONSETTING"), "");
    EXPECT_EQ(getVarValue("<PRACTPROVID>"), "");
}

// The SETREF functions depend on this saved qualifier, so SAVEIDTYPE has to run on the qualifier
// element before they run on the id, and RESETIDTYPE keeps it from reaching a later reference.
TEST_F(ProviderNpiTest, SavedQualifierAndReferringFlag) {
    EXPECT_EQ(callFn("SAVEIDTYPE", "XX"), "XX");
    EXPECT_EQ(sSavedIDType, "XX");
    callFn("SAVEIDTYPE", "<<");  // a dropped reference keeps the previous qualifier
    EXPECT_EQ(sSavedIDType, "XX");
    callFn("RESETIDTYPE", "1G");
    EXPECT_EQ(sSavedIDType, "");
    useReferNPIonly = true;
    callFn("CLEARUSEREFERNPIONLY", "V");
    EXPECT_FALSE(useReferNPIonly);
}

// Traced through the rows: the control row for this key names table PROVIDS, the variable
// <BILLPROVID> and value 2; B1 matches the PROVIDS row, whose second value is SECOND. The
// replacement happens only while the saved qualifier is XX.
TEST_F(ProviderNpiTest, BillingProviderIdThroughReplacementTables) {
    loadTables({.version = vqtest::kVersionRows,
                .rplCtl = "SETREFNPIBILLPROVINSIDRPL,PROVIDS,<BILLPROVID>,,,2,N\n",
                .rplValues = "PROVIDS,B1,,,FIRST,SECOND,THIRD\n"});
    setParams({{"RPLCTLTBL", "rpl.ctl"}});
    setVars({"<BILLPROVID>B1"});
    sSavedIDType = "XX";
    EXPECT_EQ(callFn("SETREFNPIBILLPROVINSIDRPL", "OWN"), "SECOND");
    sSavedIDType = "EI";
    EXPECT_EQ(callFn("SETREFNPIBILLPROVINSIDRPL", "OWN"), "OWN");
    // Without a replacement control table in use nothing is replaced.
    setParams({});
    // Back to XX, so that the lacking RPLCTLTBL parameter is the only reason left for keeping OWN.
    sSavedIDType = "XX";
    EXPECT_EQ(callFn("SETREFNPIBILLPROVINSIDRPL", "OWN"), "OWN");
}

// The keys are compared as a vector, so order and count matter as well as names, and a key added
// to the family must be added here too. It uses no fixture, as only the registration is examined.
TEST(ProviderNpiRegistry, FamilyHoldsEveryKey) {
    const std::vector<std::string> kKeys = {
        "SETVALUESFROM2010", "SETNONPIFLAG", "SETTAXIDTYPENPI", "SETTAXIDTYPEWITHNONPI", "SETTAXIDTYPENPIFAC",
        "SETTAXIDTYPENPIBILLPROV", "SETNPIFAC", "SETNPIREF", "SETNPIBILLINGPROV", "SETNPIBILLPROV",
        "SETNPIPRACTPROV", "SETNPIRENDPROV", "SETREFNPIFAC", "SETREFNPIREF", "SETREFNPIBILLINGPROV",
        "SETREFNPIBILLPROV", "SETREFNPIPRACTPROV", "SETREFNPIRENDPROV", "SETREFNPIBILLPROVINSIDRPL",
        "SETFACILITYLEGACYID", "SAVEIDTYPE", "RESETIDTYPE", "CLEARUSEREFERNPIONLY", "REMOVELOC"};
    EXPECT_EQ(vqtest::keysOf(providerNpiFns()), kKeys);
    // SETNONPIFLAG acts in remittance-adjustment mode: it sets the flag itself.
    const std::set<std::string> kRemitSkip = {
        "SETNPIFAC", "SETNPIBILLPROV", "SETNPIBILLINGPROV", "SETREFNPIFAC", "SETREFNPIREF", "SETREFNPIBILLINGPROV",
        "SETREFNPIBILLPROV", "SETREFNPIPRACTPROV", "SETREFNPIRENDPROV", "SETREFNPIBILLPROVINSIDRPL",
        "SETTAXIDTYPENPIBILLPROV"};
    // Compared as a whole set, so a skip flag that is added or lost fails here. SETNPIREF and
    // SETNPIPRACTPROV, for example, are not skipped in remittance-adjustment mode.
    EXPECT_EQ(vqtest::remitSkipKeysOf(providerNpiFns()), kRemitSkip);
    initializeProcFnNameTbl();
    // The family list alone doesn't make a key callable by name; this checks that
    // initializeProcFnNameTbl entered each one in the lookup table.
    for (const std::string& k : kKeys) EXPECT_NE(lookupProcFn(CString(k)), nullptr) << k;
}
