// Scrub rules of the configuration database checked against the bill in the
// practice database.
#include "procfn/scrub.h"

#include "payment_env.h"

using vqtest::callFn;
using vqtest::setParams;
using vqtest::setVars;

namespace {

// Rules and bill live in two databases: rule() writes to the configuration database, and extraRows
// supplies the bill lines. A test adds its rules first and then calls CHECKSCRUBBER, which takes
// the insurance and bill number from the bill's variables and the procedure from the value passed.
class ScrubTest : public vqtest::PaymentDbTest {
protected:
    // Bill 600 prints 99213, 99214 and 99215; 97110 is on it only as a line
    // that is not printed.
    std::string extraRows() const override {
        return "INSERT INTO \"billing detail\" (\"unique id\", \"billing\", \"item\", \"sub item\", \"print detail\","
               " \"CPT code\", \"transaction code\", \"extended\", \"detail note\", \"service date 1\") VALUES"
               " (6001, 600, 1, 0, 1, '99213', 'CHG', 50, NULL, '2026-10-01'),"
               " (6002, 600, 2, 0, 1, '99214', 'CHG', 60, NULL, '2026-10-01'),"
               " (6003, 600, 3, 0, 1, '99215', 'CHG', 70, NULL, '2026-10-01'),"
               " (6004, 600, 4, 0, 0, '97110', 'CHG', 80, NULL, '2026-10-01');";
    }
    void SetUp() override {
        PaymentDbTest::SetUp();
        // The scrubber has to be switched on, because with SCRUBBER set to N the function returns
        // its value without looking at any rule.
        setParams({{"SCRUBBER", "Y"}});
    }
    // Adds a rule: insurance, test procedure, type, procedure to compare, modifier.
    void rule(const char* ins, const char* test, const char* type, const char* other, const char* mod = "") {
        // The description is fixed as 'd', which is the "(d)" quoted in the messages about broken
        // rules. The period from 20260101 to 20271231 covers the service date of the bill lines
        // above.
        vq::db::execute(*db->config(),
                        "INSERT INTO scrubRulesToEnforce (insuranceCompany, testProcedure, ruleType, ruleDescription,"
                        " startDate, endDate, comments, compareProcedure, neededModifier)"
                        " VALUES (?, ?, ?, 'd', '20260101', '20271231', 'c', ?, ?)",
                        {ins, test, type, other, mod});
    }
};

}  // namespace

// A sound bill returns the procedure unchanged. Each broken CANT_HAVE rule appends " : ERROR " and
// a sentence, so 99212, with two such rules, collects two sentences. The procedure tested is the
// value passed in and need not be among the printed lines; only the compared one is looked for on
// the bill.
TEST_F(ScrubTest, RulesBrokenOnTheBill) {
    rule("ACME", "99213", "CANT_HAVE", "99214");
    rule("ACME", "99212", "CANT_HAVE", "99214");
    rule("ACME", "99212", "CANT_HAVE", "99215");
    rule("ACME", "99211", "CANT_HAVE", "97110");  // only on a line that is not printed
    // This rule is met when a modifier variable begins with 25, so both <MOD2>25 and <MOD4>25X
    // pass while <MOD1>59 does not.
    rule("ACME", "99215", "NEED_MOD", "99214", "25");
    // Rule types are matched with case. The lower-case type is reported as invalid because 99213
    // is printed on the bill; the rule after it is not reported because 97110 is not.
    rule("ACME", "99216", "cant_have", "99213");
    rule("ACME", "99217", "SOMETHING", "97110");  // invalid, but its procedure is not on the bill
    rule("Other Ins", "99218", "CANT_HAVE", "99213");
    struct Case {
        const char* what;
        std::vector<std::string> vars;
        const char* value;
        const char* expect;
    } cases[] = {
        {"cannot be on the same bill", {"<INSNAME>ACME", "<BILLNO>600"}, "99213",
         "99213 : ERROR 99213 cannot exist on the same bill as 99214"},
        {"two rules broken, in rule order", {"<INSNAME>ACME", "<BILLNO>600"}, "99212",
         "99212 : ERROR 99212 cannot exist on the same bill as 99214 : ERROR 99212 cannot exist on the same bill "
         "as 99215"},
        {"the other procedure is not printed", {"<INSNAME>ACME", "<BILLNO>600"}, "99211", "99211"},
        {"no rule for the procedure", {"<INSNAME>ACME", "<BILLNO>600"}, "99999", "99999"},
        {"no rule for the insurance", {"<INSNAME>NOBODY", "<BILLNO>600"}, "99213", "99213"},
        {"<INSNAME> not held", {"<BILLNO>600"}, "99213", "99213"},
        {"insurance names compare case aside", {"<INSNAME>other ins", "<BILLNO>600"}, "99218",
         "99218 : ERROR 99218 cannot exist on the same bill as 99213"},
        {"modifier 25 in <MOD2>", {"<INSNAME>ACME", "<BILLNO>600", "<MOD1>59", "<MOD2>25"}, "99215", "99215"},
        {"a modifier beginning with 25", {"<INSNAME>ACME", "<BILLNO>600", "<MOD4>25X"}, "99215", "99215"},
        {"no matching modifier", {"<INSNAME>ACME", "<BILLNO>600", "<MOD1>59"}, "99215",
         "ERROR 99215 needs a modifier of 25 when on the same bill as 99214"},
        {"a rule type in the wrong case is invalid", {"<INSNAME>ACME", "<BILLNO>600"}, "99216",
         "99216 : ERROR 99216 problem with scrubber having invalid rule type of cant_have"},
        {"an invalid rule whose procedure is not on the bill", {"<INSNAME>ACME", "<BILLNO>600"}, "99217", "99217"},
        {"bill not in the practice database", {"<INSNAME>ACME", "<BILLNO>999"}, "99212",
         "99212 : ERROR 99212 problem with scrubber not connecting to Lytec : ERROR 99212 problem with scrubber "
         "not connecting to Lytec"},
    };
    for (const Case& c : cases) {
        setVars(c.vars);
        // An unknown bill cannot be checked, so the message is written once per rule. Procedure
        // 99212 has two rules, hence the same sentence twice for bill 999.
        EXPECT_EQ(callFn("CHECKSCRUBBER", c.value), c.expect) << c.what;
    }
}

