#include "engine/report.h"

#include <array>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdint>
#include <cstring>
#include <fstream>

#include "config/cfgparam.h"
#include "engine/state.h"
#include "platform/async_out.h"
#include "platform/charbuf.h"
#include "platform/paths.h"
#include "tables/ctlfile.h"
#include "tables/globals.h"
#include "tables/strutil.h"

RptTbl stRptTbl;
// Filled before any table is loaded, so a trigger without a reset line of its own gets the
// default. That default must itself be a valid segment id, because indexRow uses a trigger's reset
// id as an index.
std::array<int, kMaxSegIDs> iPrtTrigReset = [] {
    std::array<int, kMaxSegIDs> a;
    a.fill(kDfltRptTrigReset);
    return a;
}();
RptCodeDescTbl stRptCodeDescTbl;
RptHeader stRptHeader, stErrHeader;
CString sHtmlStart, sHtmlEnd;
CString sSystemName, sCompanyName, sTodayDate;
std::string tmpRptBuf, tmpErrBuf;
bool bProcessingRemit = false;

namespace {

// A formatted piece never pads beyond this, whatever width a table asks for.
constexpr std::size_t kMaxRptPieceWidth = 8191;

const char* kRangeTrigReset = "Trigger Type in Trigger Reset Table is out of range.  Line is: ";
const char* kRangeTrigger = "Trigger segment id in Report Control Table is out of range.  Line is: ";
const char* kRangeField = "Field in Report Control Table is out of range.  Line is: ";
const char* kNoFormat = "Report Control Table line has no format.  Line is: ";
const char* kRowsFull = "Report Control Table is full (500 rows).  Line is ignored: ";
const char* kTooManyTriggers = "Report Control Table line has more than 50 triggers; the rest are ignored.  Line is: ";
const char* kTooManyFields = "Report Control Table line has more than 20 fields; the rest are ignored.  Line is: ";
const char* kCodesFull = "Report code description table is full (3000 rows).  Line is ignored: ";

bool segIDInRange(int id) { return id >= 0 && id < kMaxSegIDs; }

// A report that is really there: a good stream and, for a file stream, an
// open one. The download and remittance conversions pass an unopened stream
// for the report they do not write.
bool streamUsable(std::ostream& s) {
    if (!s.good()) return false;
    // An ofstream that was never opened still reports good(), so the open test is what tells a
    // missing report from a real one. Other stream types count as usable on good() alone.
    if (auto* f = dynamic_cast<std::ofstream*>(&s)) return f->is_open();
    return true;
}

// Sends the same pending text to both reports and then empties the buffer, so that neither report
// gets it a second time. Only the second stream may be absent here.
void flushRptBuf(std::ostream& rFile, std::ostream& eFile) {
    rFile << tmpRptBuf;
    if (streamUsable(eFile)) eFile << tmpRptBuf;
    tmpRptBuf.clear();
}

}  // namespace

// ---------------------------------------------------------------- escaping

namespace {
// The characters appendHtmlEscaped replaces.
constexpr auto kHtmlSpecial = [] {
    std::array<bool, 256> t{};
    // The string_view stops before the literal's closing NUL; looping over the literal itself
    // would mark the NUL as a character to replace too.
    for (unsigned char c : std::string_view("&<>\"'")) t[c] = true;
    return t;
}();

// The cast matters where char is signed: a byte above 127 would otherwise become a negative index.
bool htmlSpecial(char c) { return kHtmlSpecial[static_cast<unsigned char>(c)]; }

// Where the first character to replace is, or the text's size.
std::size_t firstHtmlSpecial(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && !htmlSpecial(text[i])) ++i;
    return i;
}

// The entity of a character to replace (at most six characters).
std::string_view htmlEntity(char c) {
    switch (c) {
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '"': return "&quot;";
        default: return "&#39;";
    }
}
}  // namespace

// Copies the unchanged runs whole and puts an entity between them. With "A&B" the scan stops at 1,
// "A" and the entity are appended, from becomes 2, and the last append adds "B". Text already
// escaped is escaped again, so a value must pass through here only once.
void appendHtmlEscaped(std::string& out, std::string_view text) {
    // Most values hold none of them: one scan, then one append.
    std::size_t from = 0;
    for (std::size_t i = firstHtmlSpecial(text); i < text.size(); ++i) {
        if (!htmlSpecial(text[i])) continue;
        out.append(text.substr(from, i - from));
        out.append(htmlEntity(text[i]));
        from = i + 1;
    }
    out.append(text.substr(from));
}

std::string htmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendHtmlEscaped(out, text);
    return out;
}

// ---------------------------------------------------------------- loading

void clearRptCtlTbl() {
    // Rows, their index and the reset table go together: rowsBySeg holds positions in rows, and
    // these would point at nothing if rows alone were emptied. Text waiting in the report buffers
    // is not touched.
    stRptTbl.count = 0;
    stRptTbl.rows.clear();
    for (auto& v : stRptTbl.rowsBySeg) v.clear();
    iPrtTrigReset.fill(kDfltRptTrigReset);
    stRptHeader = RptHeader();
    stErrHeader = RptHeader();
    sHtmlStart.Empty();
    sHtmlEnd.Empty();
    stRptCodeDescTbl.count = 0;
    stRptCodeDescTbl.rows.clear();
    stRptCodeDescTbl.byGroup.clear();
}

void loadRptCodeDescriptions(std::istream& in) {
    RptCodeDescTbl& t = stRptCodeDescTbl;
    t.count = 0;
    t.rows.clear();
    t.byGroup.clear();
    bool notFound = readStartTag(in, "<START_RPT_CODE_DESCRIPTIONS>");
    CString line;
    while (readFileWithTag(in, notFound, "<END_RPT_CODE_DESCRIPTIONS>", line)) {
        CString v[5];
        int idx = 0;
        // The loop ends when getNxtVal returns a negative index, so a line with fewer than five
        // columns leaves the remaining ones empty.
        for (int k = 0; k < 5 && idx >= 0; ++k) idx = getNxtVal(line, idx, '|', v[k]);
        if (v[0].IsEmpty()) continue;
        // The first line beyond the limit is reported and ends the loading, so an overlong table
        // gives one message and not one for each extra line.
        if (t.count >= kMaxRptCodeDescs) {
            outputSystemError(kCodesFull + line);
            break;
        }
        // The group keeps row numbers, not pointers, because rows may move as it grows. The number
        // is taken before count goes up, so it is the position the next push_back fills. Numbers
        // stay in file order, which lets findCodeDesc prefer the earlier line.
        t.byGroup[v[0].str()].push_back(t.count);
        t.rows.push_back(RptCodeDesc{v[0], v[1], v[2], v[3], v[4], false});
        ++t.count;
    }
}

