// Downloaded response files into HTML reports.
#include <unistd.h>

#include <fstream>

#include "config/cfgparam.h"
#include "engine/atomic_ostream.h"
#include "engine/billfile.h"
#include "engine/remit.h"
#include "engine/report.h"
#include "engine/state.h"
#include "engine/writer.h"
#include "platform/paths.h"
#include "tables/ctlfile.h"
#include "tables/globals.h"

namespace {

// The report control table of the data folder named name, or "" when the
// name cannot be a file name there or no such file exists.
std::string reportTable(const CString& name) {
    if (!vq::isSafeFileName(name.str())) {
        outputSystemError("No report control table can be named " + name);
        return {};
    }
    std::string path = vq::resolvePath(name.str(), sDataDir.str());
    return ::access(path.c_str(), R_OK) == 0 ? path : std::string();
}

}  // namespace

int ProcessRemitFile(CString file) {
    CBillFile reader;
    reader.reset();
    reader.assocCfgParam(&CConfigParam);
    if (reader.open(file) != BILL_FILE_VALID) return -1;
    reader.setReportToRead();
    reader.setSeparators();

    Segment first;
    bool haveFirst = reader.getNxtSeg(first, 0) > 0;
    std::string table;
    if (haveFirst && (first[4][0] == "PEND" || first[4][0] == "DENY")) {
        table = reportTable("REPORT.PEND.ctl");
    } else {
        if (!haveFirst || first.sSegTag != "ISA") return -1;
        Segment st;
        bool found = false;
        reader.saveSeg();
        while (reader.peekNxtSeg(st, 0) > 0)
            if (st.iSegID == SEGID_ST) {
                found = true;
                break;
            }
        reader.resetReadPtr();
        if (!found) return -1;
        table = reportTable("REPORT." + st[1][0] + ".ctl");
    }
    if (table.empty()) return -1;
    loadRptCtlTbl(CString(table));

    vq::AtomicOStream out;
    if (!out.open((file + ".down.html").str())) return -1;
    std::ofstream unopened;  // the report rows' error side goes nowhere
    clearRptBuffers();
    clearXmitBuffers();

    out << "<HTML>\r\n<TT>\r\n";
    if (!sHtmlStart.IsEmpty()) out << sHtmlStart.str() << "\r\n";
    writeHeader(stRptHeader, out);
    resetAllVar();

    Segment seg = first;
    int r = 1;
    do {
        processRpt(seg, out, unopened);
        if (seg.iSegID == SEGID_SE || seg.iSegID == SEGID_GE || seg.iSegID == SEGID_IEA) writeToRptFile(out);
    } while ((r = reader.getNxtSeg(seg, 0)) > 0);
    reader.close();
    // A read error leaves no report: the command then shows the file itself.
    if (r == 0) return -1;
    writeToRptFile(out);
    printRptReasonCodes(out);
    if (!out.commit()) {
        outputSystemError("Cannot write report " + file + ".down.html: " + CString(out.file().error()));
        return -1;
    }
    return 0;
}
