#include <gtest/gtest.h>

#include "engine/state.h"
#include "procfn/procfn_env.h"
#include "procfn/tablematch.h"
#include "support/testenv.h"
#include "tables/reftables.h"
#include "tables/replacement.h"
#include "tables/varsub.h"

using vqtest::callFn;
using vqtest::Params;
using vqtest::setParams;
using vqtest::setVars;

namespace {

using Vars = std::vector<std::string>;

// Replaces the whole pay table. Splitting the id gives the parts that are compared one by one with
// the keys: "BC01-99215-25" yields BC01, 99215 and 25.
void payRows(const std::vector<std::array<const char*, 3>>& rows) {
    stPayTbl.clear();
    for (const auto& r : rows) {
        PayRow row;
        row.sPayID = r[0];
        row.sAllowed = r[1];
        row.sPaid = r[2];
        splitPayID(row.sPayID, row.sIDPart);
        stPayTbl.rows.push_back(row);
    }
    // The count is kept beside the rows and the index is built from them, so both steps must come
    // after the last row is added; otherwise a lookup would work from the previous contents.
    stPayTbl.count = static_cast<int>(stPayTbl.rows.size());
    stPayTbl.reindex();
}

// Fills the procedure table the same way, pairing a pattern with its replacement and leaving the
// third field empty. The order given is the order searched.
void procRows(const std::vector<std::array<const char*, 2>>& rows) {
    stProcTbl.clear();
    for (const auto& r : rows) stProcTbl.rows.push_back(ProcedureRow{r[0], r[1], ""});
    stProcTbl.count = static_cast<int>(stProcTbl.rows.size());
    stProcTbl.reindex();
}

// No bill here carries <PAYORID>; it takes its value from sSavedIDPayor, so BC01 is the payer
// unless a test changes it. The rows cover a plain id, the wildcards * and ?, a third part,
// amounts without two decimals and an id with a single part.
class TableMatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        setParams({});
        setVars({});
        // Keys left by an earlier test would be picked up by a LOOKUP call, which must find none
        // at first.
        stMatchTbl = MatchTbl{};
        sSavedIDPayor = "BC01";
        payRows({{"BC01-99213", "45.00", "36.00"},
                 {"*-99214", "45", "30"},
                 {"BC01-99215-25", "60.00", "50.00"},
                 {"AE02-9921?", "10.005", "0.1"},
                 {"BC01", "1.00", "2.00"}});
    }
    void TearDown() override {
        clearRefTables();
        stMatchTbl = MatchTbl{};
    }
};

std::vector<std::string> keysOf(std::span<const ProcFnEntry> fns) {
    std::vector<std::string> out;
    for (const ProcFnEntry& e : fns) out.push_back(e.key);
    return out;
}

}  // namespace

TEST(TableMatchRegistry, FamilyHoldsEveryTableMatchKey) {
    const std::vector<std::string> kKeys = {"SETPROCEDURECODEALLOW", "SETPROCEDURECODEVAL2", "SETPROCEDURECODE",
                                            "SETRATECODE",           "SETPROCCODE",          "SETLOCATORBYRPLTABLE",
                                            "SETNOTEHEADERRPL",      "SETNOTEHEADERVALUE"};
    // Compared as a sequence, so the order of registration is pinned along with the names.
    EXPECT_EQ(keysOf(tableMatchFns()), kKeys);
    for (const ProcFnEntry& e : tableMatchFns()) EXPECT_EQ(e.flags, 0u) << e.key;
    // The results are not compared; this only makes sure that each function can be called with an
    // empty value.
    for (const std::string& k : kKeys) callFn(k.c_str(), "");
}

