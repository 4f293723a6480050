/*
 * Tests how control-file lines become function bindings, and what the name registries hold. The
 * binding tests write a temporary control file, load both tables from it through one helper, then
 * query the tables by three position numbers and a slot, and compare the captured log. The tables
 * are global state shared between tests, so each binding test reloads them before querying. The
 * registry tests need no control file: they walk the built-in key lists and look keys up once the
 * name tables are ready.
 */
#include <gtest/gtest.h>

#include <set>

#include "support/engine_env.h"

namespace {

int gChecked = 0;
T_ERR_CODE testCheck(CString) {
    ++gChecked;
    return NO_ERR;
}

// Order matters: the file and data folder must be in place before the two initializers read them,
// and TESTCHECK must be registered before check lines naming it are resolved. Process functions
// load before checks, so their log messages come first.
void bindWith(const std::string& procs, const std::string& checks) {
    vqtest::TempDir d;
    d.write("SegmentID.ctl", vqtest::segmentIdFile(procs, checks));
    setDataFolder(CString(d.path()));
    vqtest::ensureNameTables();
    // Static storage keeps the entry alive after this helper returns.
    static const ErrFnEntry extra[] = {{"TESTCHECK", testCheck}};
    addErrFnNames(extra, 1);
    initializeProcFnTbl();
    initializeErrFnTbl();
}

}  // namespace

TEST(Binding, ProcessingLinesAcceptedAndRejected) {
    // The capture has to exist before bindWith, because rejected lines are reported while the
    // tables load.
    vqtest::LogCapture log;
    bindWith(
        "19:1:0:incnumclaims\n"          // lower case: lines are upper-cased first
        "299:30:20:INCNUMBILLS\n"        // the last position in range
        "300:1:0:INCNUMBILLS\n19:31:0:INCNUMBILLS\n19:1:21:INCNUMBILLS\n-1:1:0:INCNUMBILLS\n"
        "19:1:0:NOSUCHFUNCTION\n400:1:0:NOSUCHFUNCTION\n"
        "19:2\n",                        // too few values: ignored silently
        "");
    // The count is 1 although two well-formed lines name 19:1:0: the one with the unknown function
    // is logged and takes no slot.
    EXPECT_EQ(iNbrProcFn(19, 1, 0), 1);
    EXPECT_NE(pfProcFn(19, 1, 0, 0), nullptr);
    EXPECT_EQ(iNbrProcFn(299, 30, 20), 1);
    const std::string range = "Control in Process Function Table is out of range.  Line is: ";
    const std::string missing = "Function in Process Function Table does not exist.  Line is: ";
    // Messages follow file order and quote the upper-cased line. The 400 line is out of range too,
    // yet it is reported as a missing function, so an unknown name takes precedence over a bad
    // position.
    EXPECT_EQ(log.lines, (std::vector<std::string>{range + "300:1:0:INCNUMBILLS", range + "19:31:0:INCNUMBILLS",
                                                   range + "19:1:21:INCNUMBILLS", range + "-1:1:0:INCNUMBILLS",
                                                   missing + "19:1:0:NOSUCHFUNCTION",
                                                   missing + "400:1:0:NOSUCHFUNCTION"}));
}

TEST(Binding, TenFunctionsPerPositionAtMost) {
    vqtest::LogCapture log;
    std::string procs, checks;
    for (int i = 0; i < 11; ++i) {
        procs += "5:1:0:INCNUMBILLS\n";
        checks += "5:1:0:TESTCHECK:msg" + std::to_string(i) + "\n";
    }
    bindWith(procs, checks);
    // Eleven lines target one position; slots 0 to 9 fill and the eleventh is refused without
    // disturbing them.
    EXPECT_EQ(iNbrProcFn(5, 1, 0), 10);
    EXPECT_EQ(iNbrErrFn(5, 1, 0), 10);
    EXPECT_EQ(sEMsg(5, 1, 0, 9), "MSG9");
    // One refusal per table: index 0 comes from the process functions and index 1 from the checks,
    // where msg10 is the eleventh line.
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[1], "Control in Error Function Table is out of range.  Line is: 5:1:0:TESTCHECK:MSG10");
}

