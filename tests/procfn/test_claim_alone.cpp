// Every bill and every claim stands alone, on the shipped bindings
// (data/SegmentID.ctl, RESETFIRSTCLAIM on the ST, "<V>" lines storing claim
// variables), with the payment, override, drug, workers' compensation,
// payer-id and licence-type functions bound beside them at positions the
// shipped file leaves free:
// - a bill's claim variables are its own: one that lacks a variable the bill
//   before it had is processed as it is alone;
// - a claim's payment and flag state is its own: every claim of a bill
//   writes what it writes alone in a bill of its own;
// - over a corpus of bills (the demo bills, the public 837 samples and
//   generated ones that omit what others send, with two and three claims in
//   one transaction set and two drug lines in one claim), every bill writes
//   the same before or after any other bill, and every claim the same inside
//   its bill as alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/ctlload.h"
#include "engine/state.h"
#include "procfn/claim_run_env.h"
#include "procfn/provlic.h"
#include "support/engine_env.h"

// The tables of generated bills name only the fields a case sets; the others
// keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using vqtest::billsOf;
using vqtest::firstDifference;
using vqtest::RunOutput;
using vqtest::split;
using vqtest::Written;

namespace {

// Segments the shipped file has no row for, at ids it leaves free (none of
// them one that the new-line rules look at).
const char* kExtraSegments =
    "30,AMT,D,-,-,-,-,-,-\n31,AMT,EAF,-,-,-,-,-,-\n32,SVD,-,-,-,-,-,-,-\n33,CAS,PR,-,-,-,-,-,-\n"
    "34,CAS,CO,-,-,-,-,-,-\n35,LIN,-,-,-,-,-,-,-\n36,CTP,-,-,-,-,-,-,-\n37,REF,F8,-,-,-,-,-,-\n"
    "38,NM1,DN,-,-,-,-,-,-\n39,REF,-,DN,-,-,-,-,-\n";

// Functions bound beside the shipped ones; no shipped binding moves.
const char* kExtraProcs =
    "10:2:0:RESETINSUREDENTITY\n10:3:0:RESETINSUREDNAME\n19:11:1:RESETRELATEDCAUSES\n19:11:4:RESETADDSTATEFORAUTO\n"
    "19:5:3:SETCLAIMADJUSTTYPE\n37:1:0:DELETEIFNOTCLAIMADJUST\n37:2:0:SETCLAIMADJUSTREF\n"
    "30:2:0:DETERMINEBILLAMTPAID\n30:2:0:PROCESSCLAIMPAIDOVERRIDE\n30:2:0:SAVECLAIMPAY\n"
    "31:2:0:DETERMINEPATIENTRESPAMT\n23:1:0:SETLINENO\n32:2:0:DETERMINEDETAILPAID\n32:2:0:ADDTOTDETAILPAY\n"
    "33:2:0:DETERMINEDEDUCTFLAG\n33:3:0:DETERMINEDETAILPR\n34:3:0:DELETESEGMENTIFZERO\n"
    "35:1:0:DELETEIFNOTDRUG\n35:3:0:SETNDCCODE\n36:1:0:DELETEIFNOTDRUG\n36:3:0:SAVEASNDCUNITPRICE\n"
    "36:3:0:SETNDCUNITPRICE\n39:1:0:SETPROVLICTYPE\n39:2:0:STRIPLICENSEPREFIX\n38:9:0:STRIPLICENSEPREFIX\n";

const char* kExtraChecks =
    "30:2:0:FINDERRORKEYWORD:Claim paid amount\n31:2:0:FINDERRORKEYWORD:Patient responsibility\n"
    "32:2:0:NUMERICCHK:Line paid amount is not a number\n33:3:0:FINDERRORKEYWORD:Line patient responsibility\n"
    "36:3:0:FINDERRORKEYWORD:Drug unit price\n10:3:0:FINDERRORKEYWORD:Insured name\n";

std::string insertBefore(std::string text, const std::string& marker, const std::string& rows) {
    std::size_t at = text.find(marker);
    if (at == std::string::npos) return text;
    // At the start of the marker's line.
    at = text.rfind('\n', at);
    at = at == std::string::npos ? 0 : at + 1;
    return text.insert(at, rows);
}

std::string shippedSegmentIds() {
    std::string s = vqtest::readFile(VQ_SOURCE_DIR "/data/SegmentID.ctl");
    s = insertBefore(s, "99,DEFAULT", kExtraSegments);
    s = insertBefore(s, "<END_SEG_PROC_FN_TABLE>", kExtraProcs);
    return insertBefore(s, "<END_SEG_ERR_FN_TABLE>", kExtraChecks);
}

using Vars = std::vector<std::pair<std::string, std::string>>;

std::string vLines(const Vars& vars) {
    std::string out;
    for (const auto& [n, v] : vars) out += "<V>*" + n + v + "~";
    return out;
}

struct GLine {
    std::string cpt, charge, paid = "0.00", pr = "0.00";
    Vars vars;
    std::string drug;  // the CTP price of a drug line; "-" writes empty LIN and CTP placeholders
};
struct GClaim {
    std::string id, charge;
    std::vector<std::string> amts;
    Vars vars;  // after the CLM
    std::vector<GLine> lines;
    std::string clm11, referring;  // CLM11; REF01 of a referring provider
};
struct GBill {
    Vars before, open;  // "<V>" lines before the ST and right after it
    std::string nm109 = "66783JJT";
    std::vector<GClaim> claims;
};

std::string billHeader(const GBill& b, const std::string& st) {
    return "ST*837*" + st + "*005010X222A1~" + vLines(b.open) + "BHT*0019*00*" + st +
           "*20261221*1200*CH~NM1*41*2*DEMO BILLING SERVICE*****46*TGJ23~PER*IC*JERRY*TE*3055552222~"
           "NM1*40*2*KEY INSURANCE COMPANY*****46*" + b.nm109 + "~HL*1**20*1~"
           "NM1*85*2*DEMO FAMILY PRACTICE*****XX*9876543210~HL*2*1*22*0~SBR*S*18*GRP******CI~"
           "NM1*IL*1*SMITH*JANE****MI*JS00111223333~NM1*PR*2*KEY INSURANCE COMPANY*****PI*999996666~";
}

std::string claimText(const GClaim& c) {
    std::string body = "CLM*" + c.id + "*" + c.charge + "***11:B:1*Y*A*Y*I" + (c.clm11.empty() ? "" : "*" + c.clm11) + "~";
    body += vLines(c.vars);
    for (const std::string& a : c.amts) body += a + "~";
    if (!c.referring.empty()) body += "NM1*DN*1*JONES*AL****XX*1234567890~REF*" + c.referring + "*ABC12345~";
    int n = 0;
    for (const GLine& l : c.lines) {
        body += "LX*" + std::to_string(++n) + "~SV1*HC:" + l.cpt + "*" + l.charge + "*UN*1***1~DTP*472*D8*20261203~";
        body += vLines(l.vars);
        if (l.drug == "-") body += "LIN**N4*~CTP***~";
        else if (!l.drug.empty()) body += "LIN**N4*00071015523~CTP***" + l.drug + "*1*UN~";
        body += "SVD*PAYER*" + l.paid + "*HC:" + l.cpt + "**1~CAS*PR*1*" + l.pr + "~CAS*CO*45*0~";
    }
    return body;
}

// The bill's text, its "<V>" lines before the ST included; only claims
// chosen (all when empty).
std::string billText(const GBill& b, const std::string& st, const std::vector<std::size_t>& only = {}) {
    std::string body = billHeader(b, st);
    for (std::size_t i = 0; i < b.claims.size(); ++i)
        if (only.empty() || std::find(only.begin(), only.end(), i) != only.end()) body += claimText(b.claims[i]);
    int segs = 1;  // the SE; "<V>" lines are never written nor counted
    for (const std::string& s : split(body, '~'))
        if (!s.empty() && s.rfind("<V>", 0) != 0) ++segs;
    return vLines(b.before) + body + "SE*" + std::to_string(segs) + "*" + st + "~";
}

// Generated bills. Each sends only what it uses; the claims of one bill send
// every claim and line variable that any claim of the bill uses (empty where
// unused), as the export does, so that a claim's variables are the same in
// its bill and alone.
std::vector<GBill> generatedBills() {
    std::vector<GBill> out;
    auto add = [&](GBill b) { out.push_back(std::move(b)); };
    const GLine plain{"99213", "100"};
    // A line whose paid amount the bill leaves to the rules (no line override).
    const GLine ruled{"99213", "100", "0.00", "0.00", {{"<OVRPAID>", ""}}};
    // Payer ids: on a "<V>" line before the ST, inside the bill, and none.
    add({{{"<PAYORID>", "11111"}}, {}, "ACTUAL", {{"P1", "100", {}, {}, {plain}}}});
    add({{}, {{"<PAYORID>", "22222"}}, "ACTUAL", {{"P2", "100", {}, {}, {plain}}}});
    add({{}, {}, "ACTUAL", {{"P3", "100", {}, {}, {plain}}}});
    // Workers' compensation: the employer as the insured; a value with a
    // leading blank (not "WC" when first stored); none.
    add({{}, {{"<INSCUST10>", "WC"}, {"<EMPNAME>", "ACME TOOLS"}}, "66783JJT", {{"W1", "90", {}, {}, {{"99213", "90"}}, "EM"}}});
    add({{}, {{"<INSCUST10>", " WC"}, {"<EMPNAME>", "BETA WORKS"}}, "66783JJT", {{"W2", "90", {}, {}, {{"99213", "90"}}}}});
    add({{{"<INSCUST10>", "AM"}, {"<AUTOSTATE>", "FL"}}, {}, "66783JJT", {{"W3", "90", {}, {}, {{"99213", "90"}}, "AA:::NY"}}});
    // Overrides: an allowed override alone stores the paid override "0".
    add({{}, {}, "66783JJT", {{"O1", "80", {"AMT*D*0.00", "AMT*EAF*0.00"}, {{"<OVRALLOW>", "50"}}, {{"99212", "80"}}}}});
    add({{}, {}, "66783JJT", {{"O2", "150", {"AMT*D*0.00"}, {{"<OVRALLOW>", "120"}, {"<BILLOVRPAID>", "90"}},
                               {{"99215", "150", "DEFAULT_PAID", "0.00", {{"<OVRPAID>", "90"}}}}}}});
    add({{}, {}, "66783JJT", {{"O3", "100", {"AMT*D*45"}, {}, {{"99213", "100", "45"}}}}});
    // Drug lines: one, two in a claim at different prices, a line with empty
    // drug segments, a price only in the file.
    add({{}, {}, "66783JJT", {{"D1", "30", {}, {}, {{"J1100", "30", "0.00", "0.00", {{"<NDCCODE>", "00071015523"}}, "12.50"}}}}});
    add({{}, {}, "66783JJT",
         {{"D2", "50", {}, {},
           {{"J1100", "30", "0.00", "0.00", {{"<NDCCODE>", "00071015523"}}, "12.50"},
            {"J1200", "20", "0.00", "0.00", {{"<NDCCODE>", "00071015524"}}, "3.25"}}}}});
    add({{}, {}, "66783JJT", {{"D3", "40", {}, {}, {{"99213", "40", "0.00", "0.00", {}, "-"}}}}});
    add({{}, {}, "66783JJT",
         {{"D4", "40", {}, {},
           {{"J1100", "20", "0.00", "0.00", {{"<NDCCODE>", "00071015523"}, {"<NDCUNITPRICE>", "7.10"}}, "7.10"},
            {"J1300", "20", "0.00", "0.00", {{"<NDCCODE>", "00071015525"}, {"<NDCUNITPRICE>", ""}}, "1.05"}}}}});
    // Claim paid amounts: line 1 of a professional component is paid the
    // claim's paid amount.
    const Vars ptcd = {{"<SPECPROC>", "PTCD"}, {"<BILLCUST6>", "1"}};
    add({{}, ptcd, "66783JJT", {{"C1", "100", {"AMT*D*50"}, {}, {ruled}}}});
    add({{}, ptcd, "66783JJT", {{"C2", "100", {}, {}, {ruled}}}});
    // Two and three claims in one transaction set: only some have a paid
    // amount, an override or a drug line.
    const Vars pay0 = {{"<OVRALLOW>", ""}, {"<BILLOVRPAID>", ""}, {"<BILLNO>", ""}};
    auto with = [](Vars v, const std::string& n, const std::string& val) {
        for (auto& p : v)
            if (p.first == n) p.second = val;
        return v;
    };
    add({{}, ptcd, "66783JJT",
         {{"M1A", "100", {"AMT*D*50"}, pay0, {ruled}},
          {"M1B", "60", {}, pay0, {{"99214", "60", "0.00", "0.00", {{"<OVRPAID>", ""}}}}}}});
    add({{}, ptcd, "66783JJT",
         {{"M2A", "100", {"AMT*D*50"}, with(pay0, "<OVRALLOW>", "70"), {ruled}},
          {"M2B", "60", {"AMT*D*45"}, pay0, {{"99214", "60", "0.00", "0.00", {{"<OVRPAID>", ""}}}}},
          {"M2C", "45", {}, with(pay0, "<BILLNO>", "102"), {{"99215", "45", "0.00", "0.00", {{"<OVRPAID>", ""}}}}}}});
    add({{}, {}, "66783JJT",
         {{"M3A", "30", {}, {}, {{"J1100", "30", "0.00", "0.00", {{"<NDCCODE>", "00071015523"}}, "12.50"}}},
          {"M3B", "20", {}, {}, {{"J1200", "20", "0.00", "0.00", {{"<NDCCODE>", ""}}, "-"}}}}});
    // Database bills: bill 101 paid 28 and 48, bill 102 nothing; in one
    // transaction set and apart.
    const Vars db = {{"<BILLNO>", ""}, {"<OVRALLOW>", ""}, {"<SPECPROC>", "PTCD"}, {"<BILLCUST6>", "1"}};
    add({{}, {}, "66783JJT",
         {{"B1A", "100", {"AMT*D*0.00"}, with(db, "<BILLNO>", "101"),
           {{"99213", "40", "0.00", "0.00", {{"<UNIQUEID>", "10101"}, {"<OVRPAID>", ""}}}, {"87070", "60", "0.00", "0.00", {{"<UNIQUEID>", "10201"}, {"<OVRPAID>", ""}}}}},
          {"B1B", "75.50", {}, with(db, "<BILLNO>", "102"), {{"99214", "75.50", "0.00", "0.00", {{"<UNIQUEID>", "10301"}, {"<OVRPAID>", ""}}}}}}});
    add({{}, {{"<BILLNO>", "102"}, {"<OVRALLOW>", ""}, {"<SPECPROC>", "PTCD"}, {"<BILLCUST6>", "1"}}, "66783JJT",
         {{"B2", "75.50", {}, {}, {{"99214", "75.50", "0.00", "0.00", {{"<UNIQUEID>", "10301"}, {"<OVRPAID>", ""}}}}}}});
    // Referring providers: the claim with a referring reference goes out
    // with its NPI only; the next claim has none; a licence prefix.
    add({{}, {}, "66783JJT",
         {{"R1A", "100", {}, {}, {plain}, "", "1GABCDR"}, {"R1B", "100", {}, {}, {plain}}}});
    add({{}, {}, "66783JJT", {{"R2", "100", {}, {}, {plain}, "", "0B"}}});
    // Adjustments: a replacement takes the reference of the claim it replaces.
    add({{}, {{"<CLMLVLDETCUST4>", "ORIG123"}}, "66783JJT", {{"A1", "100", {"REF*F8*FILE"}, {}, {plain}}}});
    add({{}, {}, "66783JJT", {{"A2", "100", {"REF*F8*FILE"}, {}, {plain}}}});
    // A bill whose first claim's charge differs from its lines, and three
    // claims where the middle one is rejected.
    add({{}, {}, "66783JJT", {{"E1", "90", {}, {}, {plain}}}});
    add({{}, ptcd, "66783JJT",
         {{"E2A", "100", {"AMT*D*20"}, pay0, {ruled}},
          {"E2B", "100", {"AMT*D*SQL ERROR"}, pay0, {ruled}},
          {"E2C", "100", {}, pay0, {ruled}}}});
    return out;
}

struct Entry {
    std::string name, text;
    const GBill* gen = nullptr;  // the generated bill, for the claims alone
    std::string st;
};

struct Corpus {
    std::vector<GBill> gen;
    std::vector<Entry> bills;
};

const Corpus& corpus() {
    static const Corpus c = [] {
        Corpus k;
        k.gen = generatedBills();
        auto take = [&](const std::string& name, const std::string& text) {
            auto bills = billsOf(text);
            for (std::size_t i = 0; i < bills.size(); ++i)
                k.bills.push_back({name + (bills.size() > 1 ? " #" + std::to_string(i + 1) : ""), bills[i]});
        };
        take("demo837.txt", vqtest::readFile(VQ_SOURCE_DIR "/data/demo/demo837.txt"));
        take("demo837-variables.txt", vqtest::readFile(VQ_SOURCE_DIR "/data/demo/demo837-variables.txt"));
        vqtest::forEachSample837(take);
        for (std::size_t i = 0; i < k.gen.size(); ++i) {
            std::string st = std::to_string(9001 + i);
            k.bills.push_back({"generated " + k.gen[i].claims.front().id, billText(k.gen[i], st), &k.gen[i], st});
        }
        return k;
    }();
    return c;
}

// The lines of claim k (0-based): from its CLM to the next CLM or the end.
std::vector<std::string> claimPart(const std::vector<std::string>& lines, std::size_t k) {
    std::vector<std::string> out;
    std::size_t seen = 0;
    bool in = false;
    for (const std::string& l : lines) {
        if (l.rfind("CLM*", 0) == 0) {
            in = seen == k;
            ++seen;
        }
        if (l.rfind("SE*", 0) == 0) in = false;
        if (in) out.push_back(l);
    }
    return out;
}

bool has(const std::vector<std::string>& lines, const std::string& seg) {
    return std::find(lines.begin(), lines.end(), seg) != lines.end();
}
bool hasPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0) return true;
    return false;
}