// The modifier message wraps the text built so far instead of following it. After the first rule
// the text is "99215 : ERROR 99215 cannot exist on the same bill as 99213"; the second puts "ERROR
// " in front and its "needs a modifier" sentence at the end. Rule order therefore shapes the text.
TEST_F(ScrubTest, NeededModifierAfterAnEarlierMessage) {
    rule("ACME", "99215", "CANT_HAVE", "99213");
    rule("ACME", "99215", "NEED_MOD", "99214", "25");
    setVars({"<INSNAME>ACME", "<BILLNO>600"});
    EXPECT_EQ(callFn("CHECKSCRUBBER", "99215"),
              "ERROR 99215 : ERROR 99215 cannot exist on the same bill as 99213 needs a modifier of 25 when on the "
              "same bill as 99214");
}

TEST_F(ScrubTest, PracticeDatabaseThatCannotBeOpened) {
    rule("ACME", "99213", "CANT_HAVE", "99214");
    setVars({"<INSNAME>ACME", "<BILLNO>600"});
    // Broken only after the rule is stored. The rules can still be read, so the failure shows up
    // when the bill is looked up and gives the same message as an unknown bill.
    breakConnection();
    EXPECT_EQ(callFn("CHECKSCRUBBER", "99213"), "99213 : ERROR 99213 problem with scrubber not connecting to Lytec");
}

TEST_F(ScrubTest, RulesThatCannotBeReadHoldTheBillBack) {
    rule("ACME", "99213", "CANT_HAVE", "99214");
    setVars({"<INSNAME>ACME", "<BILLNO>600"});
    // The rule has to be inserted before this call, which cuts off the configuration database. The
    // message then speaks of reading the rules, which tells this failure apart from one in the
    // practice database.
    db->pointAtUnreachable("secret");
    EXPECT_EQ(callFn("CHECKSCRUBBER", "99213"), "99213 : ERROR 99213 problem with scrubber reading its rules");
    // Not asked for: nothing is read and nothing written.
    setParams({{"SCRUBBER", "N"}});
    EXPECT_EQ(callFn("CHECKSCRUBBER", "99213"), "99213");
}

