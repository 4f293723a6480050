// HTML reports of a run: the claim report (bills that went into the claim
// file) and the error report (rejected bills with their error lines).
//
// What the reports print comes from a report control file: each row names
// the segments that trigger it, the element values it captures and a print
// format. processRpt feeds every segment through the rows; a row that fires
// formats its line into the report buffer of the current bill, and the
// writer moves that buffer to one report or the other when the bill ends.
//
// Formats are interpreted here, never handed to printf: a piece is "%",
// optional flags and width, then "s" or one of the directive letters; every
// other text is written as it stands. Values taken from the billing file are
// HTML-escaped; texts from the control tables (formats, headers, code
// descriptions) are markup and are written as they are.
#pragma once

#include <array>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/segment.h"
#include "engine/state.h"
#include "platform/CString.h"

// Capacities of the report tables, kept from the file format's limits.
constexpr int kMaxRptRows = 500;         // rows of one report control file
constexpr int kMaxRptTriggers = 50;      // trigger items of one row
constexpr int kMaxRptFields = 20;        // captured fields of one row
constexpr int kMaxRptHeaderLines = 5;    // lines of each report header
constexpr int kMaxRptCodeDescs = 3000;   // rows of the code-description table
constexpr int kDfltRptTrigReset = SEGID_IEA;  // an item re-arms at IEA unless told
// A conversion that writes a single report flushes its buffer once it holds
// this much; in "Process" a bill's lines wait for the bill's end instead.
constexpr std::size_t kRptFlushThreshold = 64533;

// States of a trigger item. Stored in the loaded table and changed as the
// run goes; do not renumber (the values are the ones the letters load).
enum T_RPT_TRIG_MODE : int {
    RPT_TRIG_EVERY = -1,        // "X": prints at every trigger
    RPT_TRIG_NEVER = 0,         // any other letter
    RPT_TRIG_ONCE = 1,          // "1": prints once until its reset
    RPT_TRIG_ONCE_DONE = 2,
    RPT_TRIG_BEFORE = 3,        // "B": prints, before capture, at every trigger after the first
    RPT_TRIG_BEFORE_ARMED = 4,
    RPT_TRIG_HEADER = 5,        // "H": prints once per run into both reports
    RPT_TRIG_HEADER_DONE = 6,
    RPT_TRIG_SKIP_FIRST = 7,    // "S": prints, before capture, except at the first after its reset
    RPT_TRIG_SKIP_FIRST_ARMED = 8,
};

struct RptTrigger {
    int segID = 0;
    int mode = RPT_TRIG_NEVER;
    int resetSegID = kDfltRptTrigReset;
};

// Where a row captures a value: segment id, element, component and the
// occurrence among consecutive segments of that id (0 = any).
struct RptField {
    int segID = 0, elem = 0, comp = 0, occur = 0;
};

// One report row.
struct stRptCtl {
    std::vector<RptTrigger> trig;  // at most kMaxRptTriggers
    CString format;
    std::vector<RptField> field;   // at most kMaxRptFields
    std::vector<CString> captured; // one per field; emptied after each print
};

struct RptTbl {
    int count = 0;
    std::vector<stRptCtl> rows;
    // Rows that name each segment id as a trigger, reset or field, in table
    // order, so a segment visits only the rows it can affect.
    std::array<std::vector<int>, kMaxSegIDs> rowsBySeg;
};
extern RptTbl stRptTbl;
// Reset segment id of each trigger segment id.
extern std::array<int, kMaxSegIDs> iPrtTrigReset;

struct RptHeader {
    int count = 0;
    CString line[kMaxRptHeaderLines];
};

struct RptCodeDesc {
    CString group, codeA, codeB, longDesc, shortDesc;
    bool used = false;
};
struct RptCodeDescTbl {
    int count = 0;
    std::vector<RptCodeDesc> rows;
    std::unordered_map<std::string, std::vector<int>> byGroup;  // group -> rows in table order
};
extern RptCodeDescTbl stRptCodeDescTbl;

extern RptHeader stRptHeader, stErrHeader;
extern CString sHtmlStart, sHtmlEnd;
extern CString sSystemName, sCompanyName, sTodayDate;
// Report lines and error lines of the current bill; they grow as needed.
extern std::string tmpRptBuf, tmpErrBuf;
// Set by the remittance conversion while it runs: report lines then get no
// line end of their own.
extern bool bProcessingRemit;

// Empties the report rows, headers, page texts and code descriptions.
void clearRptCtlTbl();
// Loads the code descriptions ("RptCodesTbl.ctl" of the data folder) and
// the report control file. Failures are logged; the tables stay empty.
void loadRptCtlTbl(const CString& file);
void loadRptCodeDescriptions(std::istream& in);
void loadRptPageCtl(std::istream& in);
void loadRptHeaderTbl(std::istream& in);
void loadErrHeaderTbl(std::istream& in);
void loadRptTrigResetTbl(std::istream& in);
void loadRptCtlRows(std::istream& in);
void buildCommonHeader();

void clearRptBuffers();
// Adds an error line (ending in "</br>" CR LF) to the error buffer, escaped.
void appendErrMsg(const CString& line);
void writeHeader(const RptHeader& header, std::ostream& file);
void writeHtmlPageBreak(std::ostream& file);
// Feeds one segment through all rows. eFile may be a stream that is not
// usable (a closed std::ofstream) when a conversion writes one report only.
void processRpt(Segment& seg, std::ostream& rFile, std::ostream& eFile);
// Formats one row into the report buffer and empties its captured values.
void writeRpt(stRptCtl& row);
void writeToRptFile(std::ostream& file);
// As writeToRptFile; false when writing a buffer failed (that buffer is kept).
bool writeToRptFileWithErrorCatch(std::ostream& file);
void writeFinalErr(std::ostream& eFile);
void writeFinalRpt(std::ostream& rFile);
void printRptReasonCodes(std::ostream& file);
void addToErrTotal();
void addToRptTotal();

// sVal is "group,codeA". Takes the first code-description row of that group
// whose patterns match codeA and sCode, sets both descriptions from it and
// marks it used; with no match both stay as they were.
void rptSetRptCodeDescriptions(const CString& sVal, const CString& sCode, CString& sLongDesc, CString& sShortDesc);
// The word after the first blank; a value without a blank stays whole.
void extractBetweenSpaces(CString& value);
// The text after the second blank; with fewer than two blanks it stays whole.
void extractAfterSecondSpace(CString& value);

// While one is alive, the lines of the report rows that print are made on a
// thread of its own. A row that prints hands over its captured values (with
// the bill line number and report name when its format shows them), and
// moving a bill's lines into a report (writeToRptFile, a header row's flush,
// clearRptBuffers) is handed over after them, in order; that thread alone
// writes the reports from then on until finish(), so the caller must not
// write them itself meanwhile. Everything else stays with the caller: the
// row states, the captures and the error lines. The thread formats from
// copies of the report rows' formats and of the code descriptions, and
// finish() marks the descriptions it printed as used. A failure of the
// thread (out of memory) leaves rFile and eFile bad, so the run fails.
// One at a time; made, used and finished on one thread.
class ReportThread {
public:
    ReportThread(std::ostream& rFile, std::ostream& eFile);
    ~ReportThread();  // finish()
    ReportThread(const ReportThread&) = delete;
    ReportThread& operator=(const ReportThread&) = delete;
    // Writes everything handed over, then stops the thread.
    void finish();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Escapes the characters HTML gives a meaning to (& < > " ').
std::string htmlEscape(std::string_view text);
