// Every claim stands alone: over a corpus of bills (the demo bills, bills
// built from the public 837 samples, and generated secondary claims with
// payments from the demo practice database, patient responsibility,
// deductibles, adjustments, NDC lines, workers' compensation and auto
// accident claims), the segments written for a bill are the same whether it
// is processed alone or next to any other bill, before or after it; and the
// second of two runs in one process writes what a fresh process writes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "procfn/claim_run_env.h"
#include "support/engine_env.h"

namespace fs = std::filesystem;
using vqtest::billsOf;
using vqtest::firstDifference;
using vqtest::RunOutput;
using vqtest::split;
using vqtest::Written;

// The generated claims name only the fields they use.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Claim variables come on ZZV lines (id 148, never written). Payments: AMT*D
// is the claim's paid amount (id 3), AMT*EAF its patient responsibility;
// SVD the line's paid amount, CAS*PR its patient responsibility with the
// deductible flag on the reason code, CAS*CO a contractual adjustment. LIN
// and CTP carry the drug of an NDC line.
const std::string kSegTable =
    "29,ISA,-,-,-,-,-,-,-\n17,GS,-,-,-,-,-,-,-\n71,ST,-,-,-,-,-,-,-\n5,BHT,-,-,-,-,-,-,-\n"
    "40,NM1,41,-,-,-,-,-,-\n41,PER,-,41,-,-,-,-,-\n53,NM1,40,-,-,-,-,-,-\n1,HL,-,-,-,-,-,-,-\n"
    "9,SBR,-,-,-,-,-,-,-\n10,NM1,IL,-,-,-,-,-,-\n12,NM1,PR,-,-,-,-,-,-\n19,CLM,-,-,-,-,-,-,-\n"
    "3,AMT,D,-,-,-,-,-,-\n4,AMT,EAF,-,-,-,-,-,-\n60,LX,-,-,-,-,-,-,-\n61,SV1,-,-,-,-,-,-,-\n"
    "64,SVD,-,-,-,-,-,-,-\n62,CAS,PR,-,-,-,-,-,-\n63,CAS,CO,-,-,-,-,-,-\n65,LIN,-,-,-,-,-,-,-\n"
    "66,CTP,-,-,-,-,-,-,-\n67,REF,F8,-,-,-,-,-,-\n148,ZZV,-,-,-,-,-,-,-\n70,SE,-,-,-,-,-,-,-\n16,GE,-,-,-,-,-,-,-\n"
    "28,IEA,-,-,-,-,-,-,-\n99,DEFAULT,-,-,-,-,-,-,-\n";

const std::string kProcs =
    "29:1:0:SETONEBATCH\n29:13:0:SAVETRANSMISSIONID\n17:6:0:SETTRANSMISSIONID\n71:2:0:SETTRANSMISSIONID\n71:1:0:INCNUMBILLS\n"
    "19:1:0:RESETFIRSTCLAIM\n19:1:0:SETCLAIMNO\n19:1:0:INCNUMCLAIMS\n19:2:0:SAVECLAIMCHARGE\n9:1:0:SETSBRTYPE\n"
    "19:5:3:SETCLAIMADJUSTTYPE\n19:5:3:SAVEADJCODE\n67:1:0:DELETEIFNOTCLAIMADJUST\n67:2:0:SETCLAIMADJUSTREF\n148:1:0:ADDVARSUBENTRY\n3:2:0:DETERMINEBILLAMTPAID\n3:2:0:SAVECLAIMPAY\n"
    "4:2:0:DETERMINEPATIENTRESPAMT\n60:1:0:SETLINENO\n61:2:0:SETDETAILCHARGE\n64:2:0:DETERMINEDETAILPAID\n"
    "64:2:0:ADDTOTDETAILPAY\n62:2:0:DETERMINEDEDUCTFLAG\n62:3:0:DETERMINEDETAILPR\n63:3:0:DELETESEGMENTIFZERO\n"
    "66:3:0:SETNDCUNITPRICE\n10:2:0:RESETINSUREDENTITY\n10:3:0:RESETINSUREDNAME\n19:11:1:RESETRELATEDCAUSES\n"
    "19:11:4:RESETADDSTATEFORAUTO\n19:1:0:SETSSDEFAULT\n19:1:0:SETAUTHDEFAULT\n";