void loadRptPageCtl(std::istream& in) {
    sHtmlStart.Empty();
    sHtmlEnd.Empty();
    bool notFound = readStartTag(in, "<START_RPT_PAGE_CTL>");
    CString line;
    int n = 0;
    while (readFileWithTag(in, notFound, "<END_RPT_PAGE_CTL>", line)) {
        if (n == 0) sHtmlStart = line;
        else if (n == 1) sHtmlEnd = line;
        // Only the first two lines of the section are kept; further ones are read up to the end
        // tag and dropped.
        ++n;
    }
}

namespace {
// Replaces the whole header before reading, so lines of an earlier load can't remain. Lines beyond
// kMaxRptHeaderLines are still read, which takes the stream to the end tag, but they are not
// stored.
void loadHeader(std::istream& in, RptHeader& h, const char* start, const char* end) {
    h = RptHeader();
    bool notFound = readStartTag(in, start);
    CString line;
    while (readFileWithTag(in, notFound, end, line))
        if (h.count < kMaxRptHeaderLines) h.line[h.count++] = line;
}
}  // namespace

void loadRptHeaderTbl(std::istream& in) { loadHeader(in, stRptHeader, "<START_RPT_HEADER>", "<END_RPT_HEADER>"); }
void loadErrHeaderTbl(std::istream& in) { loadHeader(in, stErrHeader, "<START_ERR_HEADER>", "<END_ERR_HEADER>"); }

// A line such as "12:34" makes segment 34 the reset for triggers on segment 12. If a trigger is
// listed twice, the later line wins. Bad lines are logged and skipped, and that trigger keeps what
// it had.
void loadRptTrigResetTbl(std::istream& in) {
    iPrtTrigReset.fill(kDfltRptTrigReset);
    bool notFound = readStartTag(in, "<START_RPT_TRIG_RESET>");
    CString line;
    while (readFileWithTag(in, notFound, "<END_RPT_TRIG_RESET>", line)) {
        CString trig, reset;
        int idx = getNxtVal(line, 0, ':', trig);
        if (line.Find(':') < 0 || idx < 0) {
            outputSystemError(kRangeTrigReset + line);
            continue;
        }
        getNxtVal(line, idx, ':', reset);
        int t = CStringToInt(trig), r = CStringToInt(reset);
        // The reset id is compared with segment ids and indexes the row
        // index, so it is held to the same range as the trigger.
        if (!segIDInRange(t) || !segIDInRange(r)) {
            outputSystemError(kRangeTrigReset + line);
            continue;
        }
        iPrtTrigReset[static_cast<std::size_t>(t)] = r;
    }
}

namespace {

int modeOfLetter(const CString& m) {
    if (m == "1") return RPT_TRIG_ONCE;
    if (m == "X" || m == "x") return RPT_TRIG_EVERY;
    if (m == "B" || m == "b") return RPT_TRIG_BEFORE;
    if (m == "H" || m == "h") return RPT_TRIG_HEADER;
    if (m == "S" || m == "s") return RPT_TRIG_SKIP_FIRST;
    // An unknown letter doesn't reject the row. Its item prints nothing, but it still ends the
    // examination of the row's items when its segment arrives, and the row's fields are still
    // captured.
    return RPT_TRIG_NEVER;
}

// Parses one report row; false (with the reason logged) for a row that must
// not be loaded.
bool parseRptRow(const CString& line, stRptCtl& row) {
    int bar1 = line.Find('|');
    if (bar1 < 0) {
        outputSystemError(kNoFormat + line);
        return false;
    }
    int bar2 = line.Find('|', bar1 + 1);

    // Trigger items: id~mode pairs; a final id without a mode is ignored.
    CString trigText = line.Left(bar1);
    std::vector<CString> items;
    CString v;
    int idx = 0;
    do {
        idx = getNxtVal(trigText, idx, '~', v);
        items.push_back(v);
    } while (idx >= 0);
    bool warned = false;
    for (std::size_t k = 0; k + 1 < items.size(); k += 2) {
        // Too many triggers only shorten the list and the row is still loaded, whereas an id out
        // of range rejects the whole row.
        if (static_cast<int>(row.trig.size()) >= kMaxRptTriggers) {
            if (!warned) outputSystemError(kTooManyTriggers + line);
            warned = true;
            break;
        }
        RptTrigger t;
        t.segID = CStringToInt(items[k]);
        if (!segIDInRange(t.segID)) {
            outputSystemError(kRangeTrigger + line);
            return false;
        }
        t.mode = modeOfLetter(items[k + 1]);
        // The reset id is copied into the trigger here, so the reset table must be loaded before
        // the rows; a later change to it does not reach rows already parsed.
        t.resetSegID = iPrtTrigReset[static_cast<std::size_t>(t.segID)];
        row.trig.push_back(t);
    }

    // The format keeps its blanks: it is the text between the first two bars.
    row.format = bar2 < 0 ? line.Mid(bar1 + 1) : line.Mid(bar1 + 1, bar2 - bar1 - 1);

    if (bar2 >= 0) {
        idx = bar2;
        warned = false;
        do {
            CString field;
            idx = getNxtVal(line, idx, '|', field);
            if (static_cast<int>(row.field.size()) >= kMaxRptFields) {
                if (!warned) outputSystemError(kTooManyFields + line);
                warned = true;
                break;
            }
            int num[4] = {0, 0, 0, 0};
            int j = 0;
            CString part;
            // A field with fewer than four parts leaves the other numbers at 0. An occurrence of 0
            // means that capture takes the value from every occurrence of the segment.
            for (int k = 0; k < 4 && j >= 0; ++k) {
                j = getNxtVal(field, j, '~', part);
                num[k] = CStringToInt(part);
            }
            RptField f{num[0], num[1], num[2], num[3]};
            // These checks are the only ones: capture later indexes the segment by element and
            // component, and indexRow indexes by segment id, both without a test. The two maximums
            // are themselves allowed.
            if (!segIDInRange(f.segID) || f.elem < 0 || f.elem > kMaxElements || f.comp < 0 ||
                f.comp > kMaxComponents || f.occur < 0) {
                outputSystemError(kRangeField + line);
                return false;
            }
            row.field.push_back(f);
        } while (idx >= 0);
    }
    // Keeps captured as long as field, with matching positions; capture writes captured[k] for
    // field k and relies on this.
    row.captured.assign(row.field.size(), CString());
    return true;
}

// Enters a loaded row under every segment id that can affect it: its triggers, their resets and
// its fields. An id left out here would never reach the row, because processRpt looks only at this
// index.
void indexRow(int r) {
    const stRptCtl& row = stRptTbl.rows[static_cast<std::size_t>(r)];
    auto add = [r](int seg) {
        auto& v = stRptTbl.rowsBySeg[static_cast<std::size_t>(seg)];
        // Rows are indexed in ascending order, so a duplicate can only be the last entry. If row 7
        // has both a trigger and a field on segment 12, it is listed there once; twice would make
        // processRpt run its triggers twice for one segment.
        if (v.empty() || v.back() != r) v.push_back(r);
    };
    for (const RptTrigger& t : row.trig) {
        add(t.segID);
        add(t.resetSegID);
    }
    for (const RptField& f : row.field) add(f.segID);
}

}  // namespace

