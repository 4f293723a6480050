// Headless driver of the "Process" road, for tests, the benchmark and
// diagnosis: vqrun --data DIR --params FILE --out DIR BILLFILE, or with
// --practice P --ins I in place of --params to take the parameters of that
// practice and insurance from the configuration database named by the data
// folder's "connectionTable.ctl".
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config/cfgparam.h"
#include "config/practice.h"
#include "config/vqsql.h"
#include "engine/billfile.h"
#include "engine/binding.h"
#include "engine/loop.h"
#include "engine/practice_db.h"
#include "platform/app_services.h"
#include "platform/paths.h"
#include "procfn/registry.h"
#include "tables/connection_info.h"
#include "tables/globals.h"

namespace {

// Answers 2, which main returns as the exit code, so a bad command line can be told from a failed
// run, which ends with 1.
int usage() {
    std::fprintf(stderr, "usage: vqrun --data DIR (--params FILE | --practice P --ins I) --out DIR BILLFILE\n");
    return 2;
}

// The transmission id the outputs are named after: ISA13 of the billing file.
bool readTransmissionID(const std::string& billFile, std::string& id, std::string& err) {
    // A reader of its own, so the shared CCurBillFile is not touched; it works with CConfigParam,
    // which main has to fill first.
    CBillFile reader;
    reader.assocCfgParam(&CConfigParam);
    if (reader.open(CString(billFile)) != BILL_FILE_VALID) {
        err = "Cannot open billing file " + billFile;
        return false;
    }
    Segment seg;
    if (reader.getNxtSeg(seg, 0) <= 0 || seg.sSegTag != "ISA") {
        err = "Billing file " + billFile + " does not begin with an ISA segment";
        return false;
    }
    CString v = seg[13][0];
    v.Trim(' ');
    id = v.str();
    if (id.empty()) id = "000000000";
    // The id comes from the content of the billing file and is later joined to the output folder,
    // so this test must stay ahead of that.
    if (!vq::isSafeFileName(id)) {
        err = "ISA13 of " + billFile + " cannot name a file: " + id;
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string data, params, out, bill, practice, ins;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Moves the loop's own index, so an option takes the next word whatever it looks like:
        // after --out, the word -x is a folder name. False when no word follows.
        auto next = [&](std::string& dst) {
            if (i + 1 >= argc) return false;
            dst = argv[++i];
            return true;
        };
        if (a == "--data") { if (!next(data)) return usage(); }
        else if (a == "--params") { if (!next(params)) return usage(); }
        else if (a == "--out") { if (!next(out)) return usage(); }
        else if (a == "--practice") { if (!next(practice)) return usage(); }
        else if (a == "--ins") { if (!next(ins)) return usage(); }
        else if (!a.empty() && a[0] == '-') return usage();
        else bill = a;
    }
    if (data.empty()) data = vq::programFolder() + "data/";
    bool fromDb = !practice.empty() || !ins.empty();
    // Exactly one source of parameters is accepted. With --practice alone, fromDb is true and ins
    // is empty, so usage is shown; the same happens when --params is given as well, or when there
    // is no source at all.
    if (bill.empty() || out.empty() || (fromDb ? practice.empty() || ins.empty() || !params.empty() : params.empty()))
        return usage();

    setDataFolder(CString(data));
    std::string err;
    if (fromDb) {
        loadConnectionInfoTbl(sDfltConnectionInfoTblName);
        sSelectedPractice = CString(practice);
        sSelectedInsurance = CString(ins);
        // A nonzero answer covers a failed connection, a failed query and a pair without rows;
        // only the first leaves a text for takeConnectionFailure.
        if (CConfigParam.loadFromFile(sSelectedPractice, sSelectedInsurance) != 0) {
            std::string box;
            if (takeConnectionFailure(box)) std::fprintf(stderr, "vqrun: Connection Error: %s\n", box.c_str());
            else std::fprintf(stderr, "vqrun: no parameters for practice %s and insurance %s\n", practice.c_str(), ins.c_str());
            return 1;
        }
        // The practice table gives the practice-management catalog.
        CCurPracticeTbl.loadFromFile();
    } else {
        std::vector<ConfigParam::CfgRecord> records;
        if (!vq::readTagValueFile(params, "c", records, &err)) {
            std::fprintf(stderr, "vqrun: %s\n", err.c_str());
            return 1;
        }
        CConfigParam.load("c", "", "", std::move(records));
    }
    installPracticeDbHooks();

    initializeErrFnNameTbl();
    initializeProcFnNameTbl();
    CCurBillFile.reset();
    CCurBillFile.assocCfgParam(&CConfigParam);
    initializeProcFnTbl();
    initializeErrFnTbl();
    // Read without the upper-casing of getVal, since the value is a file path and its case can
    // matter. A missing or empty ERRCTL loads no table.
    CString errCtl = CConfigParam.getValNoCaseChange("ERRCTL");
    if (!errCtl.IsEmpty()) loadErrCtlTbl(CString(vq::resolvePath(errCtl.str(), sDataDir.str())));

    std::string id;
    // Runs before the output folder is made, so a billing file that cannot be read leaves no new
    // folder behind.
    if (!readTransmissionID(bill, id, err)) {
        std::fprintf(stderr, "vqrun: %s\n", err.c_str());
        return 1;
    }
    ::mkdir(out.c_str(), 0755);
    // An id of 000000123 gives 000000123.clm, .cli, .err.html and .rpt.html in the output folder.
    // ProcessBillFile takes no names as arguments, so these globals must be set before it runs.
    std::string stem = vq::joinPath(out, id);
    sCurBillFilename = CString(bill);
    sCurXmitFilename = CString(stem + ".clm");
    sCurBillIdxFilename = CString(stem + ".cli");
    sCurErrFilename = CString(stem + ".err.html");
    sCurRptFilename = CString(stem + ".rpt.html");

    vq::NullAppServices app;
    CString result = ProcessBillFile(&app);
    std::printf("%s\n", result.c_str());
    // Success is known only by the text: the prefix is 13 characters long, and a result that
    // starts otherwise ends with exit code 1.
    if (result.Left(13) != "Valid Claims:") return 1;
    struct stat st;
    bool haveClaim = ::stat(sCurXmitFilename.c_str(), &st) == 0;
    std::printf("claim file:  %s\n", haveClaim ? sCurXmitFilename.c_str() : "(none: no bill was valid)");
    std::printf("index file:  %s\n", sCurBillIdxFilename.c_str());
    std::printf("error report: %s\n", sCurErrFilename.c_str());
    std::printf("claim report: %s\n", sCurRptFilename.c_str());
    return 0;
}
