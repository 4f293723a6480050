/*
 * Checks the functions that pick a claim's diagnoses and write them, their line pointers and their
 * qualifiers. The first date of service against ICD10_START decides whether the ICD-9 or the
 * ICD-10 variables are read. LOADCLAIMDIAG copies the claim's set into the global sClaimDiag, and
 * the SETDIAGINDEX functions then search that list, so it must be loaded again after the variables
 * or the start date change. The element functions take their position from the global
 * iProcessingFieldNo instead.
 */
#include <gtest/gtest.h>

#include "engine/state.h"
#include "procfn/diagnoses.h"
#include "procfn/family_keys.h"
#include "procfn/procfn_env.h"
#include "tables/varsub.h"

using vqtest::callFn;
using vqtest::Params;
using vqtest::setParams;
using vqtest::setVars;

namespace {

// The functions under test work on global parameters, variables, diagnosis list and field number,
// so each test starts by resetting all four.
class DiagnosesTest : public ::testing::Test {
protected:
    void SetUp() override {
        setParams({{"ICD10_START", "20151001"}});
        setVars({});
        sClaimDiag.fill(CString());
        iProcessingFieldNo = 1;
    }
    // Runs key as if bound to element n.
    static CString onElement(const char* key, int n, CString value) {
        // The function has no argument for its position; it reads this global, so it is set before
        // the call.
        iProcessingFieldNo = n;
        return callFn(key, value);
    }
};

// The day before the start date, so the ICD-9 set applies. Both sets are filled, with different
// codes, to show which one was read.
const std::vector<std::string> kIcd9Claim = {"<FIRSTDOS>20150930", "<CDIAG1>4019", "<CDIAG2>25000",
                                              "<CDIAG3>4280", "<C10DIAG1>I10", "<C10DIAG2>E119"};
// The start date itself already counts as ICD-10. The second ICD-10 code is empty while its ICD-9
// partner is held, which is the case that gives the error text.
const std::vector<std::string> kIcd10Claim = {"<FIRSTDOS>20151001", "<CDIAG1>4019", "<CDIAG2>25000",
                                               "<C10DIAG1>I10", "<C10DIAG2>", "<C10DIAG3>I509"};

}  // namespace

TEST_F(DiagnosesTest, FamilyTableHoldsEveryKey) {
    vqtest::expectFamilyKeys(diagnosisFns(),
                             {"LOADCLAIMDIAG", "SETDIAGINDEX1", "SETDIAGINDEX2", "SETDIAGINDEX3", "SETDIAGINDEX4",
                              "SETDIAGCODEPHYSICIAN", "SETDIAGCODEPHYSICIANBF", "SETDIAGCODECLINIC",
                              "SETDIAGCODECLINICBF", "DELETEIFONLYONEDIAG", "INSERTAIFICD10", "PROCDIAGNOSIS"},
                             {"DELETEIFONLYONEDIAG"});
}

TEST_F(DiagnosesTest, ClaimListComesFromTheSetInUse) {
    setVars(kIcd9Claim);
    EXPECT_EQ(callFn("LOADCLAIMDIAG", "V"), "V");
    EXPECT_EQ(sClaimDiag[0], "4019");
    EXPECT_EQ(sClaimDiag[2], "4280");
    // A diagnosis variable that is absent is stored as empty, not as "NOT FOUND".
    EXPECT_EQ(sClaimDiag[3], "");
    setVars(kIcd10Claim);
    callFn("LOADCLAIMDIAG", "V");
    EXPECT_EQ(sClaimDiag[0], "I10");
    EXPECT_EQ(sClaimDiag[1], "");  // an earlier claim's entries do not survive
    EXPECT_EQ(sClaimDiag[2], "I509");
    EXPECT_EQ(sClaimDiag[11], "");
}

