/*
 * Loads the TCN table from its control-file section and finds rows by member id and service date.
 * Rows stay in file order in a vector, while a hash map from the joined key to the row index saves
 * find a scan of up to 12000 rows.
 */
#include "tables/tcn.h"

#include "tables/ctlfile.h"
#include "tables/section_rows.h"
#include "tables/strutil.h"

stTCNAdjustTbl stTCNTbl;

namespace {
// The separator keeps the parts apart: without it "12" with "3" and "1" with "23" would share the
// key "123".
std::string memberDateKey(const CString& member, const CString& date) { return member.str() + '\x1f' + date.str(); }
}  // namespace

void stTCNAdjustTbl::reset() {
    count = 0;
    rows.clear();
    firstByMemberDate.clear();
}

int stTCNAdjustTbl::find(const CString& memberId, const CString& serviceDate) const {
    auto it = firstByMemberDate.find(memberDateKey(memberId, serviceDate));
    return it == firstByMemberDate.end() ? -1 : it->second;
}

void loadTCNCtlTbl(CString fileName) {
    stTCNAdjustTbl& t = stTCNTbl;
    t.reset();
    bool full = false;
    bool opened = vq::forEachSectionLine(fileName, "<START_TCN_CTL>", "<END_TCN_CTL>", [&](const CString& line) {
        if (t.count >= stTCNAdjustTbl::kCapacity) {
            full = true;
            return false;
        }
        auto v = vq::splitValues<7>(line, ',');
        if (v[0].IsEmpty()) return true;
        // emplace leaves an existing key alone, so a repeated member and date still leads to the
        // first row. It must run before the increment, while count equals the index of the row
        // pushed next.
        t.firstByMemberDate.emplace(memberDateKey(v[1], v[2]), t.count);
        t.rows.push_back(TCNRow{v[0], v[1], v[2], v[3], v[4], v[5], v[6]});
        ++t.count;
        return true;
    });
    if (!opened) outputSystemError("Cannot open TCN  control file " + fileName);
    if (full)
        outputSystemError(CString("TCN table is full (") + IntToCString(stTCNAdjustTbl::kCapacity) +
                          " rows).  Further lines are ignored.  File " + fileName);
}