const std::string kChecks =
    "19:2:0:ZEROCLAIMCHARGECHK:Claim charge is zero\n61:2:0:NUMERICCHK:Line charge is not a number\n"
    "64:2:0:NUMERICCHK:Line paid amount is not a number\n3:2:0:FINDERRORKEYWORD:Claim paid amount\n"
    "4:2:0:FINDERRORKEYWORD:Patient responsibility\n62:2:0:FINDERRORKEYWORD:Deductible flag\n"
    "62:3:0:FINDERRORKEYWORD:Line patient responsibility\n66:3:0:FINDERRORKEYWORD:Drug unit price\n";

// The claim variables every claim sends, as the practice system's export
// does: a claim that does not use one sends it empty, so no value of the
// claim before stands in for it.
const std::vector<std::string> kClaimVars = {"<BILLNO>",   "<OVRALLOW>",  "<BILLOVRPAID>", "<INSCUST10>",
                                             "<INSCUST8>", "<BDET06>",    "<EMPNAME>",     "<AUTOSTATE>",
                                             "<PRIMFLAG>", "<PSTLEVEL>",  "<PATIENTSS>",   "<CLMLVLAUTHNO>",
                                             "<CLMCASCO>", "<SPECPROC>",   "<BILLCUST6>",
                                             "<BILLCUST4>", "<CLMLVLDETCUST4>"};
const std::vector<std::string> kLineVars = {"<UNIQUEID>", "<OVRPAID>", "<CPT>", "<MOD1>", "<NDCUNITPRICE>"};

std::string varLines(const std::vector<std::string>& names, const std::map<std::string, std::string>& values) {
    std::string out;
    for (const std::string& n : names) {
        auto it = values.find(n);
        out += "ZZV*" + n + (it == values.end() ? "" : it->second) + "~";
    }
    return out;
}

// A bill as the export writes it: the claim variables after each CLM and the
// line variables after each SV1, empty unless given.
std::string withVariables(const std::string& bill, const std::vector<std::map<std::string, std::string>>& claims = {},
                          const std::vector<std::map<std::string, std::string>>& lines = {}) {
    static const std::map<std::string, std::string> kNone;
    std::string out;
    std::size_t claim = 0, line = 0;
    for (const std::string& seg : split(bill, '~')) {
        if (seg.empty()) continue;
        out += seg + "~";
        // The first claim's variables open the bill, before the subscriber
        // loop reads them; a later claim's follow its CLM.
        auto next = [&] { return varLines(kClaimVars, claim < claims.size() ? claims[claim++] : kNone); };
        if (seg.rfind("ST*", 0) == 0) out += next();
        if (seg.rfind("CLM*", 0) == 0 && claim > 0 && out.find("CLM*") != out.rfind("CLM*")) out += next();
        if (seg.rfind("SV1*", 0) == 0) out += varLines(kLineVars, line < lines.size() ? lines[line++] : kNone);
    }
    return out;
}

struct Line {
    std::string cpt, charge, paid, pr, deductCode = "1", co = "0";
    std::map<std::string, std::string> vars;
    std::string drug;  // LIN and CTP after the line, with this unit price
};
struct Claim {
    std::string id, charge;
    std::vector<std::string> amts;  // AMT segments after the variables
    std::map<std::string, std::string> vars;
    std::vector<Line> lines;
    std::string related = "";  // CLM11
};

