// HTML reports of a run: the claim report (bills that went into the claim
// file) and the error report (rejected bills with their error lines).
#pragma once

#include <ostream>
#include <string>

#include "engine/segment.h"
#include "platform/CString.h"

struct RptHeader {
    int count = 0;
    CString line[5];
};

extern RptHeader stRptHeader, stErrHeader;
extern CString sHtmlStart, sHtmlEnd;
extern CString sSystemName, sCompanyName, sTodayDate;
// Report lines and error lines of the current bill; they grow as needed.
extern std::string tmpRptBuf, tmpErrBuf;

void clearRptBuffers();
void appendErrMsg(const CString& line);
void buildCommonHeader();
void writeHeader(const RptHeader& header, std::ostream& file);
void writeHtmlPageBreak(std::ostream& file);
void processRpt(Segment& seg, std::ostream& rFile, std::ostream& eFile);
void writeToRptFile(std::ostream& file);
void writeFinalErr(std::ostream& eFile);
void writeFinalRpt(std::ostream& rFile);
void addToErrTotal();
void addToRptTotal();