TEST_F(DiagnosesTest, LinePointersIntoTheClaimList) {
    // Entries 5 to 11 are missing on purpose: Z9 must still be found at 12, so a pointer is the
    // field's number and not a count of the codes held. <CDIAG4> repeats <CDIAG1> to show that the
    // lower number wins.
    setVars({"<FIRSTDOS>20150101", "<CDIAG1>A1", "<CDIAG2>B2", "<CDIAG3>C3", "<CDIAG4>A1", "<CDIAG12>Z9",
             "<DIAG1>c3", "<DIAG2>A1", "<DIAG3>X0", "<DIAG4>Z9", "<10DIAG1>B2"});
    callFn("LOADCLAIMDIAG", "");
    EXPECT_EQ(callFn("SETDIAGINDEX1", "OLD"), "3");   // lookups are upper-cased
    EXPECT_EQ(callFn("SETDIAGINDEX2", "OLD"), "1");   // first of two equal entries
    EXPECT_EQ(callFn("SETDIAGINDEX3", "OLD"), "");    // not among the claim's diagnoses
    EXPECT_EQ(callFn("SETDIAGINDEX4", "OLD"), "12");
    // The list has empty entries here, so a plain search for "" would find one of them.
    EXPECT_EQ(getDiagIndex(""), "");                  // an empty code points nowhere
    // setParams replaces the whole set, so the start date is given again. With ONEDIAG the first
    // pointer stays and the other three are emptied, even where the code is in the list.
    setParams({{"ICD10_START", "20151001"}, {"ONEDIAG", "Y"}});
    EXPECT_EQ(callFn("SETDIAGINDEX1", "OLD"), "3");
    for (const char* key : {"SETDIAGINDEX2", "SETDIAGINDEX3", "SETDIAGINDEX4"}) EXPECT_EQ(callFn(key, "OLD"), "") << key;
    // On an ICD-10 claim the line's ICD-10 codes are used; one not held reads empty.
    setParams({{"ICD10_START", "20141001"}});
    callFn("LOADCLAIMDIAG", "");
    // The claim has no ICD-10 codes, so the reloaded list is empty and B2, held as <10DIAG1>, is
    // not found in it.
    EXPECT_EQ(callFn("SETDIAGINDEX1", "OLD"), "");
    setVars({"<FIRSTDOS>20150101", "<C10DIAG1>A1", "<C10DIAG2>B2", "<10DIAG1>B2"});
    callFn("LOADCLAIMDIAG", "");
    EXPECT_EQ(callFn("SETDIAGINDEX1", "OLD"), "2");
    EXPECT_EQ(callFn("SETDIAGINDEX2", "OLD"), "");
}

TEST_F(DiagnosesTest, PhysicianAndClinicElements) {
    setVars(kIcd10Claim);
    // Physician element n takes diagnosis n, but clinic element n takes diagnosis n + 1: clinic
    // element 2 gives I509, the third code. The BF variants write the qualifier where that
    // diagnosis is not empty and otherwise leave the old value.
    const struct { const char* key; int elem; const char* out; } cases[] = {
        {"SETDIAGCODEPHYSICIAN", 1, "I10"},
        {"SETDIAGCODEPHYSICIAN", 2, "ERROR: ICD10 Diagnosis Value missing, but ICD9 value exists"},
        {"SETDIAGCODEPHYSICIAN", 3, "I509"},
        {"SETDIAGCODEPHYSICIAN", 4, ""},
        {"SETDIAGCODEPHYSICIANBF", 1, "BF"},
        {"SETDIAGCODEPHYSICIANBF", 2, "BF"},  // the error text is not empty
        {"SETDIAGCODEPHYSICIANBF", 4, "OLD"},
        {"SETDIAGCODECLINIC", 1, "ERROR: ICD10 Diagnosis Value missing, but ICD9 value exists"},
        {"SETDIAGCODECLINIC", 2, "I509"},
        {"SETDIAGCODECLINIC", 3, ""},
        {"SETDIAGCODECLINICBF", 2, "BF"},
        {"SETDIAGCODECLINICBF", 3, "OLD"},
    };
    for (const auto& c : cases) EXPECT_EQ(onElement(c.key, c.elem, "OLD"), c.out) << c.key << " element " << c.elem;
    // A Medicaid clinic claim carries its diagnosis in the first element only.
    setParams({{"ICD10_START", "20151001"}, {"INSTYPE", "MCDC"}});
    EXPECT_EQ(onElement("SETDIAGCODEPHYSICIAN", 1, "OLD"), "I10");
    // The limit blanks the physician code and also its qualifier, which would otherwise keep "OLD"
    // or become "BF". The clinic functions are not affected.
    EXPECT_EQ(onElement("SETDIAGCODEPHYSICIAN", 3, "OLD"), "");
    EXPECT_EQ(onElement("SETDIAGCODEPHYSICIANBF", 3, "OLD"), "");
    EXPECT_EQ(onElement("SETDIAGCODECLINIC", 2, "OLD"), "I509");
}