void loadRptCtlRows(std::istream& in) {
    stRptTbl.count = 0;
    stRptTbl.rows.clear();
    for (auto& v : stRptTbl.rowsBySeg) v.clear();
    bool notFound = readStartTag(in, "<START_RPT_CTL>");
    CString line;
    while (readFileWithTagNoUpper(in, notFound, "<END_RPT_CTL>", line)) {
        if (stRptTbl.count >= kMaxRptRows) {
            outputSystemError(kRowsFull + line);
            break;
        }
        stRptCtl row;
        // A rejected row takes no number, so count stays equal to the size of rows and later rows
        // move up.
        if (!parseRptRow(line, row)) continue;
        stRptTbl.rows.push_back(std::move(row));
        // The row must already be in the table, since indexRow reads it from there, and count
        // still holds its position.
        indexRow(stRptTbl.count);
        ++stRptTbl.count;
    }
}

// Clears everything before opening a file, so a failed load leaves empty tables and not those of
// the previous report. A missing code description file is logged but doesn't stop the load, as
// codes without a description print as they are.
void loadRptCtlTbl(const CString& file) {
    clearRptCtlTbl();
    {
        CString codes(vq::resolvePath(sDfltRptCodesTblName.str()));
        std::ifstream in(codes.str(), std::ios::binary);
        if (!in) outputSystemError("Cannot open report control file " + sDfltRptCodesTblName);
        else loadRptCodeDescriptions(in);
    }
    std::ifstream in(vq::resolvePath(file.str()), std::ios::binary);
    if (!in) {
        outputSystemError("Cannot open report control file " + file);
        return;
    }
    loadRptPageCtl(in);
    loadRptHeaderTbl(in);
    loadErrHeaderTbl(in);
    buildCommonHeader();
    // Must come before the rows, which copy their reset ids from this table.
    loadRptTrigResetTbl(in);
    loadRptCtlRows(in);
    for (stRptCtl& row : stRptTbl.rows)
        for (CString& c : row.captured) c.Empty();
}

// Builds the fixed parts of the title that writeHeader prints. The name comes from the
// configuration, which must be loaded by then, and is cut to 15 characters. The date is taken once
// here, so a run that passes midnight keeps the date of its load.
void buildCommonHeader() {
    sSystemName = "Varnoquiste - ";
    sCompanyName = CConfigParam.getVal("NAME").Left(15);
    sTodayDate = " - " + fmtDate() + " ";
}

// ---------------------------------------------------------------- buffers

namespace {
ReportThread::Impl* gReportThread = nullptr;  // the one alive; its maker's thread only
void reportThreadClear();
void reportThreadBill(std::ostream& file);
}  // namespace

void clearRptBuffers() {
    if (gReportThread) reportThreadClear();
    tmpRptBuf.clear();
    tmpErrBuf.clear();
}

void appendErrMsg(const CString& line) {
    // The error line carries the billing file's value; its own line end is
    // markup and stays as it is.
    std::string_view text = line.view();
    std::string_view eol = sHtmlEOL.view();
    if (text.ends_with(eol)) {
        tmpErrBuf += htmlEscape(text.substr(0, text.size() - eol.size()));
        tmpErrBuf += eol;
    } else {
        tmpErrBuf += htmlEscape(text);
    }
}

void writeToRptFile(std::ostream& file) {
    if (gReportThread) {
        reportThreadBill(file);
    } else {
        file << tmpRptBuf << tmpErrBuf;
    }
    tmpRptBuf.clear();
    tmpErrBuf.clear();
}

bool writeToRptFileWithErrorCatch(std::ostream& file) {
    file << tmpRptBuf;
    // The flush makes a failed write show now and not at some later output. Each buffer is emptied
    // only after its own flush succeeded, so when the error lines fail, the report lines are
    // already gone from the buffer and a repeated call does not write them twice.
    file.flush();
    if (!file) return false;
    tmpRptBuf.clear();
    file << tmpErrBuf;
    file.flush();
    if (!file) return false;
    tmpErrBuf.clear();
    return true;
}

// ---------------------------------------------------------------- formatting

