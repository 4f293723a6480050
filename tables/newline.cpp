/*
 * Loads the new-line table and finds the rows of one line by trigger and sequence number.
 * loadNewLineTable empties the table, then for a section line fills a gap in the field numbers,
 * checks the limits and appends the row. append is the one place that adds to rows, count and
 * rowsByLine, which have to agree; rowsOf returns the row numbers collected there.
 */
#include "tables/newline.h"

#include "tables/ctlfile.h"
#include "tables/section_rows.h"
#include "tables/strutil.h"

NewLineTbl stNewLineTbl;

namespace {
// The separator keeps trigger "1" with seq "12" apart from "11" with "2"; joined bare, both would
// be "112".
std::string lineKey(const CString& trigger, const CString& seq) { return trigger.str() + '\x1f' + seq.str(); }
}  // namespace

void NewLineTbl::reset() {
    count = 0;
    rows.clear();
    rowsByLine.clear();
}

void NewLineTbl::append(NewLineRow row) {
    // The key is built before the row is moved from, and count is still the index the row will
    // get.
    rowsByLine[lineKey(row.trigger, row.seq)].push_back(count);
    rows.push_back(std::move(row));
    ++count;
}

const std::vector<int>& NewLineTbl::rowsOf(const CString& trigger, const CString& seq) const {
    static const std::vector<int> kNone;
    auto it = rowsByLine.find(lineKey(trigger, seq));
    return it == rowsByLine.end() ? kNone : it->second;
}

void loadNewLineTable(CString fileName) {
    NewLineTbl& t = stNewLineTbl;
    t.reset();
    bool full = false;
    bool opened = vq::forEachSectionLine(fileName, "<START_NEW_LINE>", "<END_NEW_LINE>", [&](const CString& line) {
        auto v = vq::splitValues<7>(line, ',');
        NewLineRow row{v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
        if (row.trigger.IsEmpty()) return true;
        int field = CStringToInt(row.field), subfield = CStringToInt(row.subfield);

        // Fill the gap after the last row of the same line, before the line
        // itself is judged: a rejected line still gets its fillers.
        while (t.count > 0) {
            // Only the last stored row is looked at. After field 2, a row with field 5 gets
            // fillers 3 and 4; one with field 99 gets fillers up to 30 and is then refused. The
            // first row of a line gets none.
            const NewLineRow& prev = t.rows.back();
            int prevField = CStringToInt(prev.field);
            if (prevField >= NewLineTbl::kMaxField || prev.trigger != row.trigger || prev.seq != row.seq ||
                field <= prevField + 1)
                break;
            if (t.count >= NewLineTbl::kCapacity) {
                full = true;
                break;
            }
            // The texts are copied out of prev before append grows the vector, which may move the
            // row prev refers to.
            t.append(NewLineRow{prev.trigger, prev.seq, IntToCString(prevField + 1), "0", "T", "",
                                "Created to fill gap"});
        }

        CString where = "The trigger is " + row.trigger + " seq is " + row.seq + " field is " + row.field +
                        " subfield is " + row.subfield;
        // A negative number would address no element at all; it is refused
        // like a number above the maximum.
        if (field > NewLineTbl::kMaxField || field < 0) {
            outputSystemError("Cannot load new line record because the field number exceed max field number. \n" + where);
        } else if (subfield > NewLineTbl::kMaxSubfield || subfield < 0) {
            outputSystemError("Cannot load new line record because the subfield number exceed max field number. \n" +
                              where);
        } else if (t.count < NewLineTbl::kCapacity) {
            t.append(std::move(row));
        } else {
            full = true;
        }
        return true;
    });
    if (!opened) outputSystemError("Cannot open New Line Table file " + fileName);
    if (full)
        outputSystemError(CString("New line table is full (") + IntToCString(NewLineTbl::kCapacity) +
                          " rows).  Further lines are ignored.  File " + fileName);
}
