// Sectioned control-table files and the system error log.
//
// A control file holds named sections from a "<START_NAME>" line to an
// "<END_NAME>" line. Every table loader reads its section through
// readStartTag/readFileWithTag and splits lines with getNxtVal.
#pragma once

#include <functional>
#include <istream>
#include <string>
#include <utility>
#include <vector>

#include "platform/CString.h"

// Full path of the system error log; empty until start-up sets it, and
// entries are dropped while it is empty.
extern CString sSysErrLogFilename;

// The longest line a control file keeps; the rest of a longer line is skipped.
constexpr int kMaxCtlLine = 4094;

// True when the tag was NOT found (the historical reversed sense); false when
// found, the stream then standing on the line after it.
bool readStartTag(std::istream& in, const CString& tag);
// Next data line (upper-cased, comment cut) of the section; false at the end
// tag, at end of file, or at once when the start tag was not found.
bool readFileWithTag(std::istream& in, bool notFound, const CString& endTag, CString& line);
// As readFileWithTag, keeping case; only a line equal to the end tag ends it.
bool readFileWithTagNoUpper(std::istream& in, bool notFound, const CString& endTag, CString& line);

int getNxtVal(const CString& line, int start, char sep, CString& value);
bool notComment(CString& line);
void stripComment(CString& line);
void stripSpace(CString& text);

void outputSystemError(CString message);

// While it lives, this thread's system-error entries are kept back (each
// made with its time as it came): release(true) logs them in order,
// release(false) or the end of the hold drops them. For work whose outcome
// may yet be discarded whole, which must then have logged nothing.
class SystemErrorHold {
public:
    SystemErrorHold();
    ~SystemErrorHold();
    SystemErrorHold(const SystemErrorHold&) = delete;
    SystemErrorHold& operator=(const SystemErrorHold&) = delete;
    void release(bool keep);

private:
    std::vector<std::pair<std::string, std::string>>* outer_;
    std::vector<std::pair<std::string, std::string>> held_;
    bool released_ = false;
};

// Reads one physical line under the line-length rule: a CR before the LF is
// dropped, a line over kMaxCtlLine characters is cut and truncMsg logged once
// for every further piece. Returns false when nothing was left to read;
// hadEol tells whether the line was ended by a line feed.
bool readCtlLine(std::istream& in, std::string& line, bool& hadEol, const char* truncMsg);

namespace vq {
// Tests observe the log through this hook (called for every entry, written
// or not). Pass nullptr to remove.
void setSystemErrorHook(std::function<void(const std::string&)> hook);
}  // namespace vq
