/*
 * Reads control tables a section at a time and keeps the system error log. A loader first calls
 * readStartTag, which rewinds the stream and stops just after the tag, then passes its result to
 * readFileWithTag or its case-keeping twin until that returns false, splitting lines with
 * getNxtVal. Physical lines go through readCtlLine, which logs cut lines through
 * outputSystemError. A SystemErrorHold on the same thread diverts such entries into its own list
 * until it is released.
 */
#include "tables/ctlfile.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "platform/clock.h"

CString sSysErrLogFilename;

namespace {
std::function<void(const std::string&)>& errHook() {
    static std::function<void(const std::string&)> h;
    return h;
}
const char* kCtlTruncMsg = "Line in control file reached maximum character allowed per line.  Line is truncated.";
}  // namespace

namespace vq {
void setSystemErrorHook(std::function<void(const std::string&)> hook) { errHook() = std::move(hook); }
}  // namespace vq

bool readCtlLine(std::istream& in, std::string& line, bool& hadEol, const char* truncMsg) {
    line.clear();
    hadEol = false;
    if (!in.good() || !in.rdbuf()) return false;
    // getline finds the line's end in the stream's buffer in one pass; the
    // loader reads some files several times over at every run.
    std::getline(in, line);
    // A last line without a line feed sets only eofbit, so it is still returned, with hadEol
    // false.
    if (in.fail()) return false;  // nothing left, not even a line break
    hadEol = !in.eof();
    if (hadEol && !line.empty() && line.back() == '\r') line.pop_back();
    std::size_t total = line.size();
    if (total > static_cast<std::size_t>(kMaxCtlLine)) {
        line.resize(kMaxCtlLine);
        // Subtracting one keeps an exact multiple from counting an extra piece: 8188 characters
        // log one message, 8189 log two.
        std::size_t pieces = (total - 1) / kMaxCtlLine;
        for (std::size_t i = 0; i < pieces; ++i) outputSystemError(truncMsg ? truncMsg : kCtlTruncMsg);
    }
    return true;
}

void stripComment(CString& line) {
    int p = line.Find("//");
    if (p >= 0) line = line.Left(p);
}

bool notComment(CString& line) {
    // Lines of one or two characters never count as data, whatever they hold.
    if (line.GetLength() <= 2) return false;
    if (line[0] == '/' && line[1] == '/') return false;
    stripComment(line);
    for (int i = 0; i < line.GetLength(); ++i)
        if (line[i] != ' ' && line[i] != '\t') return true;
    return false;
}

void stripSpace(CString& text) { text.Trim(' '); }

bool readStartTag(std::istream& in, const CString& tag) {
    if (!in.rdbuf()) return false;
    // An earlier section read may have left eofbit or failbit set; without clearing them the
    // rewind would not make the stream good again.
    in.clear();
    in.seekg(0, std::ios::beg);
    if (!in.good()) return false;
    std::string raw;
    bool eol;
    while (readCtlLine(in, raw, eol, kCtlTruncMsg)) {
        CString line(raw);
        // The line is upper-cased but the tag is not, so the tag must be passed in upper case.
        line.MakeUpper();
        stripComment(line);
        if (line.Find(tag.view()) >= 0) {
            // The tag was the file's last line, so the stream is marked as ended and the section
            // reads as empty.
            if (!eol) in.clear(std::ios::eofbit);
            return false;
        }
        if (!eol) break;
    }
    return true;
}

namespace {
bool readSection(std::istream& in, bool notFound, const CString& endTag, CString& line, bool upper) {
    if (!in.rdbuf() || notFound) return false;
    std::string raw;
    bool eol;
    for (;;) {
        if (!in.good()) return false;
        if (!readCtlLine(in, raw, eol, kCtlTruncMsg)) return false;
        // A line without a line feed is not returned as data, so a section's last data line needs
        // its line end.
        if (!eol) return false;
        line = CString(raw);
        if (upper) {
            line.MakeUpper();
            if (line.Find(endTag.view()) >= 0) return false;
        } else if (line == endTag) {
            return false;
        }
        if (notComment(line)) return true;
    }
}
}  // namespace

bool readFileWithTag(std::istream& in, bool notFound, const CString& endTag, CString& line) {
    return readSection(in, notFound, endTag, line, true);
}

bool readFileWithTagNoUpper(std::istream& in, bool notFound, const CString& endTag, CString& line) {
    return readSection(in, notFound, endTag, line, false);
}

int getNxtVal(const CString& line, int start, char sep, CString& value) {
    const std::string& s = line.str();
    std::size_t i = start < 0 ? 0 : static_cast<std::size_t>(start);
    if (i >= s.size()) {
        value.Empty();
        return -1;
    }
    // The returned index is that of the separator, which the next call steps over. "A,,B" from 0
    // gives "A" and 1, then "" and 2, then "B" and -1; the last value thus arrives together with
    // -1.
    if (s[i] == sep) ++i;
    if (i >= s.size()) {
        value.Empty();
        return -1;
    }
    std::size_t next = s.find(sep, i);
    int result;
    if (next == std::string::npos) {
        value = CString(std::string_view(s).substr(i));
        result = -1;
    } else {
        value = CString(std::string_view(s).substr(i, next - i));
        result = static_cast<int>(next);
    }
    stripSpace(value);
    return result;
}

namespace {
// The entries a hold of this thread keeps back: each message, and its entry
// as made when it came.
thread_local std::vector<std::pair<std::string, std::string>>* tHeld = nullptr;

void writeSystemError(const std::string& message, const std::string& entry) {
    if (auto& h = errHook()) h(message);
    if (sSysErrLogFilename.IsEmpty()) return;
    FILE* f = std::fopen(sSysErrLogFilename.c_str(), "ab");
    if (!f) return;
    std::fwrite(entry.data(), 1, entry.size(), f);
    std::fflush(f);
    std::fclose(f);
}
}  // namespace

void outputSystemError(CString message) {
    std::tm tm = vq::localTime(vq::now());
    char buf[64];
    ::asctime_r(&tm, buf);
    std::string entry(buf);
    if (!entry.empty() && entry.back() == '\n') entry.pop_back();
    entry += "\r\n";
    entry += message.str();
    entry += "\r\n";
    if (tHeld) {
        tHeld->emplace_back(message.str(), std::move(entry));
        return;
    }
    writeSystemError(message.str(), entry);
}

// Holds nest as a stack, so an inner one must end before the outer one.
SystemErrorHold::SystemErrorHold() : outer_(tHeld) { tHeld = &held_; }

SystemErrorHold::~SystemErrorHold() { release(false); }

void SystemErrorHold::release(bool keep) {
    if (released_) return;
    released_ = true;
    // Restored before the loop, so entries kept by a nested hold pass to the outer one, which may
    // still drop them.
    tHeld = outer_;
    if (!keep) return;
    for (const auto& [message, entry] : held_) {
        if (tHeld) tHeld->emplace_back(message, entry);
        else writeSystemError(message, entry);
    }
    held_.clear();
}
