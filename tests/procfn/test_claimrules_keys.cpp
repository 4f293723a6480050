// The key tables of the patient-relationship, workers' compensation and
// auto accident, deletion and version-rule families against the full list of
// their keys, with the functions that return at once in remittance-
// adjustment mode.
#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>
#include <vector>

#include "engine/binding.h"
#include "platform/CString.h"
#include "procfn/registry.h"
#include "support/engine_env.h"

namespace {

// Rows that give only a key and a flag leave name null. holdFamily then skips the exact-spelling
// comparison but still compares the upper-cased function name with the key.
struct Key {
    const char* key;
    bool skipInRemit;
    const char* name = nullptr;  // the function's name, where it is fixed
};

// Compares the family with the list row by row, so order counts as well as content: a function
// added to a family needs its row here at the same position. The ASSERTs leave only this helper,
// and the calling test goes on after it.
void holdFamily(std::span<const ProcFnEntry> family, const std::vector<Key>& expected) {
    vqtest::ensureNameTables();
    // Must come before the loop, which indexes family by the length of expected and would run past
    // the end of a shorter family.
    ASSERT_EQ(family.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ProcFnEntry& e = family[i];
        const Key& k = expected[i];
        EXPECT_STREQ(e.key, k.key);
        // Masks out the one flag, so other bits in flags do not matter. The comparison works both
        // ways: a missing flag fails just as a surplus one does.
        EXPECT_EQ((e.flags & PF_SKIP_IN_REMIT_ADJUST) != 0, k.skipInRemit) << k.key;
        if (k.name) {
            EXPECT_STREQ(e.name, k.name) << k.key;
        }
        // Keys are the function names in capitals, for example deleteIf5010withNPI gives
        // DELETEIF5010WITHNPI.
        std::string upper = vq::upper(e.name);
        if (std::string(e.key) == "SETORD8IFCLINIC5010")
            EXPECT_EQ(upper, "SETTORD8IFCLINIC5010");  // the one key that is not its name upper-cased
        else
            EXPECT_EQ(upper, e.key);
        // The lookup goes through the global name table and not through the family array, so a key
        // that another function has taken there shows up as a different fn.
        const ProcFnEntry* reg = lookupProcFnEntry(CString(k.key));
        ASSERT_NE(reg, nullptr) << k.key << " is not in the name table";
        EXPECT_EQ(reg->fn, e.fn) << k.key << " is registered to another function";
    }
}

}  // namespace

// No names are fixed for this family, so a change of capitals alone in a function name passes
// here.
TEST(ClaimRuleKeys, PatientRelationshipFamily) {
    holdFamily(patRelFns(), {
        {"SETPATRELCODE", false}, {"SETPATRELFORHL", false}, {"SETSBRPATREL", false},
        {"SETSBROTHERPATREL", true}, {"DELETEIFNOTSELF", true}, {"DELETEIFNOTLVL3", true},
        {"DETERMINEKEEPINSUREDADD", true}, {"DETERMINEKEEPINSUREDDMG", true}, {"RESETSBRTYPES", false},
        {"SETPATNAMEIFNEEDED", false}, {"SETPATADD1IFNEEDED", false}, {"SETPATADD2IFNEEDED", false},
        {"SETPATCITYIFNEEDED", false}, {"SETPATSTATEIFNEEDED", false}, {"SETPATZIPIFNEEDED", false},
    });
}

// DELETEIFWC is the one function of this family that is skipped in remittance-adjustment mode; the
// setters, resets and the counter run in both modes.
TEST(ClaimRuleKeys, WorkersCompAndAutoAccidentFamily) {
    holdFamily(wcAutoFns(), {
        {"RESETINSUREDENTITY", false}, {"RESETINSUREDNAME", false}, {"RESETINSUREDTYPE", false},
        {"RESETTOBLANKFORWC", false}, {"RESETRELATEDCAUSES", false}, {"RESETADDSTATEFORAUTO", false},
        {"RESETDATETYPE", false}, {"RESETINSNAME", false}, {"DELETEIFWC", true}, {"SETSSDEFAULT", false},
        {"SETAUTHDEFAULT", false}, {"INCREMENTWCREQ", false}, {"SETPRIMARYID", false},
    });
}

