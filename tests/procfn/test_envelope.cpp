/*
 * Calls the envelope functions by key and compares the exact text that comes back, padding blanks
 * included, because ISA elements have fixed widths. Parameters and variables are set per case,
 * while the running numbers live in globals that each call may move on, so in the numbering tests
 * the order of calls matters. Start functions set such a number and increment functions advance
 * it; for batch and ST numbers this happens only when the value begins with RPL. The last test
 * checks that the keys are registered and carry no flags.
 */
#include <gtest/gtest.h>

#include "engine/state.h"
#include "procfn/envelope.h"
#include "procfn/procfn_env.h"

using vqtest::callFn;
using vqtest::Params;
using vqtest::setParams;

namespace {

// Expected ISA06 when the file, the override and the default are all absent: fifteen blanks, not
// an empty text.
const std::string k15(15, ' ');

class EnvelopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The name table is filled once per process. The lookup of one known key tells whether
        // another test has already done it.
        if (!lookupProcFn("SAVETRANSMISSIONID")) initializeProcFnNameTbl();
        setParams({{"SPECID", "005010X222A1"}, {"ANSIELEMENT", ":"}});
        vqtest::setVars({});
        // These globals outlive a test, so numbers and bill ids left by the one before are cleared
        // here.
        sTransmissionID.Empty();
        sBatchNum6.Empty();
        sBatchNum9.Empty();
        intSTNum = 0;
        iHLNum = 0;
        iBHTCount = 0;
        sOneBatch = "YES";
        sBillNo.Empty();
        sSTBillNo.Empty();
    }
};

// The expected text is a std::string so that rows can append a counted run of blanks.
struct FieldCase {
    const char* key;
    Params params;
    const char* in;
    std::string out;
};

}  // namespace

TEST_F(EnvelopeTest, IsaElementsGetTheirWidthsAndDefaults) {
    const Params spec5010 = {{"SPECID", "005010X222A1"}};
    // Short values are padded on the right and long ones cut: twelve letters become ten in ISA02.
    // ISA06 takes the override first, then the file's value, then the default. SETISA11 writes "^"
    // for the full 005010 id but leaves "U" for the bare "00501". SETISA12 takes the first five
    // characters of SPECID and does not pad, so "004" stays three long until FMTISA12 widens it.
    const FieldCase cases[] = {
        {"FMTISA01", {}, "0", "0 "},
        {"FMTISA02", {}, "", std::string(10, ' ')},
        {"FMTISA02", {}, "ABCDEFGHIJKL", "ABCDEFGHIJ"},
        {"FMTISA03", {}, "00", "00"},
        {"FMTISA04", {}, "PW", "PW        "},
        {"ISA05IFNULL", {{"SENDTYPE_ISA05", "zz"}}, "", "ZZ"},
        {"ISA05IFNULL", {{"SENDTYPE_ISA05", "ZZ"}}, "01", "01"},
        {"ISA05IFNULL", {{"SENDTYPE_ISA05", "ZZ"}}, " ", "  "},  // a blank is a value
        // The override replaces a value the file carries; without it a
        // value is kept and only padded.
        {"ISA06IFNULL", {{"SENDID_ISA06_OVR", "over"}, {"SENDID_ISA06", "dflt"}}, "FILEID", "OVER" + std::string(11, ' ')},
        {"ISA06IFNULL", {{"SENDID_ISA06", "dflt"}}, "FILEID", "FILEID" + std::string(9, ' ')},
        {"ISA06IFNULL", {{"SENDID_ISA06", "dflt"}}, "", "DFLT" + std::string(11, ' ')},
        {"ISA06IFNULL", {}, "", k15},
        {"ISA06IFNULL", {}, "1234567890123456", "123456789012345"},
        {"ISA07IFNULL", {{"RECTYPE", "27"}}, "", "27"},
        {"ISA07IFNULL", {{"RECTYPE", "27"}}, "ZZ", "ZZ"},
        {"ISA08IFNULL", {{"RECNAME_ISA08", "payer"}}, "", "PAYER" + std::string(10, ' ')},
        {"ISA08IFNULL", {{"RECNAME_ISA08", "payer"}}, "OWN", "OWN" + std::string(12, ' ')},
        {"FMTISA09", {}, "2612211", "261221"},
        {"FMTISA10", {}, "17", "17  "},
        {"SETISA11", spec5010, "U", "^"},
        {"SETISA11", {{"SPECID", "004010X098A1"}}, "UX", "UX"},
        {"SETISA11", {{"SPECID", "00501"}}, "U", "U"},
        {"FMTISA11", {}, "UX", "U"},
        {"SETISA12", spec5010, "00401", "00501"},
        {"SETISA12", {{"SPECID", "004"}}, "00401", "004"},
        {"SETISA12", {}, "00401", ""},
        {"FMTISA12", {}, "004", "004  "},
        {"FMTISA14", {}, "01", "0"},
        {"TESTFLAGIFNULL", {{"TEST", "t"}}, "", "T"},
        {"TESTFLAGIFNULL", {{"TEST", "T"}}, "P", "P"},
        {"TESTFLAGIFNULL", {}, "", " "},
        {"FMTISA16", {{"ANSIELEMENT", ":"}}, ">", ":"},
        {"FMTISA16", {{"ANSIELEMENT", ">>"}}, ":", ">"},
        {"FMTISA16", {}, ":", " "},
        {"SETSTSPECID", spec5010, "004010X098A1", "005010X222A1"},
        {"SETSTSPECID", {{"SPECID", "004010X098A1"}}, "OWN", "OWN"},
    };
    for (const FieldCase& c : cases) {
        // Each row brings its full parameter set; a row with {} must not see the values of the row
        // before.
        setParams(c.params);
        EXPECT_EQ(callFn(c.key, c.in).str(), c.out) << c.key << " of \"" << c.in << "\"";
    }
}