class ClaimAlone : public vqtest::ClaimRunTest, public ::testing::WithParamInterface<const char*> {
protected:
    const char* dLinkPay() const { return GetParam(); }
    std::vector<ConfigParam::CfgRecord> params(const std::vector<ConfigParam::CfgRecord>& more = {}) const {
        std::vector<ConfigParam::CfgRecord> p = {{"DLINKPAY", dLinkPay(), "c"},  {"SQLDATASOURCE", "SQLITE", "c"},
                                                 {"SQLDEDUCTNOTE", "Y", "c"},    {"SECPAYZEROISDEDUCT", "Y", "c"},
                                                 {"INSPAYRATE", "0.8", "c"},     {"INSTYPE", "WCMP", "c"},
                                                 {"NPI", "Y", "c"},              {"RECNAME_GS03", "NCHK", "c"},
                                                 {"ONEBATCH", "NO", "c"}};
        p.insert(p.end(), more.begin(), more.end());
        return p;
    }
    void SetUp() override {
        segmentCount = vqtest::SegmentCount::Ignored;
        openRun(params(), shippedSegmentIds());
    }
    void TearDown() override {
        ClaimRunTest::TearDown();
        iSavedLicCharStrip = 0;
    }
    // Each bill's output; its claim-file part for the bills that reach the
    // claim file (reached: as they do alone; a single bill: when it does).
    std::vector<Written> processed(const std::string& bills, std::size_t n, const std::vector<bool>& reached = {}) {
        RunOutput r = process(bills);
        EXPECT_EQ(r.bills.size(), n);
        std::size_t next = 0;
        for (std::size_t i = 0; i < r.bills.size(); ++i)
            if ((reached.empty() || (i < reached.size() && reached[i])) && next < r.claimBills.size())
                r.bills[i].claim = r.claimBills[next++];
        EXPECT_EQ(next, r.claimBills.size()) << "the claim file holds the bills that reach it alone";
        return r.bills;
    }
};

