#include <gtest/gtest.h>

#include "engine/loop.h"
#include "procfn/provider_env.h"

using vqtest::callFn;
using vqtest::Params;
using vqtest::setParams;
using vqtest::setVars;

namespace {

using Vars = std::vector<std::string>;

// Licence-type rows: code, payer pattern, insurance name, identifier
// pattern, length, licence type, strip count.
const char* kLicTypes =
    "L,*,*,*,8,0B,2\n"                     // 8 characters before a 2-character prefix is stripped
    "I,*,MEDICARE PART B,*,*,1C,0\n"
    "S,12345*,*,*,*,ZZ,0\n"                 // the primary payer 12345
    "S,999*,*,*,*,YY,0\n"                   // the insurance's own payer 999
    "N,*,*,AB*,*,1A,1\n"
    "N,*,*,*,*,1B,0\n";                     // first match wins: AB... takes the row above

class ProviderLicTest : public vqtest::ProviderTest {
protected:
    void SetUp() override {
        ProviderTest::SetUp();
        loadTables({.version = vqtest::kVersionRows, .licType = kLicTypes});
    }
};

struct LicCase {
    const char* npi;
    const char* npiRef;
    Params more;
    Vars vars;
    const char* lastNm1;
    const char* value;
    const char* expected;
    bool referNpiOnly;
};

void runLicCases(const std::vector<LicCase>& cases) {
    for (const LicCase& c : cases) {
        Params p = {{"NPI", c.npi}, {"NPIREF", c.npiRef}, {"SPECID", "005010X222A1"}, {"INSTYPE", "COMM"}};
        for (const auto& [tag, value] : c.more) {
            bool replaced = false;
            for (auto& [t, v] : p)
                if (t == tag) v = value, replaced = true;
            if (!replaced) p.push_back({tag, value});
        }
        setParams(p);
        setVars(c.vars);
        CCurBillFile.setLstNm1(c.lastNm1);
        useReferNPIonly = false;
        EXPECT_EQ(callFn("SETPROVLICTYPE", c.value), c.expected)
            << "NPI " << c.npi << " NPIREF " << c.npiRef << " value " << c.value << " NM1 " << c.lastNm1;
        EXPECT_EQ(useReferNPIonly, c.referNpiOnly) << c.npiRef << " " << c.value;
    }
}

const Params kNoNpiList = {{"NONPITBL", "nonpi.txt"}};

}  // namespace

TEST_F(ProviderLicTest, QualifierByNpiPolicy) {
    CCNoNPITbl.addVal("B100");
    const Vars kRefNpi = {"<REFNPI>1000000004", "<REFPROVIDTYPE>1G"};
    const Vars kNoRefNpi = {"<REFNPI>", "<REFPROVIDTYPE>1G"};
    // A group billing provider whose tax id is a social-security number.
    const Vars kGroupSsn = {"<PRACTPROVID>G1", "<GROUPTAXID>11", "<GROUPTAXTYPE>SY", "<BILLPROVID>B100"};
    const Vars kWc = {"<INSCUST10>WC", "<PRACTPROVID>G1"};
    runLicCases({
        // NPIREF O: every qualifier that is not referring becomes XX
        {"Y", "O", {}, {}, "82", "0B", "XX", false},
        {"Y", "O", {}, kRefNpi, "DN", "SETVALR", "XX", false},
        {"Y", "O", {}, kNoRefNpi, "DN", "SETVALR", "1G", false},  // the referring qualifier of the bill
        // NPIREF T: no referring reference at all
        {"Y", "T", {}, kRefNpi, "DN", "SETVALR", "<<", false},
        {"Y", "T", {}, {}, "DN", "CHANGERBX123", "<<", false},
        {"Y", "T", {{"INSTYPE", "WCMP"}}, kWc, "82", "1G", "0B", false},
        // a billing provider on the no-NPI list keeps a licence qualifier; a tax qualifier follows its tax id
        {"Y", "T", kNoNpiList, kGroupSsn, "85", "EI", "SY", false},
        {"Y", "T", kNoNpiList, kGroupSsn, "85", "1G", "1G", false},
        {"Y", "T", kNoNpiList, kGroupSsn, "85", "CHANGENBAB12", "1A", false},
        // ... except for a Medicaid clinic on a 5010 file, where the attending gets G2
        {"Y", "T", {{"NONPITBL", "nonpi.txt"}, {"INSTYPE", "MCDC"}}, kGroupSsn, "71", "1G", "G2", false},
        {"Y", "T", {{"NONPITBL", "nonpi.txt"}, {"INSTYPE", "MCDC"}}, kGroupSsn, "85", "1G", "SY", false},
        // an empty NONPITBL means no provider is on the list
        {"Y", "T", {}, kGroupSsn, "85", "1G", "SY", false},
        // NPIREF A: a tax qualifier follows the billing level's tax id, referring or not
        {"Y", "A", {}, kGroupSsn, "85", "EI", "SY", false},
        // a short referring qualifier becomes the NPI only and is then dropped
        {"Y", "A", {}, kNoRefNpi, "DN", "SETVALR", "<<", true},
        {"Y", "A", {{"INSTYPE", "MCDC"}}, kNoRefNpi, "DN", "SETVALR", "1G", false},
        {"Y", "A", {}, {"<REFPROVIDTYPE>ABCDEFGHI"}, "DN", "SETVALR", "ABCDEFGHI", false},
        // NPIREF B: XX stays, also for a referring request
        {"Y", "B", {}, {"<REFPROVIDTYPE>XX"}, "DN", "SETVALR", "XX", false},
        {"Y", "B", {}, kNoRefNpi, "DN", "SETVALR", "XX", true},
        {"N", "B", {}, kNoRefNpi, "DN", "SETVALR", "1G", false},
    });
}