TEST_F(EnvelopeTest, TransmissionIdIsNineDigits) {
    // Short ids are filled with zeros on the left, and of long ones the last nine digits stay:
    // "1234567890" loses its leading 1.
    const std::pair<const char*, const char*> cases[] = {
        {"815", "000000815"}, {"1234567890", "234567890"}, {"000000815", "000000815"}, {"", "000000000"}};
    for (auto [in, out] : cases) {
        EXPECT_EQ(callFn("SAVETRANSMISSIONID", in), out) << in;
        EXPECT_EQ(sTransmissionID, out);
        // The saved id replaces whatever text the element holds.
        EXPECT_EQ(callFn("SETTRANSMISSIONID", "anything"), out);
    }
}

TEST_F(EnvelopeTest, BatchNumberSixStartsAndIncrements) {
    vqtest::setVars({"<BILLNO>004711"});
    sTransmissionID = "000000815";
    // The last three digits of the start value, zero-filled, become the prefix, and a three-digit
    // count of 000 follows: "20231" gives 231000.
    const std::pair<const char*, const char*> starts[] = {{"20231", "231"}, {"7", "007"}};
    for (auto [start, prefix] : starts) {
        EXPECT_EQ(callFn("STARTBATCHNUM6", start), start);  // the value itself is unchanged
        EXPECT_EQ(sBatchNum6, std::string(prefix) + "000");
        // Only an "RPL" value is replaced, and only then does the number move.
        EXPECT_EQ(callFn("INCREMENTBATCHNUM6", "ABC"), "ABC");
        EXPECT_EQ(sBatchNum6, std::string(prefix) + "000");
        // The number is advanced first and then written with the bill number, without its leading
        // zeros, and the transmission id.
        EXPECT_EQ(callFn("INCREMENTBATCHNUM6", "RPL"), std::string(prefix) + "001 4711 000000815");
        EXPECT_EQ(sBatchNum6, std::string(prefix) + "001");
    }
    // An unstarted number counts from zero; 999999 wraps to six zeros.
    sBatchNum6.Empty();
    // Only the first six characters are compared, since the bill and transmission ids follow them.
    // "RPLX" shows that starting with RPL is enough.
    EXPECT_EQ(callFn("INCREMENTBATCHNUM6", "RPLX").Left(6), "000001");
    sBatchNum6 = "999999";
    callFn("INCREMENTBATCHNUM6", "RPL");
    EXPECT_EQ(sBatchNum6, "000000");
}