// The constructor loads the rules at once, and indexes follow the order of insertion. Index 2 is
// the first one past the end of two rules; it reads as empty text, as -1 does, so a bad index is
// indistinguishable from an empty field.
TEST_F(ScrubTest, RulesOfOneInsuranceAndProcedure) {
    rule("ACME", "99213", "CANT_HAVE", "99214");
    rule("ACME", "99213", "NEED_MOD", "99215", "59");
    ConfigParam::ScrubRules rules("ACME", "99213");
    ASSERT_EQ(rules.getSize(), 2);
    EXPECT_FALSE(rules.loadFailed());
    EXPECT_EQ(rules.getRuleType(0), "CANT_HAVE");
    EXPECT_EQ(rules.getCompareProcedure(0), "99214");
    EXPECT_EQ(rules.getRuleType(1), "NEED_MOD");
    EXPECT_EQ(rules.getNeededMod(1), "59");
    EXPECT_EQ(rules.getNeededMod(0), "") << "a rule without a modifier";
    for (int i : {-1, 2, 100}) EXPECT_EQ(rules.getRuleType(i), "") << i;
    EXPECT_EQ(rules.insurance(), "ACME");

    // A load that finds nothing empties the rules; one that fails keeps them.
    EXPECT_EQ(rules.loadFromFile("ACME", "00000"), -1);
    EXPECT_EQ(rules.getSize(), 0);
    // Success returns 0. The two rules are loaded again so that the failing load below has
    // something to keep.
    EXPECT_EQ(rules.loadFromFile("ACME", "99213"), 0);
    db->pointAtUnreachable("secret");
    // The return value is -1 here just as it was for a load that found nothing, so a caller must
    // ask loadFailed to tell the two apart.
    EXPECT_EQ(rules.loadFromFile("ACME", "99213"), -1);
    EXPECT_TRUE(rules.loadFailed());
    EXPECT_EQ(rules.getSize(), 2);
    // The names go along with the rules, so the object no longer claims to hold those of 99213.
    rules.reset();
    EXPECT_EQ(rules.getSize(), 0);
    EXPECT_EQ(rules.procedure(), "");
}

TEST_F(ScrubTest, BrokenRulesAreReportedNamingTheRule) {
    // Before, the first was skipped, the second wrote "needs a modifier of  when"
    // (or passed with an empty <MODn>), the third ended "invalid rule type of ".
    rule("ACME", "99213", "CANT_HAVE", "");
    // Rules are numbered from 1 within one insurance and procedure, not across the table: this is
    // the second rule inserted, yet its message says "rule 1 of ACME for 99214".
    rule("ACME", "99214", "NEED_MOD", "99213", "");
    rule("ACME", "99215", "", "99213");
    // Follows a broken rule for the same procedure, to show that checking goes on after the fault
    // and reports both.
    rule("ACME", "99215", "CANT_HAVE", "99214");
    struct Case {
        const char* what;
        std::vector<std::string> vars;
        const char* value;
        const char* expect;
    } cases[] = {
        {"no procedure to compare", {"<INSNAME>ACME", "<BILLNO>600"}, "99213",
         "99213 : ERROR 99213 scrub rule 1 of ACME for 99213 (d) has no procedure to compare"},
        {"a modifier rule without its modifier", {"<INSNAME>ACME", "<BILLNO>600", "<MOD1>"}, "99214",
         "99214 : ERROR 99214 scrub rule 1 of ACME for 99214 (d) needs a modifier but names none"},
        {"no rule type, then a sound rule", {"<INSNAME>ACME", "<BILLNO>600"}, "99215",
         "99215 : ERROR 99215 scrub rule 1 of ACME for 99215 (d) has no rule type : ERROR 99215 cannot exist on "
         "the same bill as 99214"},
        {"a broken rule holds back a bill the practice database does not know", {"<INSNAME>ACME", "<BILLNO>999"},
         "99213", "99213 : ERROR 99213 scrub rule 1 of ACME for 99213 (d) has no procedure to compare"},
    };
    // Two rows guard special paths. An empty <MOD1> must not count as matching the empty modifier
    // of the rule, and with the unknown bill 999 the fault of the rule is reported instead of the
    // missing bill.
    for (const Case& c : cases) {
        setVars(c.vars);
        CString got = callFn("CHECKSCRUBBER", c.value);
        EXPECT_EQ(got, c.expect) << c.what;
        // The exact wording is not enough: the keyword check must also report the text, since that
        // is what holds the bill back. The result is kept in a variable so both checks look at the
        // same call.
        EXPECT_TRUE(vqtest::keywordCheckReports(got)) << c.what;
    }
}