// PAYMATCH1 onward name the keys, and a row matches when its leading id parts equal them. With
// payer and procedure, BC01 and 99213 hit the first row. Of several matches the first is used: the
// single key BC01 gives 45.00, not the 1.00 of the last row. The two functions mark a miss
// differently, with a trailing space or with a colon and a space.
TEST_F(TableMatchTest, PayTableAmountsByKeysTheParametersName) {
    struct Case { Params params; Vars vars; const char* allow; const char* paid; };
    const Params payerCpt = {{"PAYMATCH1", "<PAYORID>"}, {"PAYMATCH2", "<CPT>"}};
    const Case cases[] = {
        {payerCpt, {"<CPT>99213"}, "ALLOW45.00", "36.00"},
        {payerCpt, {"<CPT>99214"}, "ALLOW45", "30"},  // "*" stands for every payer
        {payerCpt, {"<CPT>99216"}, "NotOnPayTable ", "NotOnPayTable: "},
        // Parts beyond the key count are not compared.
        {payerCpt, {"<CPT>99215"}, "ALLOW60.00", "50.00"},
        {{{"PAYMATCH1", "<PAYORID>"}, {"PAYMATCH2", "<CPT>"}, {"PAYMATCH3", "<MOD1>"}},
         {"<CPT>99215", "<MOD1>25"}, "ALLOW60.00", "50.00"},
        // A key the bill lacks stays its name text and matches no id part.
        {{{"PAYMATCH1", "<PAYORID>"}, {"PAYMATCH2", "<CPT>"}, {"PAYMATCH3", "<MOD1>"}},
         {"<CPT>99215"}, "NotOnPayTable ", "NotOnPayTable: "},
        // Keys after the first empty one do not count.
        {{{"PAYMATCH1", "<PAYORID>"}, {"PAYMATCH3", "<CPT>"}}, {"<CPT>99215"}, "ALLOW45.00", "36.00"},
        {{{"PAYMATCH2", "<CPT>"}}, {"<CPT>99213"}, "NotOnPayTable ", "NotOnPayTable: "},
        {{}, {}, "NotOnPayTable ", "NotOnPayTable: "},
        // A key that names no variable is itself.
        {{{"PAYMATCH1", "ae02"}, {"PAYMATCH2", "<CPT>"}}, {"<CPT>99219"}, "ALLOW10.005", "0.1"},
    };
    for (const Case& c : cases) {
        setParams(c.params);
        setVars(c.vars);
        EXPECT_EQ(callFn("SETPROCEDURECODEALLOW", "X"), c.allow) << c.allow;
        EXPECT_EQ(callFn("SETPROCEDURECODEVAL2", "X"), c.paid) << c.paid;
    }
    // The cleared table is indexed again too. The keys are those that found 45.00 earlier, so the
    // miss comes from the empty table alone.
    stPayTbl.clear();
    stPayTbl.reindex();
    setParams(payerCpt);
    setVars({"<CPT>99213"});
    EXPECT_EQ(callFn("SETPROCEDURECODEALLOW", "X"), "NotOnPayTable ");
}