TEST_F(EnvelopeTest, Bht03TextAndItsLimit) {
    sBatchNum6 = "123001";
    sTransmissionID = "000000815";
    vqtest::setVars({"<BILLNO>004711"});
    CString v;
    setBHT03(v);
    EXPECT_EQ(v, "123001 4711 000000815");
    vqtest::setVars({"<BILLNO>0000"});
    // v still holds the previous result; setBHT03 replaces it and does not append.
    setBHT03(v);
    EXPECT_EQ(v, "123001 0 000000815");
    vqtest::setVars({"<BILLNO>12345678901234567890"});
    setBHT03(v);
    // Six digits, a blank, twenty digits and another blank make 28, which leaves room for two
    // digits of the transmission id.
    EXPECT_EQ(v, "123001 12345678901234567890 00");  // cut to 30 characters
    vqtest::setVars({});
    setBHT03(v);
    // An absent bill number is reported, not sent as its name.
    EXPECT_EQ(v, "123001 Bill no missing (<BILLN");
}

TEST_F(EnvelopeTest, BatchNumberNineAndStNumbers) {
    callFn("STARTBATCHNUM9", "1234567");
    // The prefix is six digits long here: the last six of 1234567, then 000.
    EXPECT_EQ(sBatchNum9, "234567000");
    EXPECT_EQ(callFn("INCREMENTBATCHNUM9", "RPL"), "234567001");
    sBatchNum9 = "999999999";
    EXPECT_EQ(callFn("INCREMENTBATCHNUM9", "RPL"), "000000000");
    // A value without RPL passes through and leaves the number where it was, as the next line
    // confirms.
    EXPECT_EQ(callFn("INCREMENTBATCHNUM9", "0001"), "0001");
    EXPECT_EQ(sBatchNum9, "000000000");

    intSTNum = 41;
    EXPECT_EQ(callFn("STARTSTNUM", "X"), "X");
    EXPECT_EQ(intSTNum, 0);
    // The last six characters of the value come first, then the three-digit sequence.
    EXPECT_EQ(callFn("INCREMENTSTNUM", "RPL000123"), "000123001");
    EXPECT_EQ(callFn("INCREMENTSTNUM", "0001"), "0001");
    // The call before used no number, so this is 002. With nothing after RPL, the marker itself is
    // zero-filled to six characters.
    EXPECT_EQ(callFn("INCREMENTSTNUM", "RPL"), "000RPL002");
    intSTNum = 999;
    // 999 moves on to 1000, of which 000 is written.
    EXPECT_EQ(callFn("INCREMENTSTNUM", "RPL000123"), "000123000");  // the sequence keeps its last 3 digits
}

TEST_F(EnvelopeTest, BillNumbersOnlyReplaceRplValues) {
    sBillNo = "B77";
    sSTBillNo = "S88";
    EXPECT_EQ(callFn("OUTPUTBILLNO", "RPLX"), "B77");
    // A number already in the element is kept; "RP" below is one letter short of the marker and
    // stays as well.
    EXPECT_EQ(callFn("OUTPUTBILLNO", "0001"), "0001");
    EXPECT_EQ(callFn("OUTPUTSTBILLNO", "RPL"), "S88");
    EXPECT_EQ(callFn("OUTPUTSTBILLNO", "RP"), "RP");
}

TEST_F(EnvelopeTest, ConfigPrefixIsInsertedOnce) {
    // The word PREFIX is taken off and the configured text put in front, unless the rest already
    // begins with it. In "PREFIXA" the rest is only "A", which is not the whole "AB", so the
    // result is ABA. The marker is case-sensitive, and a value without it is left alone.
    const struct { const char* prefix; const char* in; const char* out; } cases[] = {
        {"AB", "PREFIX12345", "AB12345"}, {"AB", "PREFIXAB12345", "AB12345"}, {"AB", "12345", "12345"},
        {"AB", "PREFIXA", "ABA"},         {"", "PREFIX12345", "12345"},       {"AB", "prefix1", "prefix1"},
    };
    for (const auto& c : cases) {
        setParams({{"PREFIX", c.prefix}});
        EXPECT_EQ(callFn("INSERTCONFIGPREFIX", c.in), c.out) << c.prefix << " " << c.in;
    }
}