INSTANTIATE_TEST_SUITE_P(DLinkPay, ClaimAlone, ::testing::Values("Y", "N"));

const Entry& entry(const char* firstClaim) {
    for (const Entry& e : corpus().bills)
        if (e.gen && e.gen->claims.front().id == firstClaim) return e;
    throw std::runtime_error(std::string("no generated bill ") + firstClaim);
}

}  // namespace

// Each case: a bill processed after another writes what it writes alone, and
// what it writes alone is the bill's own data.
TEST_P(ClaimAlone, ABillAfterAnotherWritesItsOwnData) {
    struct Case {
        const char* fault;
        const char* before;  // the bill processed first
        const char* bill;
        std::string expected;  // a segment of the bill's index, or "!" and a prefix it must not hold
    };
    const Case cases[] = {
        {"another bill's payer id", "P1", "P3", "!NM1*40*2*KEY INSURANCE COMPANY*****46*11111"},
        {"a payer id of its own before its ST", "P1", "P2", "NM1*40*2*KEY INSURANCE COMPANY*****46*22222~"},
        {"a payer id on a \"<V>\" line before the ST", "P3", "P1", "NM1*40*2*KEY INSURANCE COMPANY*****46*11111~"},
        {"another bill's employer as the insured", "W1", "O3", "NM1*IL*1*SMITH*JANE****MI*JS00111223333~"},
        {"leading blanks make order matter", "W1", "W2", "NM1*IL*1*SMITH*JANE****MI*JS00111223333~"},
        {"another bill's paid override", "O1", "O3", "AMT*D*45.00~"},
        {"another bill's drug", "D1", "D3", "!LIN*"},
        {"another bill's drug price", "D1", "D3", "!CTP*"},
        {"the second drug line's own price", "P3", "D2", "CTP***3.25*1*UN~"},
        {"a price the bill sends wins over the file's", "P3", "D4", "CTP***7.10*1*UN~"},
        {"a line's price the bill leaves empty is the file's", "P3", "D4", "CTP***1.05*1*UN~"},
        {"another bill's paid amount", "C1", "C2", "SVD*PAYER*0.00*HC:99213**1~"},
        {"the first claim's paid amount in the second", "P3", "M1A", "SVD*PAYER*0.00*HC:99214**1~"},
        {"the first claim's database payment in the second", "P3", "B1A", "SVD*PAYER*0.00*HC:99214**1~"},
    };
    for (const Case& c : cases) {
        const Entry& first = entry(c.before);
        const Entry& bill = entry(c.bill);
        bool firstReaches = !processed(first.text, 1)[0].claim.empty();
        std::vector<Written> alone = processed(bill.text, 1);
        std::vector<Written> paired = processed(first.text + bill.text, 2, {firstReaches, !alone[0].claim.empty()});
        ASSERT_EQ(alone.size(), 1u) << c.fault;
        ASSERT_EQ(paired.size(), 2u) << c.fault;
        std::string want = c.expected;
        for (const auto* w : {&alone[0], &paired[1]}) {
            const char* how = w == &alone[0] ? " (alone)" : " (after another bill)";
            if (want[0] == '!') EXPECT_FALSE(hasPrefix(w->index, want.substr(1))) << c.fault << how;
            else EXPECT_TRUE(has(w->index, want)) << c.fault << how;
        }
        EXPECT_EQ(firstDifference(alone[0], paired[1]), "") << c.fault << ": " << bill.name << " after " << first.name;
    }
}

