// The billing-file reader, the segment parser and the processing run on a
// fuzzed billing file, with the demo tables and parameters. What must hold:
// every segment the reader returns keeps its values within its element and
// component counts; the read-ahead gives what the synchronous reader gives
// (segments, line numbers, look-aheads, errors); a file the check
// refuses is left byte for byte as it was, the tracker too; whenever the
// check accepts a file it accepts the rewrite of it, which the run then
// reads as checked; a run that writes a claim file
// writes one sound interchange whose ISA13 is the run's transmission id;
// the tracker keeps a nine-digit number; no temporary file stays behind.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/billfile.h"
#include "engine/loop.h"
#include "engine/structure.h"
#include "fuzz/envelope_check.h"
#include "fuzz/fuzz_env.h"
#include "platform/app_services.h"
#include "support/reader_compare.h"
#include "tables/globals.h"

namespace {

const char* kTracker = "000000041\r\n";

bool noTempFiles(const std::string& dir) {
    for (const auto& e : vqfuzz::fs::directory_iterator(dir))
        if (e.path().filename().string().find(".tmp") != std::string::npos) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vqfuzz::setUpDemoRun();
    // The run's read-ahead makes its batches on this thread: coverage counted
    // from two threads at once would make runs differ.
    vq::setBillReadAheadThread(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vqfuzz;
    Scratch& s = scratch();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string bill = s.root + "/bill.txt", tracker = s.data + "/LastTransmissionIDUsed.bin";
    const std::string stem = s.out + "/run";
    spill(bill, input);
    spill(tracker, kTracker);
    for (const char* ext : {".clm", ".cli", ".err.html", ".rpt.html"}) std::remove((stem + ext).c_str());

    // The reader on its own: every segment it hands out, parsed again.
    {
        CBillFile reader;
        reader.reset();
        reader.assocCfgParam(&CConfigParam);
        if (reader.open(CString(bill)) == BILL_FILE_VALID && reader.setSeparators() == BILL_FILE_VALID) {
            Segment seg;
            for (int n = 0; n < 100000 && reader.getNxtSeg(seg, 0) > 0; ++n) {
                if (seg.iLastField < 0 || seg.iLastField > kMaxElements) fail("element count out of range");
                for (int e = 1; e <= kMaxElements; ++e) {
                    const Field& f = seg[e];
                    if (f.iLastSubField < 0 || f.iLastSubField > kMaxComponents) fail("component count out of range");
                    for (int c = 0; c <= kMaxComponents; ++c)
                        if (!f[c].IsEmpty() && (e > seg.iLastField || c > f.iLastSubField))
                            fail("a value outside the element and component counts");
                }
                seg.clearUsed();
            }
        }
    }
    // The read-ahead gives what the synchronous reader gives, through reads
    // and look-aheads drawn from the input's size.
    {
        const std::string why = vqtest::compareReaders(bill, &CConfigParam, static_cast<std::uint32_t>(size), false);
        vq::setSystemErrorHook([](const std::string&) {});
        if (!why.empty()) fail("the read-ahead differs from the synchronous reader: " + why);
    }

    // The run as vqrun makes it.
    CCurBillFile.reset();
    CCurBillFile.assocCfgParam(&CConfigParam);
    if (CCurBillFile.open(CString(bill)) != BILL_FILE_VALID) fail("the billing file cannot be opened");
    T_BILL_FILE_STATE state = CCurBillFile.isValid();
    CCurBillFile.close();
    if (state != BILL_FILE_VALID) {
        if (slurp(bill) != input) fail("a refused billing file was changed");
        return 0;
    }
    // The check, then the rewrite that waits for it. "Process" runs the check
    // on a thread of its own; here it runs first, on this thread, because
    // coverage counted from two threads at once would make runs differ.
    const StructureVerdict verdict = checkX12Structure(CString(bill), "billing file", vq::separatorsOf(CConfigParam).element[0]);
    int code = CCurBillFile.preProcess(sTransIDTrackerFilename, [&]() -> const StructureVerdict& { return verdict; });
    std::string after = slurp(tracker);
    if (!verdict.refusal.IsEmpty()) {
        if (code != CPY_FAILED) fail("the rewrite of a refused file went on");
        if (slurp(bill) != input) fail("a billing file the check refused was changed");
        if (after != kTracker) fail("a billing file the check refused moved the tracker");
        return 0;
    }
    const bool rewritten = code != CPY_FAILED && code != CPY_NO_TRANS_ID;
    if (rewritten && verdict.rewriteKeepsEnvelopes) {
        StructureVerdict again = checkX12Structure(CString(bill), "billing file", verdict.elementSep);
        if (!again.refusal.IsEmpty()) fail("the check accepts a file but not its rewrite: " + again.refusal.str());
        if (CCurBillFile.open(CString(bill)) != BILL_FILE_VALID || !CCurBillFile.openIsCheckedRewrite(verdict.elementSep))
            fail("the rewrite just committed is not taken as checked");
        CCurBillFile.close();
    }
    if (after.size() < 9 || after.substr(0, 9).find_first_not_of("0123456789") != std::string::npos)
        fail("the tracker no longer holds a number: " + after);
    if (code == CPY_FAILED || code == CPY_NO_TRANS_ID) {
        if (slurp(bill) != input) fail("a billing file whose rewrite failed was changed");
        return 0;
    }
    sCurBillFilename = CCurBillFile.getName();
    sCurXmitFilename = CString(stem + ".clm");
    sCurBillIdxFilename = CString(stem + ".cli");
    sCurErrFilename = CString(stem + ".err.html");
    sCurRptFilename = CString(stem + ".rpt.html");
    sCurBillCpyFilename = CString(s.root + "/bill.cpy");
    // No status line: its updates follow the wall clock, and coverage that
    // follows the machine's speed would make runs of one seed differ.
    CString result = ProcessBillFile(nullptr);
    std::string clm = stem + ".clm";
    if (fs::exists(clm)) {
        if (result.Left(13) != "Valid Claims:") fail("a claim file was left by a failed run: " + result.str());
        std::string text = slurp(clm);
        std::string why = vqtest::checkInterchange(text, true);
        if (!why.empty()) fail("the claim file is not one sound interchange: " + why);
    }
    if (!noTempFiles(s.out) || !noTempFiles(s.root) || !noTempFiles(s.data)) fail("a temporary file was left behind");
    return 0;
}