TEST_F(ProviderLicTest, ChangeRequests) {
    runLicCases({
        // "CHANGEPBILL": code P, primary payer, identifier ILL; no row keeps the request
        {"N", "", {}, {}, "", "CHANGEPBILL", "CHANGEPBILL", false},
        {"N", "", {}, {}, "", "CHANGELBAB1234", "0B", false},   // 6 = 8 - 2 characters
        {"N", "", {}, {}, "", "CHANGELBAB12345", "CHANGELBAB12345", false},
        {"N", "", {}, {}, "", "CHANGENBAB99", "1A", false},
        {"N", "", {}, {}, "", "CHANGENBXY99", "1B", false},
        {"N", "", {}, {{"<PAYORID>12345"}}, "", "CHANGESB7", "ZZ", false},
        // selector I: the insurance's own payer id from the parameters
        {"N", "", {{"USEINSPAYORID", "Y"}, {"INSPAYORID", "99901"}}, {{"<PAYORID>12345"}}, "", "CHANGESI7", "YY", false},
        {"N", "", {{"USEINSPAYORID", "Y"}, {"INSPAYORID", "55501"}}, {{"<PAYORID>12345"}}, "", "CHANGESI7",
         "CHANGESI7", false},
        // the request must be longer than "CHANGE" and two characters
        {"N", "", {}, {}, "", "CHANGEN", "CHANGEN", false},
    });
    EXPECT_EQ(sSavedIDPayor, "55501");  // building the payer key saves the payer of the bill
}

TEST_F(ProviderLicTest, InsuranceNameMustOccurInTheRow) {
    struct Case {
        const char* savedName;
        const char* expected;
    } cases[] = {
        {"PART B", "1C"},
        {"", "1C"},  // an empty name occurs in every text
        {"MEDICARE PART B EAST", "CHANGEIBX1"},
    };
    setParams({});
    for (const Case& c : cases) {
        sSavedInsName = c.savedName;
        EXPECT_EQ(callFn("SETPROVLICTYPE", "CHANGEIBX1"), c.expected) << c.savedName;
    }
}

TEST_F(ProviderLicTest, PayerKeyOfTheLicenceTable) {
    struct Case {
        Params params;
        Vars vars;
        const char* selector;
        const char* key;
        const char* saved;
    } cases[] = {
        {{}, {"<PAYORID>12345", "<INSCUST10>ci"}, "B", "12345CI", "12345"},
        {{{"PREFIX", "AB"}}, {"<PAYORID>PREFIX77", "<INSCUST10>CI"}, "", "AB77CI", "AB77"},
        {{}, {"<PAYORID>12345", "<SPECPROC>PAYR", "<INSCUST15>SP1"}, "O", "SP1<INSCUST10>", "SP1"},
        {{{"USEPRIMPAYORID", "Y"}, {"PRIMPAYORID", "P9"}}, {"<PAYORID>12345"}, "O", "P9<INSCUST10>", "P9"},
        {{{"USEPRIMPAYORID", "Y"}, {"PRIMPAYORID", "P9"}}, {"<PAYORID>12345"}, "I", "12345<INSCUST10>", "12345"},
    };
    for (const Case& c : cases) {
        setParams(c.params);
        setVars(c.vars);
        CString sel = c.selector;
        vqprov::getMatchPayor(sel);
        EXPECT_EQ(sel, c.key) << c.selector;
        EXPECT_EQ(sSavedIDPayor, c.saved) << c.selector;
    }
}

TEST_F(ProviderLicTest, StripCountReachesTheNextLicenceNumberOnce) {
    setParams({});
    EXPECT_EQ(callFn("SETPROVLICTYPE", "CHANGELBAB1234"), "0B");
    EXPECT_EQ(iSavedLicCharStrip, 2);
    EXPECT_EQ(callFn("STRIPLICENSEPREFIX", "MDAB1234"), "AB1234");
    EXPECT_EQ(callFn("STRIPLICENSEPREFIX", "MDAB1234"), "MDAB1234");  // used up
    iSavedLicCharStrip = 3;
    EXPECT_EQ(callFn("STRIPLICENSEPREFIX", "AB"), "");
    EXPECT_EQ(iSavedLicCharStrip, 0);
    // Every SETPROVLICTYPE starts from no count.
    iSavedLicCharStrip = 4;
    callFn("SETPROVLICTYPE", "1G");
    EXPECT_EQ(iSavedLicCharStrip, 0);
}