namespace {

// The first row of tbl whose group and patterns match "group,codeA" and
// sCode, by index; -1 when none does. Marking it used is the caller's.
int findCodeDesc(const RptCodeDescTbl& tbl, const CString& sVal, const CString& sCode) {
    std::size_t comma = sVal.view().find(',');
    if (comma == std::string_view::npos) return -1;
    // The codes are matched as procCodeIsEqual matches them, without copies.
    std::string_view codeA = sVal.view().substr(comma + 1);
    auto it = tbl.byGroup.find(sVal.str().substr(0, comma));
    if (it == tbl.byGroup.end()) return -1;
    for (int r : it->second) {
        const RptCodeDesc& row = tbl.rows[static_cast<std::size_t>(r)];
        if (vq::wildcardMatch(codeA, row.codeA.view(), true, false) &&
            vq::wildcardMatch(sCode.view(), row.codeB.view(), true, false))
            return r;
    }
    return -1;
}

// What a report line reads beyond its own values. The line made on the
// main thread reads the run's state and marks the code descriptions it
// prints in their table; the report thread formats from copies and notes
// the rows it printed for the table to be marked when it is done.
struct RptFormatContext {
    const CString* billLineNo;   // %L
    const CString* rptName;      // %Z; nullptr: the parameter as it stands
    const RptCodeDescTbl* codes; // %V
    std::vector<char>* used;     // rows of codes printed; nullptr: marked in the table
};

// A report line is made in a buffer of its own with plain copies, then
// joins the report buffer in one append.
void putBlanks(vq::CharBuf& out, std::size_t n) {
    if (n == 0) return;
    char* d = out.room(n);
    std::memset(d, ' ', n);
    out.advance(d + n);
}

// appendHtmlEscaped into a line buffer.
void putHtmlEscaped(vq::CharBuf& out, std::string_view text) {
    const std::size_t first = firstHtmlSpecial(text);
    out.put(text.substr(0, first));
    if (first == text.size()) return;
    // An entity takes at most six characters.
    char* d = out.room((text.size() - first) * 6);
    for (char c : text.substr(first)) {
        if (!htmlSpecial(c)) {
            *d++ = c;
            continue;
        }
        std::string_view entity = htmlEntity(c);
        std::memcpy(d, entity.data(), entity.size());
        d += entity.size();
    }
    out.advance(d);
}

// The same for a whole string: a short one is tested for the characters
// to replace 16 bytes at a time, and most go as one 16-byte copy.
void putHtmlEscaped(vq::CharBuf& out, const std::string& text) {
#if defined(__SSE2__)
    std::size_t n = text.size();
    // The load below reads 16 bytes whatever the text's length, so it is allowed only where the
    // bytes past the end can be read. Being under 16 also keeps the mask shift in range: 5
    // characters give the mask 31, the lowest five bits.
    if (n < 16 && vq::sixteenBytesReadable(text)) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data()));
        __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('&')), _mm_cmpeq_epi8(v, _mm_set1_epi8('<')));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('>')));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('"')));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('\'')));
        // Only the text's own bytes count.
        if ((static_cast<unsigned>(_mm_movemask_epi8(hit)) & ((1u << n) - 1u)) == 0) {
            // The store writes all 16 bytes, so that much room is needed even for a shorter text;
            // advance then counts only the n real ones.
            char* d = out.room(16);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
            out.advance(d + n);
            return;
        }
    }
#endif
    // The explicit string_view selects the other overload; passing the string itself would call
    // this function again.
    putHtmlEscaped(out, std::string_view(text));
}

// Writes one piece that begins with "%": optional flags and width, then "s",
// then literal text. A piece of any other shape is written as it stands and
// its value is not used.
void formatPiece(vq::CharBuf& out, std::string_view piece, const std::string& value, bool escape) {
    std::size_t i = 1;
    bool left = false;
    while (i < piece.size() && (piece[i] == '-' || piece[i] == '+' || piece[i] == ' ' || piece[i] == '#' ||
                                piece[i] == '0')) {
        if (piece[i] == '-') left = true;
        ++i;
    }
    std::size_t width = 0;
    while (i < piece.size() && piece[i] >= '0' && piece[i] <= '9') {
        // The limit is applied at every digit, so a very long number can't overflow.
        width = std::min(width * 10 + static_cast<std::size_t>(piece[i] - '0'), kMaxRptPieceWidth);
        ++i;
    }
    if (piece.empty() || piece[0] != '%' || i >= piece.size() || piece[i] != 's') {
        out.put(piece);
        return;
    }
    // Measured before escaping, so an "&" counts as the one column it takes on the page and not as
    // the length of its entity.
    std::size_t pad = width > value.size() ? width - value.size() : 0;
    if (!left) putBlanks(out, pad);
    if (escape) putHtmlEscaped(out, value);
    else out.put(value);
    if (left) putBlanks(out, pad);
    out.put(piece.substr(i + 1));
}

// Applies the directive of one piece to its value and formats it. A
// directive letter stands right after the "%" (no flags, no width), so its
// value goes out unpadded, followed by the rest of the piece.
void formatDirective(vq::CharBuf& out, std::string_view piece, const CString& valueIn, const RptFormatContext& ctx) {
    bool have = !valueIn.IsEmpty();
    char d = piece.size() >= 2 ? piece[1] : '\0';
    auto put = [&out](std::string_view value, bool escape, std::string_view rest) {
        if (escape) putHtmlEscaped(out, value);
        else out.put(value);
        out.put(rest);
    };
    std::string_view rest = piece.size() >= 2 ? piece.substr(2) : std::string_view();
    switch (d) {
        case 'D':
        case 'd': {
            if (!have) return put({}, true, rest);
            std::string_view v = valueIn.view();
            char date[8];
            if (v.size() == 8 || v.size() == 6) {
                // CCYYMMDD or YYMMDD becomes MM/DD/YY.
                std::size_t m = v.size() == 8 ? 4 : 2;
                std::size_t y = v.size() == 8 ? 2 : 0;
                date[0] = v[m];
                date[1] = v[m + 1];
                date[2] = '/';
                date[3] = v[m + 2];
                date[4] = v[m + 3];
                date[5] = '/';
                date[6] = v[y];
                date[7] = v[y + 1];
                return put(std::string_view(date, 8), true, rest);
            }
            CString value = valueIn.Mid(4, 2) + "/" + valueIn.Mid(6, 2) + "/" + valueIn.Mid(2, 2);
            return put(value.view(), true, rest);
        }
        case '$':
            if (!have) return put({}, true, rest);
            out.put('$');
            // A report shows money text ("$1,234.50") as the amount it is.
            return put(moneyTextToMoney(valueIn).toString2(), true, rest);
        case 'Z':
            if (!have) return put({}, true, rest);
            if (ctx.rptName) return put(ctx.rptName->view(), false, {});
            return put(CConfigParam.getVal("RPTNAME").view(), false, {});
        case 'X': {
            if (!have) return put({}, true, rest);
            CString value = valueIn;
            extractBetweenSpaces(value);
            return put(value.view(), true, {});
        }
        case 'Y': {
            if (!have) return put({}, true, rest);
            CString value = valueIn;
            extractAfterSecondSpace(value);
            return put(value.view(), true, {});
        }
        case 'L':
            if (!have) return put({}, true, rest);
            return put(ctx.billLineNo->view(), true, {});
        case 'V': {
            std::size_t close = piece.find(')');
            if (close == std::string_view::npos) {
                out.put(piece);
                return;
            }
            std::size_t open = piece.find('(');
            std::size_t from = open != std::string_view::npos && open < close ? open + 1 : 2;
            CString codeKey(piece.substr(from, close - from));
            // The "(group,code)" part is a parameter of the directive and is
            // never printed, whether or not a value was captured. A code
            // without a description is printed as it is.
            rest = piece.substr(close + 1);
            if (have)
                if (int r = findCodeDesc(*ctx.codes, codeKey, valueIn); r >= 0) {
                    if (ctx.used) (*ctx.used)[static_cast<std::size_t>(r)] = 1;
                    else stRptCodeDescTbl.rows[static_cast<std::size_t>(r)].used = true;
                    return put(ctx.codes->rows[static_cast<std::size_t>(r)].shortDesc.view(), false, rest);
                }
            return put(valueIn.view(), true, rest);
        }
        default:
            formatPiece(out, piece, valueIn.str(), true);
            return;
    }
}

}  // namespace