TEST_F(DiagnosesTest, DiagnosisSetByCustomFieldAndVersion) {
    // <INSCUST8> "N" takes the line's diagnoses without the claim prefix.
    setVars({"<FIRSTDOS>20150101", "<INSCUST8>n", "<CDIAG1>CLAIM", "<DIAG1>LINE", "<10DIAG2>TEN"});
    // The switch works in lower case too, and <CDIAG1> is passed over although it is held.
    EXPECT_EQ(getDiagnosis(1), "LINE");
    EXPECT_EQ(getDiagnosis(2), "");
    setParams({{"ICD10_START", "20140101"}});
    EXPECT_EQ(getDiagnosis(2), "TEN");
    // The error needs an ICD-9 code in the same position: <DIAG1> is held but <10DIAG1> is not.
    // Position 3 has neither and is simply empty.
    EXPECT_EQ(getDiagnosis(1), "ERROR: ICD10 Diagnosis Value missing, but ICD9 value exists");
    EXPECT_EQ(getDiagnosis(3), "");
}

TEST_F(DiagnosesTest, OnlyOneDiagnosisDropsTheSegment) {
    setVars(kIcd10Claim);  // <C10DIAG2> empty, but <CDIAG2> held: the error text counts as a diagnosis
    EXPECT_EQ(callFn("DELETEIFONLYONEDIAG", "BF"), "BF");
    // The second diagnosis alone decides, so a third ICD-9 code does not save the segment. "<<" is
    // the mark for dropping it.
    setVars({"<FIRSTDOS>20151001", "<C10DIAG1>I10", "<CDIAG3>X"});
    EXPECT_EQ(callFn("DELETEIFONLYONEDIAG", "BF"), "<<");
    setVars({"<FIRSTDOS>20150101", "<CDIAG1>4019", "<C10DIAG2>E119"});  // ICD-9 claim: the ICD-10 set is not read
    EXPECT_EQ(callFn("DELETEIFONLYONEDIAG", "BF"), "<<");
}

TEST_F(DiagnosesTest, IcdTenQualifierGetsAnA) {
    // The start date is inclusive: 20151001 gets the A and 20150930 does not. An empty qualifier
    // stays empty, so no lone "A" is sent.
    const struct { Params params; std::vector<std::string> vars; const char* in; const char* out; } cases[] = {
        {{{"ICD10_START", "20151001"}}, {"<FIRSTDOS>20151001"}, "BK", "ABK"},
        {{{"ICD10_START", "20151001"}}, {"<FIRSTDOS>20151001"}, "BF", "ABF"},
        {{{"ICD10_START", "20151001"}}, {"<FIRSTDOS>20151001"}, "", ""},
        {{{"ICD10_START", "20151001"}}, {"<FIRSTDOS>20150930"}, "BK", "BK"},
        {{{"ICD10_START", "20151001"}}, {}, "BK", "ABK"},  // no first date of service sorts after every date
        {{}, {"<FIRSTDOS>20251001"}, "BK", "BK"},          // no start date: never ICD-10
    };
    for (const auto& c : cases) {
        setParams(c.params);
        setVars(c.vars);
        EXPECT_EQ(callFn("INSERTAIFICD10", c.in), c.out) << ::testing::PrintToString(c.vars) << " / " << c.in;
    }
}

TEST_F(DiagnosesTest, QualifierBecomesAComposite) {
    // The result is the first character, the first character of the separator, then the second
    // character; a third is dropped, so "ABF" gives "A:B". One character gets no separator, and
    // without a separator the second character is dropped too.
    const struct { const char* sep; const char* in; const char* out; } cases[] = {
        {":", "BK", "B:K"}, {":", "ABF", "A:B"}, {":", "B", "B"}, {":", "", ""}, {"", "BK", "B"}, {">~", "BK", "B>K"}};
    for (const auto& c : cases) {
        setParams({{"ANSIELEMENT", c.sep}});
        EXPECT_EQ(callFn("PROCDIAGNOSIS", c.in), c.out) << "'" << c.sep << "' / " << c.in;
    }
}