// A secondary claim of one bill.
std::string secondaryBill(const std::string& st, const std::vector<Claim>& claims) {
    std::string body = "BHT*0019*00*" + st + "*20261221*1200*CH~NM1*41*2*DEMO BILLING SERVICE*****46*TGJ23~"
                       "PER*IC*JERRY*TE*3055552222~NM1*40*2*KEY INSURANCE COMPANY*****46*66783JJT~HL*1**20*1~"
                       "NM1*85*2*DEMO FAMILY PRACTICE*****XX*9876543210~HL*2*1*22*0~SBR*S*18*GRP******CI~"
                       "NM1*IL*1*SMITH*JANE****MI*JS00111223333~NM1*PR*2*KEY INSURANCE COMPANY*****PI*999996666~";
    // The first claim's variables open the bill; a later claim's follow its CLM.
    body = varLines(kClaimVars, claims.front().vars) + body;
    for (const Claim& c : claims) {
        body += "CLM*" + c.id + "*" + c.charge + "***11:B:1*Y*A*Y*I" + (c.related.empty() ? "" : "*" + c.related) + "~";
        if (&c != &claims.front()) body += varLines(kClaimVars, c.vars);
        for (const std::string& a : c.amts) body += a + "~";
        int n = 0;
        for (const Line& l : c.lines) {
            body += "LX*" + std::to_string(++n) + "~SV1*HC:" + l.cpt + "*" + l.charge + "*UN*1***1~";
            body += varLines(kLineVars, l.vars);
            if (!l.drug.empty()) body += "LIN**N4*00071015523~CTP***" + l.drug + "*1*UN~";
            body += "SVD*PAYER*" + l.paid + "*HC:" + l.cpt + "**1~CAS*PR*" + l.deductCode + "*" + l.pr +
                    "~CAS*CO*45*" + l.co + "~";
        }
    }
    int segs = 2;  // ST and SE
    for (char ch : body) segs += ch == '~';
    return "ST*837*" + st + "*005010X222A1~" + body + "SE*" + std::to_string(segs) + "*" + st + "~";
}