TEST_F(TableMatchTest, UnitsAboveOneMultiplyExactly) {
    struct Case { const char* cpt; const char* units; const char* allow; const char* paid; };
    const Case cases[] = {
        {"99213", "3", "ALLOW135.00", "108.00"},
        {"99213", "1", "ALLOW45.00", "36.00"},
        {"99214", "1", "ALLOW45", "30"},  // stored text unchanged
        {"99213", "0.5", "ALLOW45.00", "36.00"},
        {"99214", "2", "ALLOW90.00", "60.00"},
        {"99214", "1.5", "ALLOW67.50", "45.00"},
        // 10.005 x 3 = 30.015 exactly, rounded half away from zero; 0.1 x 3 is 0.30.
        {"99219", "3", "ALLOW30.02", "0.30"},
        {"99213", "UN", "ALLOW45.00", "36.00"},
        // Units read as a number is: "1,5" is one unit, not fifteen.
        {"99213", "1,5", "ALLOW45.00", "36.00"},
        // A product or a unit count beyond the range of an amount is not a
        // number: it never wraps, nor falls back to the stored amount.
        {"99216", "184467440737.0956", "ALLOWError amount out of range", "Error amount out of range"},
        {"99213", "100000000000000000000", "ALLOWError amount out of range", "Error amount out of range"},
        {"99213", "1e20", "ALLOWError amount out of range", "Error amount out of range"},
        {"99213", "2e0", "ALLOW90.00", "72.00"},
    };
    payRows({{"BC01-99213", "45.00", "36.00"}, {"*-99214", "45", "30"}, {"AE02-9921?", "10.005", "0.1"},
             {"BC01-99216", "1000000.00", "900000.00"}});
    for (const Case& c : cases) {
        const bool ae = std::string(c.cpt) == "99219";
        setParams({{"PAYMATCH1", ae ? "AE02" : "<PAYORID>"}, {"PAYMATCH2", "<CPT>"}});
        setVars({std::string("<CPT>") + c.cpt, std::string("<UNITS>") + c.units});
        EXPECT_EQ(callFn("SETPROCEDURECODEALLOW", ""), c.allow) << c.cpt << " x " << c.units;
        EXPECT_EQ(callFn("SETPROCEDURECODEVAL2", ""), c.paid) << c.cpt << " x " << c.units;
    }
}

TEST_F(TableMatchTest, LookupReusesTheKeysOfThePreviousLookup) {
    setParams({{"PAYMATCH1", "<PAYORID>"}, {"PAYMATCH2", "<CPT>"}});
    // Before any lookup there are no keys.
    EXPECT_EQ(callFn("SETPROCEDURECODEALLOW", "LOOKUP"), "NotOnPayTable ");
    setVars({"<CPT>99213"});
    // Any value other than LOOKUP builds the keys from parameters and bill and stores them, here
    // BC01 and 99213.
    EXPECT_EQ(callFn("SETPROCEDURECODEALLOW", "X"), "ALLOW45.00");
    EXPECT_EQ(stMatchTbl.count, 2);
    // Procedure, payer and parameters all change before the next call, so 36.00 can come only from
    // the stored keys.
    setVars({"<CPT>99214"});
    sSavedIDPayor = "OTHER";
    setParams({});
    EXPECT_EQ(callFn("SETPROCEDURECODEVAL2", "LOOKUP"), "36.00");
    EXPECT_EQ(callFn("SETPROCEDURECODEALLOW", "lookup"), "NotOnPayTable ");  // only the exact word reuses
    EXPECT_EQ(callFn("SETPROCEDURECODEALLOW", "LOOKUP"), "NotOnPayTable ");  // the keys are now none
}

TEST_F(TableMatchTest, ProcedureAndRateCodes) {
    // Row order matters: 99213 also fits "992*", but its own row stands first and gives G0001,
    // while 99214 falls through to G9.
    procRows({{"99213", "G0001"}, {"RATEFOR*1", "R1"}, {"RATEFORAB", "R2"}, {"PROCFORA", "P1"}, {"992*", "G9"}});
    struct Case { const char* key; Params params; Vars vars; const char* in; const char* out; };
    // RATEMATCH2 is left out on purpose. The values of those present are joined after RATEFOR, so
    // a gap is skipped, unlike PAYMATCH, where the first empty key ends the list. With Q and 1 the
    // key is RATEFORQ1, which fits "RATEFOR*1" and gives R1.
    const Params abSkip = {{"RATEMATCH1", "<A>"}, {"RATEMATCH3", "<B>"}};
    const Case cases[] = {
        {"SETPROCEDURECODE", {}, {}, "99213", "G0001"},
        {"SETPROCEDURECODE", {}, {}, "99214", "G9"},
        {"SETPROCEDURECODE", {}, {}, "A99", "A99"},
        {"SETRATECODE", {{"ONLYRATE", "x9"}}, {"<A>A", "<B>B"}, "IN", "X9"},
        {"SETRATECODE", abSkip, {"<A>A", "<B>B"}, "IN", "R2"},  // key RATEFORAB
        {"SETRATECODE", abSkip, {"<A>Q", "<B>1"}, "IN", "R1"},
        {"SETRATECODE", abSkip, {"<A>Q"}, "IN", "IN"},          // RATEFORQ<B>
        {"SETRATECODE", {}, {}, "IN", "IN"},                    // key RATEFOR
        {"SETPROCCODE", {{"ONLYPROC", "p7"}}, {}, "IN", "P7"},
        {"SETPROCCODE", {{"RATEMATCH2", "<A>"}}, {"<A>A"}, "IN", "P1"},
        {"SETPROCCODE", {{"RATEMATCH2", "<A>"}}, {"<A>B"}, "IN", "IN"},
    };
    // ONLYRATE and ONLYPROC bypass the table: their value is returned upper-cased. When no row
    // fits, the input comes back unchanged.
    for (const Case& c : cases) {
        setParams(c.params);
        setVars(c.vars);
        EXPECT_EQ(callFn(c.key, c.in), c.out) << c.key << " " << c.in;
    }
}