TEST(Binding, CheckLinesMessagesAndUnknownKeys) {
    vqtest::LogCapture log;
    // Unlike process functions, an unknown check name is not logged and still occupies a slot,
    // with a null function pointer that callers must expect. Message text ends at the next colon,
    // so "first:dropped" is stored as FIRST, and a line without a message gives an empty string.
    bindWith("", "7:2:0:UNKNOWNCHECK:uses a slot\n7:2:0:TESTCHECK:first:dropped\n7:3:0:TESTCHECK\n");
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(iNbrErrFn(7, 2, 0), 2);
    EXPECT_EQ(pfErrFn(7, 2, 0, 0), nullptr);
    EXPECT_EQ(sEMsg(7, 2, 0, 1), "FIRST");
    EXPECT_EQ(sEMsg(7, 3, 0, 0), "");
}

TEST(Binding, ErrCtlChecksFollowAndShareTheLimit) {
    vqtest::LogCapture log;
    std::string checks;
    for (int i = 0; i < 9; ++i) checks += "8:1:0:TESTCHECK:A\n";
    bindWith("", checks);
    vqtest::TempDir d;
    // This load appends to the nine checks already bound: B takes slot 9, the last one, and C is
    // refused.
    loadErrCtlTbl(CString(d.write("err.ctl", "<START_ERR_CTL>\n8:1:0:TESTCHECK:B\n8:1:0:TESTCHECK:C\n<END_ERR_CTL>\n")));
    EXPECT_EQ(iNbrErrFn(8, 1, 0), 10);
    EXPECT_EQ(sEMsg(8, 1, 0, 9), "B");
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Control in Error Control Table is out of range.  Line is: 8:1:0:TESTCHECK:C"}));
    log.lines.clear();
    loadErrCtlTbl(CString(d.file("none.ctl")));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Cannot open null error check control file " + d.file("none.ctl")}));
}

TEST(Binding, MissingSegmentIdFileLogsTwiceAndBindsNothing) {
    vqtest::LogCapture log;
    setDataFolder("/nonexistent-folder/");
    initializeProcFnTbl();
    initializeErrFnTbl();
    EXPECT_EQ(log.lines.size(), 2u);
    // The first test binds a function at this position, so in a shared process the zero also
    // relies on reloading to drop earlier bindings.
    EXPECT_EQ(iNbrProcFn(19, 1, 0), 0);
}

TEST(Registry, EveryKeyIsItsFunctionNameUpperCasedAndUnique) {
    // One set spans all families, so a key repeated in two different families is caught as well.
    std::set<std::string> keys;
    for (auto family : allProcFnFamilies())
        for (const ProcFnEntry& e : family) {
            EXPECT_TRUE(keys.insert(e.key).second) << "duplicate key " << e.key;
            std::string expected = vq::upper(e.name);
            if (expected == "SETTORD8IFCLINIC5010") expected = "SETORD8IFCLINIC5010";  // the one irregular key
            EXPECT_EQ(e.key, expected);
            EXPECT_NE(e.fn, nullptr) << e.key;
        }
}

namespace {
// Keeps table order, so comparing the result with a list also detects reordered entries.
std::vector<std::string> keysOf(std::span<const ProcFnEntry> fns) {
    std::vector<std::string> out;
    for (const ProcFnEntry& e : fns) out.push_back(e.key);
    return out;
}
}  // namespace

TEST(Registry, ClaimStateFamilyHoldsEveryClaimStateKey) {
    const std::vector<std::string> kClaimStateKeys = {
        "INCNUMBILLS", "INCNUMCLAIMS", "SETBILLNO", "CLEARBILLNO", "SETSTBILLNO", "CLEARSTBILLNO", "SETBHTBILLNO",
        "CLEARBHTBILLNO", "SETREALBILLNO", "CLEARREALBILLNO", "SETCLAIMNO", "CLEARCLAIMNO", "SETNM1", "CLEARNM1",
        "SETLEVELNO", "CLEARLEVELNO", "SETLINENO", "CLEARLINENO", "SETSBRTYPE", "CLEARSBRTYPE", "CLEARPAYORID",
        "SETCASTYPE", "SAVECLAIMCHARGE", "SAVEPREVIOUSCLAIMCHARGE", "SETDETAILCHARGE", "SETCLAIMSVCDATE",
        "SETDETAILSVCDATE", "INCISALEVEL", "DECISALEVEL", "INCGSLEVEL", "DECGSLEVEL", "INCSTLEVEL", "DECSTLEVEL",
        "INCSECNT", "CLEARSECNTAFTROUTPUT", "OUTPUTSECNT", "INCGECNT", "CLEARGECNT", "OUTPUTGECNT", "RESETSEGCNT",
        "OUTPUTSEGCNT", "SETBILLLINENO", "SAVEADJCODE", "RESETFIRSTCLAIM", "DUMPTOFILE",
        "ADDVARSUBENTRY"};
    // Exact comparison: adding, removing or moving a function in this family means updating the
    // list above.
    EXPECT_EQ(keysOf(claimStateFns()), kClaimStateKeys);
    vqtest::ensureNameTables();
    for (const std::string& k : kClaimStateKeys) EXPECT_NE(lookupProcFn(CString(k)), nullptr) << k;
    // Of these, only the claim service date is left alone in remittance-adjustment mode.
    for (const ProcFnEntry& e : claimStateFns())
        EXPECT_EQ((e.flags & PF_SKIP_IN_REMIT_ADJUST) != 0, std::string(e.key) == "SETCLAIMSVCDATE") << e.key;
}

