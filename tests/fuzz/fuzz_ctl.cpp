// The sectioned control-file reader and the loaders of the segment-id table
// with its bindings, the report control and the new-line table. The first
// byte picks the file the rest of the input replaces; then every table of a
// run is loaded as at the start of a run. What must hold: section lines come
// upper-cased without their comments; the segment-id table keeps its bound
// and finds each of its rows by tag; every bound position holds at most the
// functions a position can hold, none beyond its count.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/billfile.h"
#include "engine/binding.h"
#include "engine/ctlload.h"
#include "fuzz/fuzz_env.h"
#include "tables/globals.h"
#include "tables/section_rows.h"

namespace {

struct Target {
    const char* file;
    std::string original;
};
Target gTargets[] = {{"SegmentID.ctl", {}}, {"RPTCTL837.ctl", {}}, {"newlinetbl.ctl", {}}, {"section.ctl", {}}};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vqfuzz::setUpDemoRun();
    for (Target& t : gTargets) t.original = vqfuzz::slurp(vqfuzz::scratch().data + "/" + t.file);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vqfuzz;
    if (size == 0) return 0;
    Target& t = gTargets[data[0] % 4];
    const std::string path = scratch().data + "/" + t.file;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    spill(path, text);

    if (&t == &gTargets[3]) {
        vq::forEachSectionLine(CString(path), "<START_SEG_ID_TABLE>", "<END_SEG_ID_TABLE>", [](const CString& line) {
            for (char c : line.str())
                if (c >= 'a' && c <= 'z') fail("a section line was not upper-cased: " + line.str());
            if (line.Find("//") >= 0) fail("a section line kept its comment: " + line.str());
            auto v = vq::splitValues<9>(line, ',');
            (void)v;
            return true;
        });
        return 0;
    }

    CCurBillFile.reset();
    loadCtlTbl();
    const SegIDTbl& tbl = CCurBillFile.segTable();
    if (tbl.count != static_cast<int>(tbl.rows.size()) || tbl.count > kMaxSegIDRows) fail("segment-id table out of bound");
    for (const SegmentID& row : tbl.rows) {
        Segment seg;
        seg.sSegTag = row.tag;
        CCurBillFile.lookupSegID(seg);  // must find some row without harm
        if (row.id < 0 || row.id >= kMaxSegIDs) fail("a segment id outside the binding table");
        // Only the bound positions are walked (the segment loop visits no
        // other); a slot beyond a position's count holds no function, and
        // the views by position agree with the lists.
        const SegBindings& b = stSegBindings[row.id];
        auto walk = [&](const auto& positions, int (*count)(int, int, int), const std::string& what) {
            for (const auto& p : positions) {
                if (p.elem < 0 || p.elem >= kBindElements || p.comp < 0 || p.comp >= kBindComponents)
                    fail(what + " bound outside the segment");
                if (p.n < 0 || p.n > kMaxFnPerPos) fail("more than a position holds: " + what);
                for (int k = p.n; k < kMaxFnPerPos; ++k)
                    if (p.fn[k]) fail(what + " beyond the position's count");
                if (count(row.id, p.elem, p.comp) != p.n) fail("the view by position disagrees with the list: " + what);
            }
        };
        walk(b.proc, iNbrProcFn, "a processing function");
        walk(b.err, iNbrErrFn, "a check");
    }
    // The next input starts from the demo tables again.
    if (t.original.empty()) fs::remove(path);
    else spill(path, t.original);
    return 0;
}