// Generated secondary claims: bill 101 of the demo practice database paid
// 28 and 48 with a deductible note of 10, bill 102 nothing.
std::vector<std::string> generatedBills() {
    std::vector<std::string> out;
    auto add = [&](std::vector<Claim> claims) {
        out.push_back(secondaryBill(std::to_string(9001 + out.size()), claims));
    };
    // Payments from the practice database: the claim's and the lines'.
    add({{"G1", "100", {"AMT*D*0.00", "AMT*EAF*DEFAULT_PR"}, {{"<BILLNO>", "101"}},
          {{"99213", "40", "0.00", "0.00", "1", "0", {{"<UNIQUEID>", "10101"}}},
           {"87070", "60", "0.00", "0.00", "2", "0", {{"<UNIQUEID>", "10201"}}}}}});
    // Deductible from the line's note (SQLDEDUCTNOTE) and the split it makes.
    add({{"G2", "40", {"AMT*D*0.00"}, {{"<BILLNO>", "101"}, {"<OVRALLOW>", "40"}},
          {{"99213", "40", "0.00", "DEFAULT_PR", "2", "0", {{"<UNIQUEID>", "10101"}, {"<OVRPAID>", "28"}}}}}});
    // The bill's deductible field.
    add({{"G3", "75.50", {"AMT*D*0.00"}, {{"<BILLNO>", "102"}, {"<BDET06>", "25.00"}},
          {{"99214", "75.50", "0.00", "0.00", "2", "0", {{"<UNIQUEID>", "10301"}}}}}});
    // Nothing paid on a database bill: the deductible code from the zero payment.
    add({{"G4", "75.50", {"AMT*D*0.00", "AMT*EAF*DEFAULT_PR"}, {{"<BILLNO>", "102"}},
          {{"99214", "75.50", "0.00", "0.00", "2", "0", {{"<UNIQUEID>", "10301"}}}}}});
    // Overrides typed into the bill: allowed and paid.
    add({{"G5", "150", {"AMT*D*0.00", "AMT*EAF*0.00"}, {{"<OVRALLOW>", "120"}, {"<BILLOVRPAID>", "90"}},
          {{"99215", "150", "DEFAULT_PAID", "0.00", "1", "30", {{"<OVRPAID>", "90"}}}}}});
    // An allowed override without a paid one: the paid override reads 0.
    add({{"G6", "80", {"AMT*D*0.00", "AMT*EAF*0.00"}, {{"<OVRALLOW>", "50"}},
          {{"99212", "80", "0.00", "0.00", "1", "30"}}}});
    // A responsibility with no paid amount in its claim: nothing is found
    // ahead in the bills that follow.
    add({{"G16", "100", {"AMT*EAF*ALLOW100"}, {},
          {{"99213", "100", "DEFAULT_PAID", "0.00", "1", "0", {{"<OVRPAID>", "5"}}}}}});
    // A professional component: line 1 is paid the claim's paid amount, and
    // this claim has none.
    add({{"G17", "100", {}, {{"<OVRALLOW>", "0"}, {"<SPECPROC>", "PTCD"}, {"<BILLCUST6>", "1"}},
          {{"99213", "100", "0.00", "0.00"}}}});
    // Claim adjustments: a replacement and a void take the reference number
    // of the claim they replace; a new claim drops its reference segment.
    add({{"G18", "100", {"REF*F8*FILE"}, {{"<OVRALLOW>", "0"}, {"<CLMLVLDETCUST4>", "ORIG123"}},
          {{"99213", "100", "DEFAULT_PAID", "0.00", "1", "0", {{"<OVRPAID>", "60"}}}}}});
    add({{"G19", "100", {"REF*F8*FILE"}, {{"<OVRALLOW>", "0"}, {"<BILLCUST4>", "V"}, {"<CLMLVLDETCUST4>", "ORIG456"}},
          {{"99213", "100", "DEFAULT_PAID", "0.00", "1", "0", {{"<OVRPAID>", "60"}}}}}});
    add({{"G20", "100", {"REF*F8*FILE"}, {{"<OVRALLOW>", "0"}},
          {{"99213", "100", "DEFAULT_PAID", "0.00", "1", "0", {{"<OVRPAID>", "60"}}}}}});
    // The estimate from the pay rate, no database, no override.
    add({{"G7", "200", {"AMT*D*DEFAULT_CLM_PAID", "AMT*EAF*DEFAULT_PR"}, {{"<OVRALLOW>", "0"}},
          {{"99213", "120", "DEFAULT_PAID", "DEFAULT_PR"}, {"99214", "80", "DEFAULT_PAID", "DEFAULT_PR"}}}});
    // Three claims in one bill: only the last has a paid amount to look ahead to.
    // (No override: without the practice-database link the paid amount is
    // looked for ahead.)
    add({{"G8A", "100", {"AMT*EAF*ALLOW100"}, {}, {{"99213", "100", "50.00", "0.00"}}},
         {"G8B", "60", {"AMT*EAF*ALLOW60"}, {}, {{"99214", "60", "0.00", "0.00"}}},
         {"G8C", "45", {"AMT*EAF*ALLOW45", "AMT*D*11.25"}, {}, {{"99215", "45", "11.25", "0.00"}}}});
    // A claim whose paid amount comes after its responsibility.
    add({{"G9", "100", {"AMT*EAF*ALLOW90", "AMT*D*45"}, {{"<OVRALLOW>", "0"}}, {{"99213", "100", "45", "0.00"}}}});
    // NDC lines: exact unit prices, one beyond the range.
    add({{"G10", "30", {}, {{"<OVRALLOW>", "0"}},
          {{"J1100", "10", "0.00", "0.00", "1", "0", {{"<NDCUNITPRICE>", "0.124999999999999999"}}, "0"},
           {"J1200", "20", "0.00", "0.00", "1", "0", {}, "1.005"}}}});
    add({{"G11", "10", {}, {{"<OVRALLOW>", "0"}},
          {{"J1100", "10", "0.00", "0.00", "1", "0", {}, "99999999999999999999"}}}});
    // Workers' compensation and auto accident claims.
    add({{"G12", "90", {}, {{"<INSCUST10>", "WC"}, {"<EMPNAME>", "ACME WIDGETS"}, {"<OVRALLOW>", "0"}},
          {{"99213", "90", "0.00", "0.00"}}, "EM"}});
    add({{"G13", "90", {}, {{"<INSCUST10>", "AM"}, {"<AUTOSTATE>", "FL"}, {"<OVRALLOW>", "0"}},
          {{"99213", "90", "0.00", "0.00"}}, "AA:::NY"}});
    // A charge beyond the range of an amount, and a bill with a tertiary claim.
    add({{"G14", "99999999999999999999", {}, {{"<OVRALLOW>", "0"}},
          {{"99213", "99999999999999999999", "0.00", "0.00"}}}});
    add({{"G15", "100", {"AMT*D*0.00", "AMT*EAF*0.00"}, {{"<PRIMFLAG>", "T"}, {"<PSTLEVEL>", "S"}, {"<OVRALLOW>", "70"}},
          {{"99213", "100", "0.00", "0.00", "1", "0", {{"<OVRPAID>", "40"}}}}}});
    return out;
}