namespace {

// Loads both replacement tables from temporary files for each test. The rows whose names begin
// with F exist to reach particular outcomes, including the error texts.
class ReplacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        setParams({{"RPLCTLTBL", "rpl.ctl"}});
        setVars({});
        bUsesSystemWideReplacement = false;
        // A control row holds the function name, the values table, up to three code variables, the
        // number of the value to take, and Y or N for whether a missing replacement is an error.
        loadRplCtlTbl(CString(dir.write("ctl", "<START_RPL_CTL>\n"
                                               "SETLOCATORBYRPLTABLE,LOC,<FAC>,,,2,N\n"
                                               "SETNOTEHEADERRPL,NOTE,<A>,,<C>,1,Y\n"
                                               "F0,LOC,<FAC>,,,0,N\n"
                                               "F4,LOC,<FAC>,,,4,N\n"
                                               "FX,LOC,<FAC>,,,X,N\n"
                                               "FBADCODE,LOC,<FAC>,NOPE,,1,N\n"
                                               "FVAR,VARS,<FAC>,,,3,N\n"
                                               "FNONE,NOTHING,,,,1,Y\n"
                                               "FNAME,LOC,,,,3,Y\n"
                                               "<END_RPL_CTL>\n")));
        // A values row holds the table name, three codes and three values, and names and codes may
        // contain wildcards: "VAR*" serves the table VARS. The first NOTE row differs from the
        // second only by its code X, so picking WRONG would show that the second code was ignored.
        loadRplValuesTbl(CString(dir.write("val", "<START_RPL_VAL>\n"
                                                  "LOC,11,,,L1,L2,L3\n"
                                                  "LOC,2?,,,M1,M2,M3\n"
                                                  "NOTE,A1,X,C1,WRONG,,\n"
                                                  "NOTE,A1,,C1,RIGHT,,\n"
                                                  "VAR*,*,,,,,<BPROVLAST>\n"
                                                  "<END_RPL_VAL>\n")));
    }
    void TearDown() override {
        stRplCtlTbl.reset();
        stRplValuesTbl.reset();
        bUsesSystemWideReplacement = false;
    }
    // The control function changes its argument in place, so a copy is passed and returned.
    static CString rpl(const char* name, const char* value) {
        CString v = value;
        globalReplacementControl(name, v);
        return v;
    }
    vqtest::TempDir dir;
};

}  // namespace