// The names are spelled out because their capitals follow no single pattern (DeleteIfDME,
// deleteIf5010withNPI, deleteIfNotBillGroupORPayTo), and the upper-cased comparison alone would
// not notice a change in them.
TEST(ClaimRuleKeys, DeletionFamily) {
    holdFamily(deletionFns(), {
        {"DELETEIFNOTBILLGROUP", true, "deleteIfNotBillGroup"},
        {"DELETEIFNOTBILLGROUPORPAYTO", true, "deleteIfNotBillGroupORPayTo"},
        {"DELETEIFNOREFERRING", true, "deleteIfNoReferring"},
        {"DELETEIFNOATTENDING", true, "deleteIfNoAttending"},
        {"DELETEIFNOSUPERVISING", true, "deleteIfNoSupervising"},
        {"DELETEIFNOSUPERVISINGID", true, "deleteIfNoSupervisingID"},
        {"DELETEIFNOT5010ORMEDICARE", true, "DeleteIfNot5010OrMedicare"},
        {"DELETEIF5010", true, "deleteIf5010"},
        {"DELETEIF4010", true, "deleteIf4010"},
        {"DELETEIFCLINICNOT5010", true, "deleteIfClinicNot5010"},
        {"DELETEIFCLINIC5010", true, "deleteIfClinic5010"},
        {"DELETEIFNOTCLINIC", true, "deleteIfNotClinic"},
        {"DELETEIF5010WITHNPI", true, "deleteIf5010withNPI"},
        {"DELETEIF5010NONPI", false, "deleteIf5010NoNPI"},
        {"DELETEIFNONOTE", true, "deleteIfNoNote"},
        {"DELETEIFNOTAXONOMY", true, "deleteIfNoTaxonomy"},
        {"DELETEIFDME", true, "DeleteIfDME"},
        {"DELETEIFPODIATRYNOTMEDICARE", false, "deleteIfPodiatryNotMedicare"},
        {"CLEARIF5010", true, "clearIf5010"},
        {"CLEARIF5010MEDICAID", false, "clearIf5010Medicaid"},
        {"CLEARIFBLUE", false, "clearIfBlue"},
        {"CLEARIFCOMM", false, "clearIfComm"},
        {"TURNPAYTOOFF", false, "turnPayToOff"},
    });
}

// The name setToRD8IfClinic5010 upper-cases to SETTORD8IFCLINIC5010, while its key has one T less.
TEST(ClaimRuleKeys, VersionRuleFamilyWithTheIrregularKey) {
    holdFamily(versionRuleFns(), {
        {"SETTODIF5010", false, "setToDif5010"},
        {"SETTODNIF5010", true, "settoDNif5010"},
        {"SETFACNM1CODE", false, "setFacNM1Code"},
        {"SETFACCODEQUALIF", false, "setFacCodeQualif"},
        {"SETPATIENTSIGSOURCE", false, "setPatientSigSource"},
        {"GS03RESET5010VAL", false, "GS03Reset5010Val"},
        {"SETORD8IFCLINIC5010", true, "setToRD8IfClinic5010"},
        {"SETTODATERANGEIFCLINIC5010", true, "setToDateRangeIfClinic5010"},
        {"SETTONULLIFCLINIC5010", false, "setToNullIfClinic5010"},
        {"SETHCIFCLINIC5010", false, "setHCIfClinic5010"},
        {"SETLUASG2", false, "setLUasG2"},
        {"RESETLOCATORPROVID", false, "resetLocatorProvID"},
    });
    // An empty name table would also answer null, so the tables are filled first; otherwise the
    // check below could pass without proving anything.
    vqtest::ensureNameTables();
    EXPECT_EQ(lookupProcFnEntry("SETTORD8IFCLINIC5010"), nullptr);  // the regular spelling is not a key
}