struct Corpus {
    std::vector<std::string> names, bills;
};

Corpus corpus() {
    Corpus c;
    auto take = [&](const std::string& name, const std::string& text) {
        auto bills = billsOf(text);
        for (std::size_t i = 0; i < bills.size(); ++i) {
            c.names.push_back(name + (bills.size() > 1 ? " #" + std::to_string(i + 1) : ""));
            c.bills.push_back(withVariables(bills[i]));
        }
    };
    take("demo837.txt", vqtest::readFile(VQ_SOURCE_DIR "/data/demo/demo837.txt"));
    vqtest::forEachSample837(take);
    auto gen = generatedBills();
    for (std::size_t i = 0; i < gen.size(); ++i) {
        c.names.push_back("generated #" + std::to_string(i + 1));
        c.bills.push_back(gen[i]);
    }
    return c;
}

class ClaimOrder : public vqtest::ClaimRunTest {
protected:
    // DLINKPAY: "Y" asks the practice database for what the bill leaves
    // empty; "N" looks ahead for the claim's paid amount instead.
    virtual const char* dLinkPay() const { return "Y"; }
    void SetUp() override {
        openRun({{"DLINKPAY", dLinkPay(), "c"},
                 {"SQLDATASOURCE", "SQLITE", "c"},
                 {"SQLDEDUCTNOTE", "Y", "c"},
                 {"SECPAYZEROISDEDUCT", "Y", "c"},
                 {"INSPAYRATE", "0.8", "c"},
                 {"INSTYPE", "WCMP", "c"},
                 {"RECNAME_GS03", "NCHK", "c"},
                 {"ONEBATCH", "NO", "c"}},
                vqtest::segmentIdFile(kProcs, kChecks, kSegTable));
    }
};

}  // namespace

