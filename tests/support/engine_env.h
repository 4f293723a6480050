// Runs ProcessBillFile on text fixtures with a given segment-id file and
// parameters, in a scratch data folder.
#pragma once

#include <string>
#include <vector>

#include "config/cfgparam.h"
#include "engine/billfile.h"
#include "engine/binding.h"
#include "engine/checks.h"
#include "engine/loop.h"
#include "platform/app_services.h"
#include "procfn/registry.h"
#include "support/testenv.h"
#include "support/x12check.h"
#include "tables/globals.h"

namespace vqtest {

inline const char* kStdSegTable =
    "29,ISA,-,-,-,-,-,-,-\n17,GS,-,-,-,-,-,-,-\n71,ST,-,-,-,-,-,-,-\n5,BHT,-,-,-,-,-,-,-\n"
    "40,NM1,41,-,-,-,-,-,-\n41,PER,-,41,-,-,-,-,-\n53,NM1,40,-,-,-,-,-,-\n1,HL,-,-,-,-,-,-,-\n"
    "19,CLM,-,-,-,-,-,-,-\n70,SE,-,-,-,-,-,-,-\n16,GE,-,-,-,-,-,-,-\n28,IEA,-,-,-,-,-,-,-\n"
    "99,DEFAULT,-,-,-,-,-,-,-\n";

inline const char* kStdProcs =
    "29:13:0:SAVETRANSMISSIONID\n17:6:0:SETTRANSMISSIONID\n71:2:0:SETTRANSMISSIONID\n71:1:0:INCNUMBILLS\n"
    "19:1:0:INCNUMCLAIMS\n19:2:0:SAVECLAIMCHARGE\n";

inline std::string segmentIdFile(const std::string& procs, const std::string& checks,
                                 const std::string& table = kStdSegTable) {
    return "<START_SEG_ID_TABLE>\n" + table + "<END_SEG_ID_TABLE>\n<START_SEG_PROC_FN_TABLE>\n" + procs +
           "<END_SEG_PROC_FN_TABLE>\n<START_SEG_ERR_FN_TABLE>\n" + checks + "<END_SEG_ERR_FN_TABLE>\n";
}

inline const char* kIsa =
    "ISA*00*          *00*          *ZZ*SUBMITTER01    *ZZ*RECEIVER01     *261221*1200*^*00501*000000777*0*T*:~";

// One bill (ST..SE) with a claim whose CLM01 is id and CLM02 is charge.
inline std::string bill(const std::string& id, const std::string& charge = "10") {
    return "ST*837*" + id + "*005010X222A1~BHT*0019*00*" + id + "*20261221*1200*CH~NM1*41*2*SUBMITTER~"
           "PER*IC*ME~NM1*40*2*RECEIVER~HL*1**20*1~NM1*85*2*PROVIDER~CLM*" + id + "*" + charge +
           "***11:B:1~SV1*HC:99213*" + charge + "*UN*1~SE*10*" + id + "~";
}

inline void loadParams(const std::vector<ConfigParam::CfgRecord>& extra = {}) {
    std::vector<ConfigParam::CfgRecord> recs = {
        {"ANSICOMPONENT", "*", "c"}, {"ANSIELEMENT", ":", "c"}, {"ANSILINEEND", "~", "c"},
        {"SPECID", "005010X222A1", "c"}, {"NAME", "Test Practice", "c"}};
    recs.insert(recs.end(), extra.begin(), extra.end());
    CConfigParam.load("c", "P", "I", recs);
}

// Fills the name tables once; tests may add their own functions beside.
// Each table on its own: a test may have filled only the processing one.
inline void ensureNameTables() {
    if (!lookupErrFn("NULLCHK")) initializeErrFnNameTbl();
    if (!lookupProcFn("SAVETRANSMISSIONID")) initializeProcFnNameTbl();
}

// Every claim file a run of these tests writes is kept and read by the
// independent X12 parser once the tests of the program have run.
struct ClaimFileCheck : ::testing::Environment {
    static TempDir& copies() {
        static TempDir d;
        return d;
    }
    static std::vector<std::string>& files() {
        static std::vector<std::string> f;
        return f;
    }
    static void keep(const std::string& claimFile) {
        if (!exists(claimFile)) return;
        files().push_back(copies().write("claim" + std::to_string(files().size()) + ".clm", readFile(claimFile)));
    }
    void TearDown() override { x12check(files()); }
};
inline const bool kClaimFileCheckRegistered = (::testing::AddGlobalTestEnvironment(new ClaimFileCheck), true);

struct EngineRun {
    TempDir dir;
    std::string stem;
    CString result;

    explicit EngineRun(const std::string& segIdFile) {
        dir.write("data/SegmentID.ctl", segIdFile);
        setDataFolder(CString(dir.file("data")));
        ensureNameTables();
        if (CConfigParam.count() == 0) loadParams();
        CCurBillFile.reset();
        CCurBillFile.assocCfgParam(&CConfigParam);
        initializeProcFnTbl();
        initializeErrFnTbl();
        stem = dir.file("out/000000777");
        std::filesystem::create_directories(dir.file("out"));
        sCurXmitFilename = CString(stem + ".clm");
        sCurBillIdxFilename = CString(stem + ".cli");
        sCurErrFilename = CString(stem + ".err.html");
        sCurRptFilename = CString(stem + ".rpt.html");
    }
    CString run(const std::string& billText) {
        sCurBillFilename = CString(dir.write("bill.txt", billText));
        vq::NullAppServices app;
        result = ProcessBillFile(&app);
        // Only a claim file the run wrote: one of an earlier run may stand.
        if (lastRunOutcome().claimWritten) ClaimFileCheck::keep(stem + ".clm");
        return result;
    }
    std::string claim() const { return readFile(stem + ".clm"); }
    std::string index() const { return readFile(stem + ".cli"); }
    bool hasClaim() const { return exists(stem + ".clm"); }
};

// Segments of a claim file, split at "~".
inline std::vector<std::string> segments(const std::string& text) {
    std::vector<std::string> out;
    std::size_t s = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '~') {
            out.push_back(text.substr(s, i - s));
            s = i + 1;
        }
    return out;
}

}  // namespace vqtest