void rptSetRptCodeDescriptions(const CString& sVal, const CString& sCode, CString& sLongDesc, CString& sShortDesc) {
    if (int r = findCodeDesc(stRptCodeDescTbl, sVal, sCode); r >= 0) {
        RptCodeDesc& row = stRptCodeDescTbl.rows[static_cast<std::size_t>(r)];
        row.used = true;
        sLongDesc = row.longDesc;
        sShortDesc = row.shortDesc;
    }
}

// Keeps the second word: "AB CD EF" becomes "CD" and "AB CD" also becomes "CD". A value without a
// blank stays whole.
void extractBetweenSpaces(CString& value) {
    int first = value.Find(' ');
    if (first < 0) return;
    int next = value.Find(' ', first + 1);
    value = next < 0 ? value.Mid(first + 1) : value.Mid(first + 1, next - first - 1);
}

// Drops the first two words: "AB CD EF GH" becomes "EF GH". With fewer than two blanks the value
// stays whole.
void extractAfterSecondSpace(CString& value) {
    int first = value.Find(' ');
    if (first < 0) return;
    int second = value.Find(' ', first + 1);
    if (second < 0) return;
    value = value.Mid(second + 1);
}

namespace {
// Formats one line of format with its values (nValues of them; a piece
// beyond them gets none) into out, line buffer line, the line end after it
// unless noLineEnd.
void formatRptLine(std::string& out, vq::CharBuf& line, std::string_view fmt, std::size_t pieces, const CString* values,
                   std::size_t nValues, const RptFormatContext& ctx, bool noLineEnd) {
    std::size_t pos = fmt.find('%');
    line.clear();
    line.put(fmt.substr(0, pos));
    for (std::size_t k = 0; k < pieces && pos != std::string_view::npos; ++k) {
        std::size_t next = fmt.find('%', pos + 1);
        std::string_view piece = fmt.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
        static const CString kNone;
        // Both branches are lvalues, so the value is not copied.
        formatDirective(line, piece, k < nValues ? values[k] : kNone, ctx);
        pos = next;
    }
    if (!noLineEnd) line.put(sEOL.view());
    out.append(line.view());
}
}  // namespace

void writeRpt(stRptCtl& row) {
    static vq::CharBuf line;  // reused: one line per print (main thread)
    const RptFormatContext ctx{&sBillLineno, nullptr, &stRptCodeDescTbl, nullptr};
    formatRptLine(tmpRptBuf, line, row.format.view(), row.field.size(), row.captured.data(), row.captured.size(), ctx,
                  bProcessingRemit);
    for (CString& c : row.captured) c.Empty();
}

// ---------------------------------------------------------------- the report thread

// What the caller hands over goes into batches of commands, each a letter
// and its operands:
//   'P' row, count, values...[, bill line no][, report name]: a row prints
//   'B' stream, error lines: the bill's lines, then its error lines, go to stream
//   'H' report stream, error stream: a header row's flush into both
//   'T' text: a line made by the caller joins the bill's lines
//   'C': the bill's lines are dropped
// Numbers are 32 bits, texts a length and their bytes, streams pointers.
struct ReportThread::Impl {
    // Which of a format's directives read more than the line's values.
    static constexpr unsigned char kNeedsLineNo = 1, kNeedsRptName = 2;

    Impl(std::ostream& r, std::ostream& e)
        : rFile(r), eFile(e), codes(stRptCodeDescTbl), noLineEnd(bProcessingRemit), used(codes.rows.size(), 0) {
        for (const stRptCtl& row : stRptTbl.rows) {
            formats.push_back(row.format);
            pieces.push_back(row.field.size());
            unsigned char n = 0;
            std::string_view fmt = row.format.view();
            for (std::size_t at = fmt.find('%'); at != std::string_view::npos; at = fmt.find('%', at + 1)) {
                char d = at + 1 < fmt.size() ? fmt[at + 1] : '\0';
                if (d == 'L') n |= kNeedsLineNo;
                if (d == 'Z') n |= kNeedsRptName;
            }
            needs.push_back(n);
        }
    }