// The payer id a bill lacks is reported as missing, and the bill is left out.
TEST_P(ClaimAlone, ABillWithoutItsPayerIdIsRejectedAfterOneWithIt) {
    RunOutput r = process(entry("P1").text + entry("P3").text);
    ASSERT_EQ(r.bills.size(), 2u);
    ASSERT_EQ(r.claimBills.size(), 1u) << "only the bill with its payer id is sent";
    EXPECT_TRUE(has(r.claimBills[0], "NM1*40*2*KEY INSURANCE COMPANY*****46*11111"));
    bool reported = false;
    for (const std::string& l : r.bills[1].index) reported |= l.rfind("ERR*", 0) == 0 && l.find("missing") != std::string::npos;
    EXPECT_TRUE(reported) << "the missing payer id is reported";
}

// The referring provider's NPI-only flag and the licence prefix to strip
// belong to the claim and the run that set them.
TEST_P(ClaimAlone, ReferringFlagAndLicencePrefixResetAtEveryClaimAndRun) {
    const Entry& r1 = entry("R1A");
    std::vector<Written> first = processed(billText(*r1.gen, r1.st, {0}), 1);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(has(first[0].index, "REF*XX*ABC12345~")) << "the claim's referring reference";
    EXPECT_TRUE(useReferNPIonly) << "a claim with a referring reference goes out with the NPI only";
    processed(r1.text, 1);
    EXPECT_FALSE(useReferNPIonly) << "the claim after it has no referring reference";

    // A prefix left to strip by the run before (a run stopped between the
    // licence type and its number) is not stripped from this run's numbers.
    iSavedLicCharStrip = 3;
    std::vector<Written> r = processed(entry("R2").text, 1);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(has(r[0].index, "NM1*DN*1*JONES*AL****XX*1234567890~"));
    EXPECT_TRUE(has(r[0].index, "REF*0B*ABC12345~"));
}