class ClaimOrderEach : public ClaimOrder, public ::testing::WithParamInterface<const char*> {
protected:
    const char* dLinkPay() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(DLinkPay, ClaimOrderEach, ::testing::Values("Y", "N"));

TEST_P(ClaimOrderEach, EveryBillWritesTheSameWhateverBillComesBeforeOrAfterIt) {
    Corpus c = corpus();
    ASSERT_GE(c.bills.size(), 30u);
    std::vector<Written> alone;
    int written = 0;
    for (std::size_t i = 0; i < c.bills.size(); ++i) {
        RunOutput r = process(c.bills[i]);
        ASSERT_EQ(r.bills.size(), 1u) << c.names[i];
        ASSERT_LE(r.claimBills.size(), 1u) << c.names[i];
        if (!r.claimBills.empty()) r.bills[0].claim = r.claimBills[0];
        written += !r.claimBills.empty();
        alone.push_back(r.bills[0]);
    }
    // The generated bills reach the functions they are made for.
    auto holds = [&](const char* claim, const std::string& segment) {
        for (std::size_t i = 0; i < c.bills.size(); ++i)
            if (c.bills[i].find(std::string("CLM*") + claim + "*") != std::string::npos)
                return std::find(alone[i].index.begin(), alone[i].index.end(), segment) != alone[i].index.end();
        return false;
    };
    if (dLinkPay()[0] == 'N') {
        EXPECT_TRUE(holds("G8A", "AMT*EAF*100.00~")) << "nothing paid in this claim, 11.25 in the third";
        EXPECT_TRUE(holds("G8A", "AMT*EAF*60.00~")) << "nothing paid in this claim, 11.25 in the next";
        EXPECT_TRUE(holds("G8A", "AMT*EAF*33.75~")) << "the claim's own paid amount, found ahead";
        EXPECT_TRUE(holds("G16", "AMT*EAF*100.00~")) << "nothing paid in the bill";
    }
    EXPECT_TRUE(holds("G10", "CTP***0.12*1*UN~")) << "exact NDC unit price";
    EXPECT_TRUE(holds("G11", "CTP***Error amount out of range*1*UN~")) << "a price beyond the range";
    EXPECT_TRUE(holds("G18", "REF*F8*ORIG123~")) << "replacement";
    EXPECT_TRUE(holds("G19", "REF*F8*ORIG456~")) << "void";
    EXPECT_TRUE(holds("G12", "NM1*IL*2*ACME WIDGETS*JANE****MI*JS00111223333~")) << "workers' compensation";
    if (dLinkPay()[0] == 'Y') {
        EXPECT_TRUE(holds("G1", "AMT*D*76.00~")) << "the bill's payments from the practice database";
        EXPECT_TRUE(holds("G2", "CAS*PR*1*10.00~")) << "the deductible of the line's note";
    }
    // The corpus holds bills that reach the claim file and bills that do not.
    EXPECT_GE(written, 20) << "most bills are valid";
    EXPECT_LT(written, static_cast<int>(c.bills.size())) << "some bills are rejected";

    int failures = 0;
    for (std::size_t a = 0; a < c.bills.size() && failures < 10; ++a)
        for (std::size_t b = 0; b < c.bills.size() && failures < 10; ++b) {
            if (a == b) continue;
            RunOutput r = process(c.bills[a] + c.bills[b]);
            ASSERT_EQ(r.bills.size(), 2u) << c.names[a] << " then " << c.names[b];
            // The claim file holds the bills that reached it alone, in order.
            std::size_t next = 0;
            for (int k = 0; k < 2; ++k) {
                std::size_t self = k ? b : a;
                if (!alone[self].claim.empty() && next < r.claimBills.size()) r.bills[k].claim = r.claimBills[next++];
            }
            if (next != r.claimBills.size()) {
                ++failures;
                ADD_FAILURE() << c.names[a] << " then " << c.names[b] << ": " << r.claimBills.size()
                              << " bills in the claim file, " << next << " alone";
            }
            for (int k = 0; k < 2; ++k) {
                std::size_t self = k ? b : a;
                std::string d = firstDifference(alone[self], r.bills[static_cast<std::size_t>(k)]);
                if (d.empty()) continue;
                ++failures;
                ADD_FAILURE() << c.names[self] << (k ? " after " : " before ") << c.names[k ? a : b] << " differs at "
                              << d;
            }
        }
}

// Writes the claim and index file of the whole corpus as one billing file to
// the file named by VQ_CLAIM_ORDER_FRESH_OUT: the fresh process that the next
// test starts (disabled otherwise).
TEST_F(ClaimOrder, DISABLED_FreshProcessWritesTheCorpus) {
    const char* out = std::getenv("VQ_CLAIM_ORDER_FRESH_OUT");
    ASSERT_NE(out, nullptr);
    std::string all;
    for (const std::string& b : corpus().bills) all += b;
    run->run(vqtest::kClaimRunIsa + all + vqtest::kClaimRunTrailer);
    std::ofstream(out, std::ios::binary) << run->claim() << "\n--index--\n" << run->index();
}

TEST_F(ClaimOrder, SecondRunInOneProcessWritesWhatAFreshProcessWrites) {
    std::string all;
    for (const std::string& b : corpus().bills) all += b;
    run->run(vqtest::kClaimRunIsa + all + vqtest::kClaimRunTrailer);
    std::string first = run->claim() + "\n--index--\n" + run->index();
    run->run(vqtest::kClaimRunIsa + all + vqtest::kClaimRunTrailer);
    std::string second = run->claim() + "\n--index--\n" + run->index();

    std::string freshFile = run->dir.file("fresh.out");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setenv("VQ_CLAIM_ORDER_FRESH_OUT", freshFile.c_str(), 1);
        std::string filter = "--gtest_filter=ClaimOrder.DISABLED_FreshProcessWritesTheCorpus";
        std::string self = fs::read_symlink("/proc/self/exe").string();
        execl(self.c_str(), self.c_str(), filter.c_str(), "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the fresh process failed";
    std::string fresh = vqtest::readFile(freshFile);
    ASSERT_FALSE(fresh.empty());
    auto firstDiff = [](const std::string& x, const std::string& y) {
        auto a = split(x, '\n'), b = split(y, '\n');
        for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
            std::string p = i < a.size() ? a[i] : "(nothing)", q = i < b.size() ? b[i] : "(nothing)";
            if (p != q) return "line " + std::to_string(i + 1) + ":\n  fresh  " + p + "\n  in run " + q;
        }
        return std::string();
    };
    EXPECT_EQ(firstDiff(fresh, second), "") << "the second run of the process";
    EXPECT_EQ(firstDiff(fresh, first), "") << "the first run of the process";
}