    // ---- the caller's side
    // Writes through room reserved beforehand (see reportThreadPrint).
    static char* putNumber(char* d, std::size_t v) { return vq::putBatchNumber(d, v); }
    static char* putText(char* d, const std::string& t) {
        d = putNumber(d, t.size());
        // A short text goes as one 16-byte copy (room for it is reserved):
        // the bytes past it are overwritten by what follows.
        if (t.size() < 16 && vq::sixteenBytesReadable(t)) std::memcpy(d, t.data(), 16);
        else std::memcpy(d, t.data(), t.size());
        return d + t.size();
    }
    // The most a text takes, its room for the 16-byte copy included.
    static std::size_t textRoom(const std::string& t) { return sizeof(std::uint32_t) + t.size() + 16; }
    void putCommand(char c) {
        vq::CharBuf& cur = batches.buffer();
        char* d = cur.room(1);
        *d = c;
        cur.advance(d + 1);
    }
    void putStream(std::ostream* s) { batches.buffer().put(reinterpret_cast<const char*>(&s), sizeof s); }
    void putText(const std::string& t) {
        vq::CharBuf& cur = batches.buffer();
        cur.advance(putText(cur.room(textRoom(t)), t));
    }
    void finish() {
        if (!batches.finish()) failed = true;
        for (std::size_t r = 0; r < used.size() && r < stRptCodeDescTbl.rows.size(); ++r)
            if (used[r]) stRptCodeDescTbl.rows[r].used = true;
        if (failed) {
            // A stream that throws on failure has said so on the thread.
            for (std::ostream* f : {&rFile, &eFile}) try {
                    f->setstate(std::ios::badbit);
                } catch (...) {
                }
        }
    }

    // ---- the thread's side
    struct Reader : vq::BatchRecords {
        std::string_view text() { return bytes(); }
        std::ostream* stream() {
            std::ostream* s;
            std::memcpy(&s, p, sizeof s);
            p += sizeof s;
            return s;
        }
    };
    void execute(const vq::CharBuf& batch) {
        Reader in{batch.data()};
        const char* const end = batch.data() + batch.size();
        while (in.p < end) {
            switch (*in.p++) {
                case 'P': {
                    std::size_t r = in.number(), n = in.number();
                    if (values.size() < n) values.resize(n);
                    for (std::size_t k = 0; k < n; ++k) values[k].str().assign(in.text());
                    if (needs[r] & kNeedsLineNo) lineNo.str().assign(in.text());
                    if (needs[r] & kNeedsRptName) rptName.str().assign(in.text());
                    const RptFormatContext ctx{&lineNo, &rptName, &codes, &used};
                    formatRptLine(bill, line, formats[r].view(), pieces[r], values.data(), n, ctx, noLineEnd);
                    break;
                }
                case 'B': {
                    std::ostream* file = in.stream();
                    std::string_view errLines = in.text();
                    *file << bill << errLines;
                    bill.clear();
                    break;
                }
                case 'H': {
                    std::ostream* r = in.stream();
                    std::ostream* e = in.stream();
                    *r << bill;
                    if (streamUsable(*e)) *e << bill;
                    bill.clear();
                    break;
                }
                case 'T':
                    bill.append(in.text());
                    break;
                default:  // 'C'
                    bill.clear();
                    break;
            }
        }
    }

    std::ostream& rFile;
    std::ostream& eFile;
    // Copies taken when the thread starts, read by the thread only.
    std::vector<CString> formats;
    std::vector<std::size_t> pieces;
    std::vector<unsigned char> needs;
    const RptCodeDescTbl codes;
    const bool noLineEnd;

    bool failed = false;  // set by finish()
    // The thread's own until it is finished.
    std::vector<char> used;  // rows of codes printed
    std::string bill;        // the lines of the bill under way
    vq::CharBuf line;
    std::vector<CString> values;
    CString lineNo, rptName;

    // Last: its thread starts when all the rest is made, and ends first.
    vq::BatchThread batches{[this](const vq::CharBuf& b) { execute(b); }};
};

ReportThread::ReportThread(std::ostream& rFile, std::ostream& eFile) : impl_(std::make_unique<Impl>(rFile, eFile)) {
    gReportThread = impl_.get();
}

ReportThread::~ReportThread() { finish(); }

void ReportThread::finish() {
    impl_->finish();
    if (gReportThread == impl_.get()) gReportThread = nullptr;
}

namespace {

// A row of the table the thread copied prints: its values go over and are
// emptied, as writeRpt empties them. False for a row the thread does not
// know (one not in the table as it was when it started): that one is
// formatted here.
bool reportThreadPrint(stRptCtl& row) {
    using Impl = ReportThread::Impl;
    Impl& t = *gReportThread;
    const auto at = reinterpret_cast<std::uintptr_t>(&row), first = reinterpret_cast<std::uintptr_t>(stRptTbl.rows.data());
    if (at < first) return false;
    const std::size_t r = (at - first) / sizeof(stRptCtl);
    if (r >= t.formats.size() || &stRptTbl.rows[r] != &row) return false;
    // A table loaded since may hold another row at the same place.
    if (row.field.size() != t.pieces[r] || row.format.str() != t.formats[r].str()) return false;
    const bool lineNo = t.needs[r] & Impl::kNeedsLineNo;
    const bool rptName = t.needs[r] & Impl::kNeedsRptName;
    const CString name = rptName ? CConfigParam.getVal("RPTNAME") : CString();
    // The room the command can take, then one pass writing it.
    std::size_t need = 1 + 2 * sizeof(std::uint32_t);
    for (const CString& c : row.captured) need += Impl::textRoom(c.str());
    if (lineNo) need += Impl::textRoom(sBillLineno.str());
    if (rptName) need += Impl::textRoom(name.str());
    char* d = t.batches.buffer().room(need);
    *d++ = 'P';
    d = Impl::putNumber(d, r);
    d = Impl::putNumber(d, row.captured.size());
    for (CString& c : row.captured) {
        d = Impl::putText(d, c.str());
        c.Empty();
    }
    if (lineNo) d = Impl::putText(d, sBillLineno.str());
    if (rptName) d = Impl::putText(d, name.str());
    t.batches.buffer().advance(d);
    t.batches.ended();
    return true;
}

// A line made here (its row is not in the thread's copy of the table) joins
// the bill's lines on the thread.
void reportThreadLine() {
    ReportThread::Impl& t = *gReportThread;
    t.putCommand('T');
    t.putText(tmpRptBuf);
    tmpRptBuf.clear();
    t.batches.ended();
}

void reportThreadBoth(std::ostream& rFile, std::ostream& eFile) {
    ReportThread::Impl& t = *gReportThread;
    t.putCommand('H');
    t.putStream(&rFile);
    t.putStream(&eFile);
    t.batches.ended();
}

void reportThreadClear() {
    ReportThread::Impl& t = *gReportThread;
    t.putCommand('C');
    t.batches.ended();
}

void reportThreadBill(std::ostream& file) {
    ReportThread::Impl& t = *gReportThread;
    t.putCommand('B');
    t.putStream(&file);
    t.putText(tmpErrBuf);
    t.batches.ended();
}

}  // namespace