TEST_F(EnvelopeTest, StartHlRestartsOnlyWhereTheSwitchSays) {
    // sOneBatch, batches counted, restart expected
    const struct { const char* oneBatch; int bht; bool restart; } cases[] = {
        {"YES", 1, true}, {"YES", 2, false}, {"NO", 2, true}, {"NO", 1, true},
        {"N", 2, false},  {"", 2, false},    {"no", 2, false},
    };
    for (const auto& c : cases) {
        sOneBatch = c.oneBatch;
        iBHTCount = c.bht;
        iHLNum = 5;
        callFn("STARTHL", "");
        EXPECT_EQ(iHLNum, c.restart ? 0 : 5) << c.oneBatch << " batch " << c.bht;
    }
}

TEST_F(EnvelopeTest, OneBatchSwitchComesFromTheParameter) {
    // The parameter is stored in upper case, which lets a configured "no" match the exact NO that
    // STARTHL looks for.
    setParams({{"ONEBATCH", "no"}});
    callFn("SETONEBATCH", "X");
    EXPECT_EQ(sOneBatch, "NO");
    // The empty set removes ONEBATCH, so the switch becomes empty and does not keep its earlier
    // NO.
    setParams({});
    callFn("SETONEBATCH", "X");
    EXPECT_EQ(sOneBatch, "");
    callFn("INCREMENTBHTCOUNT", "X");
    callFn("INCREMENTBHTCOUNT", "X");
    EXPECT_EQ(iBHTCount, 2);
}

TEST_F(EnvelopeTest, HlNumbersSkipDroppedSegments) {
    EXPECT_EQ(callFn("INCREMENTHL", "1"), "1");
    // The file's own number is replaced by the running count, so 7 becomes 2.
    EXPECT_EQ(callFn("INCREMENTHL", "7"), "2");
    EXPECT_EQ(callFn("SETPARENTHLBACK1", "1"), "1");
    // "<<" marks a segment to be dropped; counting it would leave a gap between 2 and the 3 that
    // follows.
    EXPECT_EQ(callFn("INCREMENTHL", "<<"), "<<");  // dropped: no number used
    EXPECT_EQ(iHLNum, 2);
    EXPECT_EQ(callFn("INCREMENTHL", "3"), "3");
    // The parent is the current number less one, here 3 - 1, and asking for it does not advance
    // the count.
    EXPECT_EQ(callFn("SETPARENTHLBACK1", ""), "2");
    iHLNum = 0;
    // There is no lower bound: before the first number the result is 0 - 1.
    EXPECT_EQ(callFn("SETPARENTHLBACK1", ""), "-1");
}

TEST_F(EnvelopeTest, EveryEnvelopeAndDefaultKeyIsRegistered) {
    for (const char* key :
         {"FMTISA01", "FMTISA02", "FMTISA03", "FMTISA04", "ISA05IFNULL", "ISA06IFNULL", "ISA07IFNULL", "ISA08IFNULL",
          "FMTISA09", "FMTISA10", "SETISA11", "FMTISA11", "SETISA12", "FMTISA12", "FMTISA14", "TESTFLAGIFNULL",
          "FMTISA16", "SETSTSPECID", "SAVETRANSMISSIONID", "SETTRANSMISSIONID", "STARTBATCHNUM6", "STARTBATCHNUM9",
          "INCREMENTBATCHNUM6", "INCREMENTBATCHNUM9", "STARTSTNUM", "INCREMENTSTNUM", "OUTPUTBILLNO",
          "OUTPUTSTBILLNO", "INSERTCONFIGPREFIX", "SETONEBATCH", "INCREMENTBHTCOUNT", "STARTHL", "INCREMENTHL",
          "SETPARENTHLBACK1", "GS02IFNULL", "GS03IFNULL", "ETINIFNULL", "SPECIDIFNULL", "TECHNAMEIFNULL",
          "TECHPHONEIFNULL", "MEDICAIDPRACIDIFNULL", "SETSUBMITTERNAMEIFNULL", "SETINSPAYORNAMEIFNULL",
          "SETPRACTICETAXTYPEIFNULL", "SETTAXONOMY", "SETREVENUECODE", "SAEXCEPTIONIFNULL", "USEVQSHORTNAMEIFFOUND",
          "SETPARMVALUE"}) {
        const ProcFnEntry* e = lookupProcFnEntry(key);
        // This has to stop the test, since e is dereferenced below.
        ASSERT_NE(e, nullptr) << key;
        // None of these is skipped in remittance-adjustment mode.
        EXPECT_EQ(e->flags, PF_NONE) << key;
    }
}
