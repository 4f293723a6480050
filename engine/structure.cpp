#include "engine/structure.h"

#include "config/cfgparam.h"
#include "engine/billfile.h"
#include "tables/globals.h"
#include "tables/strutil.h"

namespace {

// What the check reads: raw segments split at "~" like the reader's, with
// the line of the file each one starts on.
class RawSegments {
public:
    explicit RawSegments(const std::string& path) { ok_ = in_.open(path); }
    bool opened() const { return ok_; }
    bool error() const { return in_.error(); }
    // Next raw segment (terminator kept, CR and LF dropped, upper case);
    // false at the end of the file. Text after the last "~" is no segment.
    bool next(std::string& seg) {
        seg.clear();
        line_ = lines_;
        bool started = false;
        for (;;) {
            int c = in_.get();
            if (c < 0) return false;
            if (c == '\n') {
                ++lines_;
                continue;
            }
            if (c == '\r') continue;
            if (!started && c != ' ') {
                started = true;
                line_ = lines_;
            }
            if (seg.size() >= kMaxRawSegment) return false;
            seg.push_back(vq::asciiUpper(static_cast<char>(c)));
            if (c == '~') return true;
        }
    }
    int line() const { return line_; }     // line of the last segment, from 1

private:
    SegInput in_;
    bool ok_ = false;
    int lines_ = 1, line_ = 1;
};

// A raw segment that holds nothing but blanks and its terminator.
bool blankRaw(const std::string& s) {
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] != ' ' && !(s[i] == '~' && i + 1 == s.size())) return false;
    return true;
}

std::string tagOf(const std::string& raw, char elementSep) {
    std::size_t end = raw.find_first_of(std::string{elementSep, '~'});
    std::string tag = raw.substr(0, end);
    while (!tag.empty() && tag.front() == ' ') tag.erase(0, 1);
    while (!tag.empty() && tag.back() == ' ') tag.pop_back();
    return tag;
}

std::string shown(const std::string& raw) { return raw.size() > 60 ? raw.substr(0, 57) + "..." : raw; }

}  // namespace

CString checkX12Structure(const CString& fileName, const char* kind) {
    RawSegments in(fileName.str());
    const std::string name = fileName.str();
    if (!in.opened()) return CString("The " + std::string(kind) + " " + name + " cannot be opened.");
    const char es = vq::separatorsOf(CConfigParam).element[0];

    enum State { kOutside, kInterchange, kGroup, kTransaction } state = kOutside;
    bool seenIEA = false, seenISA = false;
    int isaLine = 0, gsLine = 0, stLine = 0;  // lines of the open envelope segments
    std::string raw;
    auto refuse = [&](const std::string& why) {
        return CString("The " + std::string(kind) + " " + name + " cannot be processed: line " + std::to_string(in.line()) +
                       ", segment \"" + shown(raw) + "\": " + why +
                       ". Nothing was written; correct the " + std::string(kind) + " and try again.");
    };
    while (in.next(raw)) {
        if (blankRaw(raw)) continue;
        if (raw[0] == '1' || raw[0] == '3') {
            // A marked run: skipped up to and including the segment that
            // closes it.
            const char endMark = raw[0] == '1' ? '2' : '4';
            const std::string opener = raw;
            const int openerLine = in.line();
            bool closed = false;
            while (in.next(raw))
                if (raw[0] == endMark) {
                    closed = true;
                    break;
                }
            if (!closed) {
                raw = opener;
                return CString("The " + std::string(kind) + " " + name + " cannot be processed: line " +
                               std::to_string(openerLine) + ", segment \"" + shown(opener) +
                               "\" opens a marked run that no later segment starting with \"" +
                               std::string(1, endMark) +
                               "\" closes. Nothing was written; correct the " + std::string(kind) + " and try again.");
            }
            continue;
        }
        const std::string tag = tagOf(raw, es);
        // A tag in angle brackets ("<V>", the bill number of an adjustment
        // claim) carries claim variables and is never written: it may stand
        // anywhere.
        if (!tag.empty() && tag[0] == '<') continue;
        switch (state) {
            case kOutside:
                if (tag != "ISA")
                    return refuse(seenIEA ? "a segment after the interchange trailer IEA"
                                          : "a segment before the interchange header ISA");
                seenISA = true;
                state = kInterchange;
                isaLine = in.line();
                break;
            case kInterchange:
                if (tag == "GS") {
                    state = kGroup;
                    gsLine = in.line();
                } else if (tag == "IEA") {
                    state = kOutside;
                    seenIEA = true;
                } else if (tag == "ISA") {
                    return refuse("the interchange opened at line " + std::to_string(isaLine) +
                                  " has no IEA trailer before it");
                } else {
                    return refuse("a segment outside any functional group (GS .. GE)");
                }
                break;
            case kGroup:
                if (tag == "ST") {
                    state = kTransaction;
                    stLine = in.line();
                } else if (tag == "GE") {
                    state = kInterchange;
                } else if (tag == "GS" || tag == "ISA" || tag == "IEA") {
                    return refuse("the functional group opened at line " + std::to_string(gsLine) +
                                  " has no GE trailer before it");
                } else {
                    return refuse("a segment outside any transaction set (ST .. SE)");
                }
                break;
            case kTransaction:
                if (tag == "SE") {
                    state = kGroup;
                } else if (tag == "ST") {
                    return refuse("the transaction set opened at line " + std::to_string(stLine) +
                                  " has no SE trailer before this ST");
                } else if (tag == "GS" || tag == "GE" || tag == "ISA" || tag == "IEA") {
                    return refuse("an envelope segment inside the transaction set opened at line " +
                                  std::to_string(stLine) + " (its SE is missing or misplaced)");
                }
                break;
        }
    }
    if (in.error()) return CString("The " + std::string(kind) + " " + name + " cannot be read to its end.");
    if (!raw.empty() && raw.size() >= kMaxRawSegment)
        return CString("A segment of " + name + " is longer than " + std::to_string(kMaxRawSegment) +
                       " characters; the file is not a valid X12 file.");
    static const char* kMissing[] = {nullptr, "IEA", "GE", "SE"};
    if (!seenISA) return CString("The " + std::string(kind) + " " + name + " cannot be processed: it holds no interchange header ISA.");
    if (state != kOutside)
        return CString("The " + std::string(kind) + " " + name + " cannot be processed: it ends without the " +
                       kMissing[state] + " trailer of the " +
                       (state == kTransaction ? "transaction set" : state == kGroup ? "functional group" : "interchange") +
                       " opened at line " +
                       std::to_string(state == kTransaction ? stLine : state == kGroup ? gsLine : isaLine) +
                       ". Nothing was written; correct the " + std::string(kind) + " and try again.");
    return {};
}