// ---------------------------------------------------------------- the row state machine

namespace {

bool reportThreadPrint(stRptCtl& row);
void reportThreadBoth(std::ostream& rFile, std::ostream& eFile);

void reportThreadLine();

void print(stRptCtl& row) {
    if (!gReportThread) {
        writeRpt(row);
    } else if (!reportThreadPrint(row)) {
        writeRpt(row);
        reportThreadLine();
    }
    istRptTblOccurCount = 0;
}

// Items are examined in order up to and including the first whose trigger
// is this segment; for one item its trigger column is applied before its
// reset column.
void beforeCapture(stRptCtl& row, int id) {
    for (RptTrigger& t : row.trig) {
        bool match = t.segID == id;
        if (match) {
            switch (t.mode) {
                // The first segment only arms the item, as nothing has been captured yet. With
                // values A and B in two such segments, the first captures A, and the second prints
                // A here before capture stores B.
                case RPT_TRIG_BEFORE: t.mode = RPT_TRIG_BEFORE_ARMED; break;
                case RPT_TRIG_BEFORE_ARMED: print(row); break;
                case RPT_TRIG_SKIP_FIRST: print(row); break;
                // After a reset the next trigger is passed over, and printing resumes with the one
                // after it.
                case RPT_TRIG_SKIP_FIRST_ARMED: t.mode = RPT_TRIG_SKIP_FIRST; break;
                default: break;
            }
        }
        if (t.resetSegID == id) {
            if (t.mode == RPT_TRIG_BEFORE_ARMED) t.mode = RPT_TRIG_BEFORE;
            else if (t.mode == RPT_TRIG_SKIP_FIRST) t.mode = RPT_TRIG_SKIP_FIRST_ARMED;
        }
        // Later items are not looked at once one has matched, so their resets are not applied for
        // this segment either. The order of items in the table therefore matters.
        if (match) break;
    }
}

void capture(stRptCtl& row, const Segment& seg, int id) {
    for (std::size_t k = 0; k < row.field.size(); ++k) {
        const RptField& f = row.field[k];
        // A later matching segment overwrites the earlier value, so with occurrence 0 the line
        // shows the last one seen before printing.
        if (f.segID == id && (f.occur == 0 || f.occur == istRptTblOccurCount)) row.captured[k] = seg[f.elem][f.comp];
    }
}

void afterCapture(stRptCtl& row, int id, std::ostream& rFile, std::ostream& eFile) {
    for (RptTrigger& t : row.trig) {
        bool match = t.segID == id;
        if (match) {
            switch (t.mode) {
                case RPT_TRIG_ONCE:
                    print(row);
                    t.mode = RPT_TRIG_ONCE_DONE;
                    break;
                case RPT_TRIG_EVERY: print(row); break;
                case RPT_TRIG_HEADER:
                    // A header row goes into both reports at once, with what
                    // the buffer held before it.
                    print(row);
                    t.mode = RPT_TRIG_HEADER_DONE;
                    if (gReportThread) reportThreadBoth(rFile, eFile);
                    else flushRptBuf(rFile, eFile);
                    break;
                default: break;
            }
        }
        if (t.resetSegID == id && t.mode == RPT_TRIG_ONCE_DONE) t.mode = RPT_TRIG_ONCE;
        if (match) break;
    }
}

}  // namespace

void processRpt(Segment& seg, std::ostream& rFile, std::ostream& eFile) {
    int id = seg.iSegID;
    if (id == ilastRptSegID) istRptTblOccurCount += 1;
    else istRptTblOccurCount = 1;
    // Set before the range test, so even a segment outside the range ends a run of equal ids and
    // the next count starts at 1.
    ilastRptSegID = id;
    if (!segIDInRange(id)) return;
    // The index lists rows in control table order, and this order is also that of the lines
    // printed for one segment. For each row, beforeCapture prints the values held so far and
    // afterCapture prints those just taken from this segment, so the three calls can't change
    // places.
    for (int r : stRptTbl.rowsBySeg[static_cast<std::size_t>(id)]) {
        stRptCtl& row = stRptTbl.rows[static_cast<std::size_t>(r)];
        beforeCapture(row, id);
        capture(row, seg, id);
        afterCapture(row, id, rFile, eFile);
    }
    // With one report only, a large buffer may go out early: its lines end
    // up in the same file either way. With two, the bill's end decides which
    // report its lines belong to, so they wait (the buffer grows).
    if (tmpRptBuf.size() > kRptFlushThreshold && !streamUsable(eFile)) {
        rFile << tmpRptBuf;
        tmpRptBuf.clear();
    }
}

// ---------------------------------------------------------------- headers and totals

void writeHeader(const RptHeader& header, std::ostream& file) {
    file << "<TITLE>" << sSystemName.str() << sCompanyName.str() << sTodayDate.str();
    for (int i = 0; i < header.count && i < kMaxRptHeaderLines; ++i) file << header.line[i].str();
    file << "</TITLE>" << sEOL.str();
}

void writeHtmlPageBreak(std::ostream& file) { file << "<P style=\"page-break-before: always\">" << sEOL.str(); }

// Lists only descriptions that findCodeDesc has handed out, so it must come after the last report
// line is formatted. The marks stay until the description table is loaded or cleared, and so
// gather over several bills.
void printRptReasonCodes(std::ostream& file) {
    file << sEOL.str() << " </SCRIPT></TABLE></BR></BR> CODE DESCRIPTIONS </BR> <TABLE border=1>";
    for (const RptCodeDesc& row : stRptCodeDescTbl.rows) {
        if (!row.used) continue;
        file << "<TR><TD>" << row.group.str() << "</TD>" << "<TD>" << row.codeB.str() << "</TD>" << "<TD>"
             << row.longDesc.str() << "</TD></TR>";
    }
    file << "</TABLE></HTML>";
}