TEST(Registry, CheckTableHoldsTheFiftyNineChecksInOrder) {
    const std::vector<std::string> kCheckKeys = {
        "ZEROCLAIMCHARGECHK", "CLAIMADJCODECHK", "NINETYDAYCHK", "VALIDDATECHK", "GSLEVELEQ0CHK", "GSLEVELEQ1CHK",
        "VERIFYPARAMGS03CHK", "FOURDIGITCHK", "NOTNULLNLESSTHAN3CHARCHK", "LESSTHAN3CHARCHK", "ISALEVELEQ0CHK",
        "TRANSMISSIONIDCHK", "ISALEVELEQ1CHK", "MEDICAIDIDCHK", "STLEVELEQ0CHK", "STLEVELEQ1CHK", "WARNIF0CHK",
        "NULLCHK", "TOTDETAILCHARGEEQCLAIMCHARGE", "INSTYPECHK", "INSTYPEPLUSNULLCHK", "LICTYPECHK", "TAXTYPECHK",
        "LICIDCHK", "TAXIDCHK", "ATLEAST6DIGITCHK", "TWODIGITCHK", "NUMERICCHK", "ONEDIGITCHK", "MEDICAREIDCHK",
        "DUPLICATEBILLCHK", "MEDICARELICIDCHK", "VALIDATEIDCHK", "LESSTHAN10CHARCHK", "THREEDIGITCHK",
        "PARMVALUEFAILED", "MORETHANCHARGED", "PRACTICENAMECHK", "ZEROFILLCHK", "NOMORETHANTWO", "EXACTLYTWO",
        "FINDERRORKEYWORD", "FINDSPECIALCHAR", "NPIWITHOUTNPIIDCHK", "CHKYESNO", "EPSDTREFCHK",
        "TAXIDCHKHANDLINGNONPI", "NULLCHKHANDLINGNONPI", "TOTDETAILPAYEQCLAIMPAY", "TOTLINEPARTSEQDETAILCHARGE",
        "INSMUSTBESELFINSURED", "MUSTBE2IFCLINIC", "NINEDIGIT5010CHK", "MISSINGSECONDARYMCARERSN", "NDC_UOM_CHECK",
        "NDC_UOM_EMPTY", "WC_NEEDS_EMPLOYER_REL", "WC_NEEDS_ALL_REQ", "AUTONEEDSAUTH"};
    // Checks the expected list itself first, so a slip in editing it is not mistaken for a
    // registry fault.
    ASSERT_EQ(kCheckKeys.size(), 59u);
    std::vector<std::string> keys;
    vqtest::ensureNameTables();
    for (const ErrFnEntry& e : checkFunctions()) {
        keys.push_back(e.key);
        // Fatal rather than EXPECT because the next line reads the name, which must not be null.
        ASSERT_NE(e.name, nullptr) << e.key;
        EXPECT_EQ(e.key, vq::upper(e.name));
        EXPECT_NE(e.fn, nullptr) << e.key;
        // Lookup by key must return this very entry's function, so another entry answering to the
        // same key with a different function would fail here.
        EXPECT_EQ(lookupErrFn(CString(e.key)), e.fn) << e.key;
    }
    // TESTCHECK is absent from the list, so checks added through addErrFnNames must not appear in
    // checkFunctions() when the binding tests ran earlier in the same process.
    EXPECT_EQ(keys, kCheckKeys);
}