TEST_F(ReplacementTest, ValuesFoundByCodesOfTheClaim) {
    struct Case { const char* name; Vars vars; const char* out; };
    const Case cases[] = {
        {"SETLOCATORBYRPLTABLE", {"<FAC>11"}, "L2"},
        {"SETLOCATORBYRPLTABLE", {"<FAC>21"}, "M2"},
        {"SETLOCATORBYRPLTABLE", {"<FAC>31"}, "IN"},  // not found, not demanded
        {"SETNOTEHEADERRPL", {"<A>A1", "<C>C1"}, "RIGHT"},  // empty second code matches only "" or "*"
        {"SETNOTEHEADERRPL", {"<A>A1", "<C>C2"}, "ERROR function SETNOTEHEADERRPL replacement value not found"},
        {"FVAR", {"<FAC>11", "<BPROVLAST>smith"}, "SMITH"},
        // A value naming a variable the bill lacks is reported, not sent as the name.
        {"FVAR", {"<FAC>11"}, "Replacement value <BPROVLAST> missing (function FVAR)"},
        {"FVAR", {"<FAC>11", "<BPROVLAST>"}, ""},
        {"FNONE", {}, "ERROR function FNONE replacement value not found"},
        {"FNAME", {}, "L3"},  // no codes: the table name alone decides
        {"F0", {"<FAC>11"}, "ERROR function F0 has replacement value 0 on replacement control table."},
        {"F4", {"<FAC>11"}, "ERROR function F4 has replacement value 4 on replacement control table."},
        {"FX", {"<FAC>11"}, "ERROR function FX has replacement value X on replacement control table."},
        {"FBADCODE", {"<FAC>11"}, "ERROR function FBADCODE replacement control table has invalid codename NOPE"},
        {"SETLOCATORBYRPLTABLE", {}, "ERROR function SETLOCATORBYRPLTABLE replacement control table has invalid "
                                     "codename <FAC>"},
        {"NOSUCHFUNCTION", {"<FAC>11"}, "IN"},
    };
    for (const Case& c : cases) {
        setVars(c.vars);
        EXPECT_EQ(rpl(c.name, "IN"), c.out) << c.name;
    }
    // Through the bound functions themselves.
    setVars({"<FAC>11", "<A>A1", "<C>C1"});
    EXPECT_EQ(callFn("SETLOCATORBYRPLTABLE", "IN"), "L2");
    EXPECT_EQ(callFn("SETNOTEHEADERRPL", "IN"), "RIGHT");
}

TEST_F(ReplacementTest, NothingHappensWithoutReplacementTablesInUse) {
    setVars({"<FAC>11"});
    setParams({});
    EXPECT_EQ(rpl("SETLOCATORBYRPLTABLE", "IN"), "IN");
    // Either switch is enough: the flag turns replacement on although RPLCTLTBL is still absent.
    bUsesSystemWideReplacement = true;
    EXPECT_EQ(rpl("SETLOCATORBYRPLTABLE", "IN"), "L2");
}

TEST_F(ReplacementTest, HelpersFindTheFirstRows) {
    RplCtlRow row;
    bool found = false;
    readReplacementControl("SETNOTEHEADERRPL", row, found);
    ASSERT_TRUE(found);
    EXPECT_EQ(row.valuesTableName, "NOTE");
    readReplacementControl("setnoteheaderrpl", row, found);  // exact names only
    EXPECT_FALSE(found);
    RplValuesRow probe;
    probe.tableName = "LOC";
    probe.code = {"29", "", ""};
    // The probe is both question and answer: it goes in with table name and codes and comes out
    // with the values of the first matching row. 29 fits "2?", and index 2 is the third value, M3.
    searchReplacementTable(1, probe, found);
    ASSERT_TRUE(found);
    EXPECT_EQ(probe.value[2], "M3");
    // found is still true from the search before, so this also shows that a miss resets it.
    probe.tableName = "NONE";
    searchReplacementTable(0, probe, found);
    EXPECT_FALSE(found);
}

// The bill starts with no variables, so the call has to create <NOTEHEADER> and not merely update
// it. The value itself passes through unchanged.
TEST(NoteHeader, ValueIsKeptAsAClaimVariable) {
    setVars({});
    EXPECT_EQ(callFn("SETNOTEHEADERVALUE", "ADD"), "ADD");
    EXPECT_EQ(getVarValue("<NOTEHEADER>"), "ADD");
}