TEST_F(ProviderLicTest, ReplacementLookupErrors) {
    struct Case {
        const char* ctl;
        const char* values;
        Vars vars;
        const char* expected;
    } cases[] = {
        {"K,T,<A>,,,4,N\n", "", {"<A>1"}, "ERROR function K has replacement value 4 on replacement control table."},
        {"K,T,<A>,,,X,N\n", "", {"<A>1"}, "ERROR function K has replacement value X on replacement control table."},
        {"K,T,<NOPE>,,,1,N\n", "", {}, "ERROR function K replacement control table has invalid codename <NOPE>"},
        {"K,T,<A>,,,1,Y\n", "T,2,,,R1,R2,R3\n", {"<A>1"}, "ERROR function K replacement value not found"},
        {"K,T,<A>,,,1,N\n", "T,2,,,R1,R2,R3\n", {"<A>1"}, "OWN"},
        // slots 1 and 3: the empty second probe code matches only "" or "*"
        {"K,T,<A>,,<C>,3,N\n", "T,1,X,3,R1,R2,R3\nT,1,*,3,S1,S2,S3\n", {"<A>1", "<C>3"}, "S3"},
        // a replacement value may name a claim variable
        {"K,T*,<A>,,,2,N\n", "T*,1,,,R1,<BPROVLAST>,R3\n", {"<A>1", "<BPROVLAST>Doe"}, "DOE"},
    };
    for (const Case& c : cases) {
        loadTables({.rplCtl = c.ctl, .rplValues = c.values});
        setParams({{"RPLCTLTBL", "rpl.ctl"}});
        setVars(c.vars);
        CString v = "OWN";
        vqprov::globalReplacementControl("K", v);
        EXPECT_EQ(v, c.expected) << c.ctl;
    }
}

TEST(ProviderLicRegistry, FamilyHoldsEveryKey) {
    EXPECT_EQ(vqtest::keysOf(providerLicFns()), (std::vector<std::string>{"SETPROVLICTYPE", "STRIPLICENSEPREFIX"}));
    EXPECT_EQ(vqtest::remitSkipKeysOf(providerLicFns()), (std::set<std::string>{"SETPROVLICTYPE"}));
    initializeProcFnNameTbl();
    EXPECT_NE(lookupProcFn("SETPROVLICTYPE"), nullptr);
    EXPECT_NE(lookupProcFn("STRIPLICENSEPREFIX"), nullptr);
}

TEST_F(ProviderLicTest, RemitAdjustModeLeavesQualifiersButFlagsNoNpi) {
    // SETPROVLICTYPE on element 1 and SETNONPIFLAG on element 2 of one
    // segment, run through the engine as a control file would bind them.
    auto bind = [](int elem, const char* key) {
        const ProcFnEntry* e = lookupProcFnEntry(key);
        EXPECT_NE(e, nullptr) << key;
        ProcPos p;
        p.elem = elem;
        p.comp = 0;
        p.fn[0] = e ? e->fn : nullptr;
        p.flags[0] = e ? e->flags : 0u;
        p.n = e ? 1 : 0;
        return p;
    };
    initializeProcFnNameTbl();
    stSegBindings[13].proc = {bind(1, "SETPROVLICTYPE"), bind(2, "SETNONPIFLAG")};
    Segment seg;
    seg.iSegID = 13;
    seg.sSegTag = "REF";
    seg[1][0] = "CHANGELBAB1234";
    seg[2][0] = "MDAB1234";
    setParams({});
    iSavedLicCharStrip = 3;
    bRemitToAdjust = true;
    processSegment(seg);
    EXPECT_EQ(seg[1][0], "CHANGELBAB1234");
    EXPECT_EQ(iSavedLicCharStrip, 3);
    EXPECT_TRUE(bNoNPI);
    bRemitToAdjust = false;
    processSegment(seg);
    EXPECT_EQ(seg[1][0], "0B");
    EXPECT_EQ(iSavedLicCharStrip, 2);
    EXPECT_FALSE(bNoNPI);
    clearBindings();
}

TEST_F(ProviderLicTest, ReloadedTableReplacesTheLicenceCodeIndex) {
    setParams({});
    EXPECT_EQ(callFn("SETPROVLICTYPE", "CHANGENBXY99"), "1B");
    loadTables({.licType = "N,*,*,*,*,2B,0\n"});
    EXPECT_EQ(callFn("SETPROVLICTYPE", "CHANGENBAB99"), "2B");
    EXPECT_EQ(callFn("SETPROVLICTYPE", "CHANGELBAB1234"), "CHANGELBAB1234");
    clearRefTables();
    EXPECT_EQ(callFn("SETPROVLICTYPE", "CHANGENBAB99"), "CHANGENBAB99");
}