// Over the corpus: every bill writes the same before or after any other
// bill, and every claim of a bill the same as alone in a bill of its own.
TEST_P(ClaimAlone, EveryBillAndEveryClaimStandsAlone) {
    const Corpus& c = corpus();
    ASSERT_GE(c.bills.size(), 40u);
    std::vector<Written> alone;
    std::vector<bool> reaches;
    for (const Entry& e : c.bills) {
        RunOutput r = process(e.text);
        ASSERT_EQ(r.bills.size(), 1u) << e.name;
        ASSERT_LE(r.claimBills.size(), 1u) << e.name;
        if (!r.claimBills.empty()) r.bills[0].claim = r.claimBills[0];
        reaches.push_back(!r.claimBills.empty());
        alone.push_back(r.bills[0]);
    }
    int written = static_cast<int>(std::count(reaches.begin(), reaches.end(), true));
    EXPECT_GE(written, 25) << "most bills are valid";
    EXPECT_LT(written, static_cast<int>(c.bills.size())) << "some bills are rejected";

    // The generated bills reach the functions they are made for.
    auto holds = [&](const char* bill, const std::string& segment) {
        for (std::size_t i = 0; i < c.bills.size(); ++i)
            if (c.bills[i].gen && c.bills[i].gen->claims.front().id == bill) return has(alone[i].index, segment);
        return false;
    };
    EXPECT_TRUE(holds("P2", "NM1*40*2*KEY INSURANCE COMPANY*****46*22222~")) << "payer id";
    EXPECT_TRUE(holds("W1", "NM1*IL*2*ACME TOOLS*JANE****MI*JS00111223333~")) << "workers' compensation";
    EXPECT_TRUE(holds("W2", "NM1*IL*1*SMITH*JANE****MI*JS00111223333~")) << "\" WC\" stored first is not \"WC\"";
    EXPECT_TRUE(holds("O2", "AMT*D*90.00~")) << "paid override";
    EXPECT_TRUE(holds("D2", "CTP***12.50*1*UN~") && holds("D2", "CTP***3.25*1*UN~")) << "two drug lines";
    EXPECT_TRUE(holds("C1", "SVD*PAYER*50.00*HC:99213**1~")) << "professional component";
    EXPECT_TRUE(holds("A1", "REF*F8*ORIG123~")) << "replacement";
    EXPECT_TRUE(holds("R1A", "REF*XX*ABC12345~")) << "referring licence type";
    if (dLinkPay()[0] == 'Y') {
        EXPECT_TRUE(holds("B1A", "AMT*D*76.00~")) << "the practice database's payments";
    }

    int failures = 0;
    // Every ordered pair.
    for (std::size_t a = 0; a < c.bills.size() && failures < 10; ++a)
        for (std::size_t b = 0; b < c.bills.size() && failures < 10; ++b) {
            if (a == b) continue;
            RunOutput r = process(c.bills[a].text + c.bills[b].text);
            ASSERT_EQ(r.bills.size(), 2u) << c.bills[a].name << " then " << c.bills[b].name;
            std::size_t next = 0;
            for (int k = 0; k < 2; ++k)
                if (reaches[k ? b : a] && next < r.claimBills.size()) r.bills[static_cast<std::size_t>(k)].claim = r.claimBills[next++];
            if (next != r.claimBills.size()) {
                ++failures;
                ADD_FAILURE() << c.bills[a].name << " then " << c.bills[b].name << ": " << r.claimBills.size()
                              << " bills in the claim file, " << next << " alone";
            }
            for (int k = 0; k < 2; ++k) {
                std::size_t self = k ? b : a, other = k ? a : b;
                std::string d = firstDifference(alone[self], r.bills[static_cast<std::size_t>(k)]);
                if (d.empty()) continue;
                ++failures;
                ADD_FAILURE() << "bill " << c.bills[self].name << (k ? " after " : " before ") << "bill "
                              << c.bills[other].name << " differs at " << d;
            }
        }

    // Every claim of a bill with several against the same claim alone in a
    // bill of its own (the same header and variables).
    int claimsCompared = 0;
    for (const Entry& e : c.bills) {
        if (!e.gen || e.gen->claims.size() < 2) continue;
        RunOutput whole = process(e.text);
        ASSERT_EQ(whole.bills.size(), 1u) << e.name;
        for (std::size_t k = 1; k < e.gen->claims.size(); ++k) {
            RunOutput one = process(billText(*e.gen, e.st, {k}));
            ASSERT_EQ(one.bills.size(), 1u) << e.name;
            std::string d = firstDifference(claimPart(one.bills[0].index, 0), claimPart(whole.bills[0].index, k),
                                            "index", "alone   ", "in bill ");
            // In the claim file, when both reached it.
            if (d.empty() && !one.claimBills.empty() && !whole.claimBills.empty())
                d = firstDifference(claimPart(one.claimBills[0], 0), claimPart(whole.claimBills[0], k), "claim file",
                                    "alone   ", "in bill ");
            ++claimsCompared;
            if (d.empty()) continue;
            ++failures;
            ADD_FAILURE() << "claim " << e.gen->claims[k].id << " (claim " << k + 1 << ") of bill " << e.name
                          << " differs from the claim alone at " << d;
        }
    }
    EXPECT_GE(claimsCompared, 8);
}