namespace {
// Prints one count and one charge line per kind, taking either the valid or the invalid column.
// The array copies the totals when it is built, so the last bill must have been folded in before
// the call.
void writeKindTotals(std::ostream& f, bool valid) {
    const CString& E = sHtmlEOL;
    struct Kind { const char* name; int valid, invalid; Money vCharge, iCharge; };
    const Kind kinds[] = {
        {"Primary", iTotPrimValidClaims, iTotPrimInvalidClaims, dTotPrimValidCharges, dTotPrimInvalidCharges},
        {"Secondary", iTotSecValidClaims, iTotSecInvalidClaims, dTotSecValidCharges, dTotSecInvalidCharges},
        {"Tertiary", iTotTertValidClaims, iTotTertInvalidClaims, dTotTertValidCharges, dTotTertInvalidCharges},
        {"Regular", iTotRegValidClaims, iTotRegInvalidClaims, dTotRegValidCharges, dTotRegInvalidCharges},
        {"Adjustment", iTotAdjValidClaims, iTotAdjInvalidClaims, dTotAdjValidCharges, dTotAdjInvalidCharges},
        {"Void", iTotVoidValidClaims, iTotVoidInvalidClaims, dTotVoidValidCharges, dTotVoidInvalidCharges},
    };
    for (const Kind& k : kinds) {
        f << "Total " << k.name << " Claims: " << (valid ? k.valid : k.invalid) << E.str();
        f << "Total " << k.name << " Claim Charges: $" << (valid ? k.vCharge : k.iCharge).toString2() << E.str()
          << E.str();
    }
}
void writeClosing(std::ostream& f, bool finalEol) {
    if (!sHtmlEnd.IsEmpty()) f << sHtmlEnd.str() << sEOL.str();
    f << "</TT>" << sEOL.str() << "</HTML>";
    if (finalEol) f << sEOL.str();
}
}  // namespace

void writeFinalErr(std::ostream& f) {
    const std::string& E = sHtmlEOL.str();
    writeHtmlPageBreak(f);
    f << "INVALID CLAIM TOTALS:" << E;
    f << "Total Warnings: " << iTotErrWarn << E;
    // These two totals take in the errors of every folded bill, valid or not, while the warnings
    // above are kept apart for each report.
    f << "Total Errors: " << (iTotMinErr + iTotCritErr) << E << E;
    f << "Total Number of Bills: " << iTotInvalidBills << E;
    f << "Total Claims: " << iTotInvalidClaims << sEOL.str() << E;
    f << "Total Claim Charges: $" << dTotInvalidCharges.toString2() << E << E;
    writeKindTotals(f, false);
    writeClosing(f, true);
}

void writeFinalRpt(std::ostream& f) {
    const std::string& E = sHtmlEOL.str();
    writeHtmlPageBreak(f);
    f << "VALID CLAIM TOTALS:" << E;
    f << "Total Warnings: " << iTotRptWarn << E << E;
    f << "Total Number of Bills: " << iTotValidBills << E;
    f << "Total Claims: " << iTotValidClaims << E << E;
    f << "Total Claim Charges: $" << dTotValidCharges.toString2() << E << E;
    writeKindTotals(f, true);
    writeClosing(f, false);
}

namespace {
// Moves the current bill's counters into the run totals and sets them to zero for the next bill.
// Two minor errors and one critical one raise iTotNbrErr by 3. Calling it again before new
// counting adds nothing, but leaving a bill out would merge its counts into the next one.
void foldBill(bool valid) {
    iTotCritErr += iCritErr;
    iTotMinErr += iMinErr;
    (valid ? iTotRptWarn : iTotErrWarn) += iWarn;
    iTotNbrErr = iTotMinErr + iTotCritErr;
    // The warnings were added above and must be cleared only after that.
    iNbrErr = iCritErr = iMinErr = iWarn = 0;

    (valid ? iTotValidClaims : iTotInvalidClaims) += iNbrClaims;
    (valid ? iTotValidBills : iTotInvalidBills) += iNbrBills;
    (valid ? dTotValidCharges : dTotInvalidCharges) += dTotClaimCharge;
    (valid ? iTotAdjValidClaims : iTotAdjInvalidClaims) += iNbrAdjClaims;
    (valid ? dTotAdjValidCharges : dTotAdjInvalidCharges) += dTotAdjClaimCharge;
    (valid ? iTotVoidValidClaims : iTotVoidInvalidClaims) += iNbrVoidClaims;
    (valid ? dTotVoidValidCharges : dTotVoidInvalidCharges) += dTotVoidClaimCharge;
    (valid ? iTotRegValidClaims : iTotRegInvalidClaims) += iNbrRegClaims;
    (valid ? dTotRegValidCharges : dTotRegInvalidCharges) += dTotRegClaimCharge;
    (valid ? iTotPrimValidClaims : iTotPrimInvalidClaims) += iNbrPrimClaims;
    (valid ? dTotPrimValidCharges : dTotPrimInvalidCharges) += dTotPrimClaimCharge;
    (valid ? iTotSecValidClaims : iTotSecInvalidClaims) += iNbrSecClaims;
    (valid ? dTotSecValidCharges : dTotSecInvalidCharges) += dTotSecClaimCharge;
    (valid ? iTotTertValidClaims : iTotTertInvalidClaims) += iNbrTertClaims;
    (valid ? dTotTertValidCharges : dTotTertInvalidCharges) += dTotTertClaimCharge;

    iNbrClaims = iNbrBills = iNbrAdjClaims = iNbrVoidClaims = iNbrRegClaims = iNbrPrimClaims = iNbrSecClaims =
        iNbrTertClaims = 0;
    dTotClaimCharge = dTotAdjClaimCharge = dTotVoidClaimCharge = dTotRegClaimCharge = dTotPrimClaimCharge =
        dTotSecClaimCharge = dTotTertClaimCharge = Money();
}
}  // namespace

// Exactly one of these two belongs at the end of each bill: the first to be called takes the
// counters and leaves zeros for the other.
void addToErrTotal() { foldBill(false); }
void addToRptTotal() { foldBill(true); }
