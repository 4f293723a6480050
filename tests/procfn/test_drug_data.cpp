#include <gtest/gtest.h>

#include "procfn/family_keys.h"
#include "procfn/procfn_env.h"
#include "tables/varsub.h"

using vqtest::callFn;
using vqtest::setVars;

namespace {

class DrugDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        vqtest::setParams({});
        setVars({});
    }
};

}  // namespace

TEST_F(DrugDataTest, FamilyTableHoldsEveryKey) {
    vqtest::expectFamilyKeys(drugDataFns(),
                             {"DELETEIFNOTDRUG", "SETNDCCODE", "SETNDCPRESC", "SETNDCMEASURE", "SETNDCUNITS",
                              "SETNDCUNITPRICE", "SAVEASNDCUNITS", "SAVEASNDCMEASURE", "SAVEASNDCUNITPRICE"},
                             {"DELETEIFNOTDRUG"});
}

TEST_F(DrugDataTest, DrugSegmentIsKeptOnlyForDrugLines) {
    const struct { std::vector<std::string> vars; const char* out; } cases[] = {
        {{}, "<<"},                                            // no drug data at all
        {{"<NDCCODE>", "<DETCUST3>"}, "<<"},                   // both held but empty
        {{"<NDCCODE>"}, "<<"},                                 // code held and empty, no custom data
        {{"<NDCCODE>00002143380", "<CPT>J0885"}, "KEEP"},      // a code keeps it whatever the procedure
        {{"<DETCUST3>N4X", "<CPT>J0885"}, "<<"},               // these procedures need the code itself
        {{"<DETCUST3>N4X", "<CPT>Q4081"}, "<<"},
        {{"<DETCUST3>N4X", "<CPT>j0881"}, "<<"},               // variables read upper-cased
        {{"<DETCUST3>N4X", "<CPT>J0880"}, "KEEP"},             // any other procedure: custom data will do
        {{"<DETCUST3>N4X"}, "KEEP"},                           // no procedure at all
    };
    for (const auto& c : cases) {
        setVars(c.vars);
        EXPECT_EQ(callFn("DELETEIFNOTDRUG", "KEEP"), c.out) << ::testing::PrintToString(c.vars);
    }
}

TEST_F(DrugDataTest, SetFunctionsWriteAHeldValue) {
    const struct { const char* key; std::vector<std::string> vars; const char* in; const char* out; } cases[] = {
        {"SETNDCCODE", {"<NDCCODE>n4abc"}, "FILE", "N4ABC"},  // upper-cased by the lookup
        {"SETNDCCODE", {"<NDCCODE>"}, "FILE", "FILE"},
        {"SETNDCCODE", {}, "FILE", "FILE"},
        {"SETNDCPRESC", {"<NDCPRESC>RX1"}, "FILE", "RX1"},
        {"SETNDCPRESC", {"<NDCPRESC>"}, "FILE", "FILE"},
        {"SETNDCMEASURE", {"<NDCMEASURE>ml"}, "UN", "ML"},
        {"SETNDCMEASURE", {}, "UN", "UN"},
        {"SETNDCUNITS", {"<NDCUNITS>2.5"}, "1", "2.5"},
        {"SETNDCUNITS", {"<NDCUNITS>0"}, "1", "1"},           // a zero quantity is no quantity
        {"SETNDCUNITS", {"<NDCUNITS>"}, "1", "1"},
    };
    for (const auto& c : cases) {
        setVars(c.vars);
        EXPECT_EQ(callFn(c.key, c.in), c.out) << c.key << " " << ::testing::PrintToString(c.vars);
    }
}

TEST_F(DrugDataTest, UnitPriceAlwaysGoesOutWithTwoDecimals) {
    const struct { std::vector<std::string> vars; const char* in; const char* out; } cases[] = {
        {{"<NDCUNITPRICE>12.5"}, "3", "12.50"},
        {{"<NDCUNITPRICE>0.00"}, "3.1", "3.10"},  // a zero price does not replace the file's
        {{"<NDCUNITPRICE>0"}, "7", "7.00"},
        {{}, "", "0.00"},
        {{}, "ABC", "0.00"},
        {{}, "1.005", "1.01"},                    // half away from zero, decimally
        {{}, "2.675", "2.68"},
        // Exact, rounded once from every digit: binary floating point gave 0.13.
        {{}, "0.124999999999999999", "0.12"},
        {{"<NDCUNITPRICE>0.124999999999999999"}, "3", "0.12"},
        {{}, "0.125", "0.13"},
        {{}, "99999999999999999999", "Error amount out of range"},  // never a wrapped price
    };
    for (const auto& c : cases) {
        setVars(c.vars);
        EXPECT_EQ(callFn("SETNDCUNITPRICE", c.in), c.out) << ::testing::PrintToString(c.vars) << " / " << c.in;
    }
}

TEST_F(DrugDataTest, SaveFunctionsStoreOnlyWhileMissing) {
    const struct { const char* key; const char* var; std::vector<std::string> vars; const char* in; const char* held; } cases[] = {
        {"SAVEASNDCUNITS", "<NDCUNITS>", {}, "3", "3"},
        {"SAVEASNDCUNITS", "<NDCUNITS>", {"<NDCUNITS>0"}, "3", "3"},       // zero is replaced
        {"SAVEASNDCUNITS", "<NDCUNITS>", {"<NDCUNITS>2"}, "3", "2"},       // the held value wins
        {"SAVEASNDCUNITS", "<NDCUNITS>", {}, "", "NOT FOUND"},             // nothing to store
        {"SAVEASNDCMEASURE", "<NDCMEASURE>", {"<NDCMEASURE>"}, "ML", "ML"},
        {"SAVEASNDCMEASURE", "<NDCMEASURE>", {"<NDCMEASURE>UN"}, "ML", "UN"},
        {"SAVEASNDCUNITPRICE", "<NDCUNITPRICE>", {"<NDCUNITPRICE>4.25"}, "9.99", "4.25"},
        {"SAVEASNDCUNITPRICE", "<NDCUNITPRICE>", {"<NDCUNITPRICE>0.00"}, "9.99", "9.99"},
        {"SAVEASNDCUNITPRICE", "<NDCUNITPRICE>", {"<NDCUNITPRICE>"}, "", ""},
    };
    for (const auto& c : cases) {
        setVars(c.vars);
        EXPECT_EQ(callFn(c.key, c.in), c.in) << c.key << ": the value is never changed";
        EXPECT_EQ(getVarValue(c.var), c.held) << c.key << " " << ::testing::PrintToString(c.vars) << " / " << c.in;
    }
}

TEST_F(DrugDataTest, FileValueSavedEarlierIsWrittenLater) {
    // The quantity met in the service line is sent in the drug segment.
    callFn("SAVEASNDCUNITS", "4");
    callFn("SAVEASNDCMEASURE", "un");
    EXPECT_EQ(callFn("SETNDCUNITS", "1"), "4");
    EXPECT_EQ(callFn("SETNDCMEASURE", "F2"), "UN");
}