// A referring provider's reference line (new-line record 2, after its NM1)
// is inserted for every claim whose referring NPI is known, whatever the
// claim before it sent: one with a referring licence type goes out with the
// NPI only for itself.
TEST_P(ClaimAlone, ReferringReferenceLineIsEveryClaimsOwn) {
    // No practice database in this run's folder: the look-ahead pays.
    auto p = params({{"NPIREF", "B", "c"}});
    for (auto& rec : p)
        if (rec.tag == "DLINKPAY") rec.value = "N";
    vqtest::loadParams(p);
    std::string ids = shippedSegmentIds();
    // The referring provider's name takes the id the new-line rules look at.
    for (auto [from, to] : {std::pair<std::string, std::string>{"38,NM1,DN", "76,NM1,DN"}, {"38:9:0:", "76:9:0:"}})
        ids.replace(ids.find(from), from.size(), to);
    ids += "<START_VERSION_TBL>\nSET11,FINDNPIREF,REFNPI\n<END_VERSION_TBL>\n";
    run = std::make_unique<vqtest::EngineRun>(ids);
    run->dir.write("data/newlinetbl.ctl",
                   "<START_NEW_LINE>\n2,1,0,0,T,REF,\n2,1,1,0,T,ZZ,\n2,1,2,0,V,<REFNPI>,\n<END_NEW_LINE>\n");
    GBill b{{}, {{"<REFNPI>", "1112223334"}}, "66783JJT",
            {{"F1A", "100", {}, {}, {{"99213", "100"}}, "", "1GABCDR"},
             {"F1B", "100", {}, {}, {{"99213", "100"}}, "", "0B"}}};
    // The tables of the run, as "Process" loads them.
    loadCtlTbl();
    RunOutput r = process(billText(b, "9100"));
    ASSERT_EQ(r.bills.size(), 1u);
    for (std::size_t k = 0; k < 2; ++k) {
        std::vector<std::string> claim = claimPart(r.bills[0].index, k);
        auto at = std::find(claim.begin(), claim.end(), "NM1*DN*1*JONES*AL****XX*1234567890~");
        ASSERT_NE(at, claim.end()) << "claim " << k + 1;
        ASSERT_NE(at + 1, claim.end()) << "claim " << k + 1;
        EXPECT_EQ(*(at + 1), "REF*ZZ*1112223334~") << "claim " << k + 1 << " of\n" << run->index();
    }
}
