#include "engine/structure.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string_view>

#include "config/cfgparam.h"
#include "engine/billfile.h"
#include "platform/scan.h"
#include "tables/globals.h"
#include "tables/strutil.h"

namespace {

// What the check reads: raw segments split at "~" like the reader's, each
// with its ordinal (as the reader counts them: every raw segment, blank and
// skipped ones too, from 1) and the line of the file it starts on. A UTF-8
// byte-order mark and blanks or line breaks before the first segment are
// skipped, as the reader skips them. The file is read in large blocks and
// each segment found with memchr; only a segment with line breaks inside
// (other than those before it) is looked at byte by byte, and only the tag is
// upper-cased (the whole segment only for a message).
class RawSegments {
public:
    explicit RawSegments(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ >= 0) buf_.reset(new char[kBlock]);
    }
    ~RawSegments() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawSegments(const RawSegments&) = delete;
    RawSegments& operator=(const RawSegments&) = delete;
    bool opened() const { return fd_ >= 0; }
    bool error() const { return err_; }
    // Next raw segment (terminator kept, CR and LF dropped); false at the
    // end of the file. Text after the last "~" is no segment. A segment
    // that lies whole in the block is seen where it lies, as it is in the
    // file; one that does not is gathered, upper case, and seen there. Either
    // stays valid until the next call.
    bool next(std::string_view& out) {
        if (!begun_) skipLead();
        store_.clear();
        holdsLt_ = true;
        line_ = lines_;
        // Most segments lie whole in the block, after the line break that
        // ends the one before and with none inside: one scan finds them.
        if (pos_ < len_) {
            const char* base = buf_.get();
            std::size_t i = pos_;
            while (i < len_ && (base[i] == '\n' || base[i] == '\r')) lineBreak(base[i++]);
            pos_ = i;  // the breaks are counted; the general way goes on from here
            bool lt;
            const std::size_t k = i + vq::firstStopOrBreakNoting(base + i, len_ - i, '~', '<', lt);
            if (k < len_ && base[k] == '~' && k + 1 - i <= kMaxRawSegment) {
                holdsLt_ = lt;
                afterCR_ = false;
                line_ = lines_;  // the terminator is no blank: the segment starts on this line
                pos_ = k + 1;
                out = std::string_view(base + i, k + 1 - i);
                ++ordinal_;
                return true;
            }
        }
        bool started = false;
        for (;;) {
            if (pos_ == len_ && !fill()) {
                out = store_;
                return false;
            }
            const char* b = buf_.get() + pos_;
            std::size_t n = len_ - pos_;
            const char* hit = static_cast<const char*>(std::memchr(b, '~', n));
            std::size_t take = hit ? static_cast<std::size_t>(hit - b) + 1 : n;
            pos_ += take;
            // The line break that ends the previous line is no part of it.
            while (take > 0 && (*b == '\n' || *b == '\r')) {
                lineBreak(*b);
                ++b;
                --take;
            }
            const std::size_t start = static_cast<std::size_t>(b - buf_.get());
            if (nextBreak(start) >= start + take) {
                if (take > 0) afterCR_ = false;
                if (!started) {
                    std::size_t k = 0;
                    while (k < take && b[k] == ' ') ++k;
                    if (k < take) {
                        started = true;
                        line_ = lines_;
                    }
                }
                if (hit && store_.empty() && take <= kMaxRawSegment) {
                    out = std::string_view(b, take);
                    ++ordinal_;
                    return true;
                }
                std::size_t from = store_.size();
                if (from + take > kMaxRawSegment) {
                    appendUpper(store_, b, kMaxRawSegment - from);
                    out = store_;
                    return false;
                }
                appendUpper(store_, b, take);
                if (hit) {
                    out = store_;
                    ++ordinal_;
                    return true;
                }
                continue;
            }
            for (std::size_t k = 0; k < take; ++k) {
                char c = b[k];
                if (c == '\n' || c == '\r') {
                    lineBreak(c);
                    continue;
                }
                afterCR_ = false;
                if (!started && c != ' ') {
                    started = true;
                    line_ = lines_;
                }
                if (store_.size() >= kMaxRawSegment) {
                    out = store_;
                    return false;
                }
                store_.push_back(vq::asciiUpper(c));
            }
            if (hit) {
                out = store_;
                ++ordinal_;
                return true;
            }
        }
    }
    int line() const { return line_; }        // line of the last segment, from 1
    // Whether the last segment may hold "<" (false: it holds none).
    bool mayHoldLt() const { return holdsLt_; }
    int ordinal() const { return ordinal_; }  // ordinal of the last segment, from 1
    // Whether the file has line breaks: one was passed, or the block read
    // holds one further on.
    bool hasLineBreaks() {
        return lines_ > 1 || (pos_ < len_ && nextBreak(pos_) < len_);
    }

private:
    static constexpr std::size_t kBlock = 1 << 18;
    static void appendUpper(std::string& seg, const char* b, std::size_t n) {
        std::size_t from = seg.size();
        seg.append(b, n);
        vq::asciiUpperInPlace(seg.data() + from, n);
    }
    // A line ends at LF, at CR LF, and at a CR alone (files of old Macs).
    void lineBreak(char c) {
        if (c == '\r' || !afterCR_) ++lines_;
        afterCR_ = c == '\r';
    }
    // A byte-order mark, then blanks and line breaks, at the start of the
    // file: what editors and exports put before the ISA.
    void skipLead() {
        begun_ = true;
        if (pos_ == len_ && !fill()) return;
        if (len_ - pos_ >= 3 && std::memcmp(buf_.get() + pos_, "\xEF\xBB\xBF", 3) == 0) pos_ += 3;
        for (;;) {
            if (pos_ == len_ && !fill()) return;
            const char c = buf_[pos_];
            if (c == '\n' || c == '\r') lineBreak(c);
            else if (c != ' ' && c != '\t') return;
            ++pos_;
        }
    }
    // Offset of the first CR or LF at or after from, or len_ when none: each
    // is looked for once and remembered until it is passed.
    std::size_t nextBreak(std::size_t from) {
        auto find = [&](std::size_t& at, char c) {
            if (at == kUnknown || at < from) {
                const void* hit = std::memchr(buf_.get() + from, c, len_ - from);
                at = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - buf_.get()) : len_;
            }
            return at;
        };
        return std::min(find(nextLF_, '\n'), find(nextCR_, '\r'));
    }
    bool fill() {
        nextLF_ = nextCR_ = kUnknown;
        pos_ = len_ = 0;
        if (err_) return false;
        for (;;) {
            ssize_t got = ::read(fd_, buf_.get(), kBlock);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) err_ = true;
            if (got <= 0) return false;
            len_ = static_cast<std::size_t>(got);
            return true;
        }
    }

    int fd_ = -1;
    std::unique_ptr<char[]> buf_;
    std::size_t pos_ = 0, len_ = 0;
    bool err_ = false, begun_ = false, afterCR_ = false;
    bool holdsLt_ = true;  // set by the scan of a segment found whole in the block
    int lines_ = 1, line_ = 1, ordinal_ = 0;
    std::string store_;
    static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
    std::size_t nextLF_ = kUnknown, nextCR_ = kUnknown;
};

// A raw segment that holds nothing but blanks and its terminator.
bool blankRaw(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] != ' ' && !(s[i] == '~' && i + 1 == s.size())) return false;
    return true;
}

// Where tagOf puts a tag: a tag of up to three characters (every tag that
// passes) in place, a longer one in a string.
struct TagStore {
    char small[3];
    std::string big;
};

// The segment's tag, upper case, in store.
std::string_view tagOf(std::string_view raw, char elementSep, TagStore& store) {
    std::string_view tag(raw);
    for (std::size_t i = 0; i < tag.size(); ++i)
        if (vq::asciiUpper(tag[i]) == elementSep || tag[i] == '~') {
            tag = tag.substr(0, i);
            break;
        }
    while (!tag.empty() && tag.front() == ' ') tag.remove_prefix(1);
    while (!tag.empty() && tag.back() == ' ') tag.remove_suffix(1);
    if (tag.size() <= sizeof store.small) {
        for (std::size_t i = 0; i < tag.size(); ++i) store.small[i] = vq::asciiUpper(tag[i]);
        return std::string_view(store.small, tag.size());
    }
    store.big.assign(tag);
    vq::asciiUpperInPlace(store.big.data(), store.big.size());
    return store.big;
}

// An ISA of its fixed widths: 106 characters with the terminator, the element
// separator after each of its 16 elements at its place, and a component
// separator of its own that no element holds. Parts and claim files copy it;
// another shape would give them an ISA no reader can take.
bool fixedWidthIsa(std::string_view raw, char es) {
    static const int kSepAt[] = {3, 6, 17, 20, 31, 34, 50, 53, 69, 76, 81, 83, 89, 99, 101, 103};
    if (raw.size() != 106 || vq::asciiUpper(raw[104]) == es || raw[104] == '~') return false;
    // Letters compare without case, as a segment gathered across lines is
    // seen upper case.
    const char cs = vq::asciiUpper(raw[104]);
    int at = 0;
    for (std::size_t i = 0; i < 104; ++i) {
        if (vq::asciiUpper(raw[i]) == cs) return false;  // a component separator inside an element
        bool sep = vq::asciiUpper(raw[i]) == es;
        if (sep != (at < 16 && static_cast<int>(i) == kSepAt[at])) return false;
        if (sep) ++at;
    }
    return at == 16;
}

// Whether raw holds c, letters without case.
bool holds(std::string_view raw, char c) {
    if (c < 'A' || c > 'Z') return raw.find(c) != std::string_view::npos;
    for (char x : raw)
        if (vq::asciiUpper(x) == c) return true;
    return false;
}

// Whether a raw segment begins with the tag, as the rewrite looks for its
// envelope: at its first character, without case.
bool rewriteSees(std::string_view raw, const char* tag) {
    return raw.size() >= 3 && vq::asciiUpper(raw[0]) == tag[0] && vq::asciiUpper(raw[1]) == tag[1] &&
           vq::asciiUpper(raw[2]) == tag[2];
}

std::string shown(std::string_view raw) {
    std::string s = vq::upper(raw);
    return s.size() > 60 ? s.substr(0, 57) + "..." : s;
}

// Where a segment stands in the file.
struct Place {
    int ordinal = 0, line = 0;
};

// A segment identifier, upper case: two or three letters and digits, the
// first a letter.
bool segmentIdTag(std::string_view tag) {
    if (tag.size() < 2 || tag.size() > 3 || tag[0] < 'A' || tag[0] > 'Z') return false;
    for (char c : tag)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// Whether element 1 or element 3 of a raw segment is "<<" once trimmed of
// blanks, as the readers trim values.
bool dropMarked(std::string_view raw, char es) {
    if (raw.find("<<") == std::string_view::npos) return false;
    if (!raw.empty() && raw.back() == '~') raw.remove_suffix(1);
    int element = 0;
    std::size_t from = 0;
    for (;;) {
        std::size_t to = from;
        while (to < raw.size() && vq::asciiUpper(raw[to]) != es) ++to;
        if (element == 1 || element == 3) {
            std::string_view v = raw.substr(from, to - from);
            while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
            while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
            if (v == "<<") return true;
        }
        if (to >= raw.size() || element == 3) return false;
        ++element;
        from = to + 1;
    }
}

// The bytes of a tag of up to three characters and its length, as one
// number (0 for a longer one), to compare tags without a call.
constexpr std::uint32_t tagKey(std::string_view t) {
    if (t.size() > 3) return 0;
    std::uint32_t k = static_cast<std::uint32_t>(t.size()) << 24;
    for (std::size_t i = 0; i < t.size(); ++i) k |= static_cast<std::uint32_t>(static_cast<unsigned char>(t[i])) << (8 * i);
    return k;
}
constexpr std::uint32_t kGE = tagKey("GE");
constexpr std::uint32_t kGS = tagKey("GS");
constexpr std::uint32_t kIEA = tagKey("IEA");
constexpr std::uint32_t kISA = tagKey("ISA");
constexpr std::uint32_t kSE = tagKey("SE");
constexpr std::uint32_t kST = tagKey("ST");

// The check itself: "" or the refusal. keeps tells whether the rewrite
// (CBillFile::preProcess) of an accepted file is accepted too: it drops every
// ISA after the first and moves the last IEA to the end, each found by the
// first three characters of a segment, and fills a blank ISA13 with digits.
// That keeps the envelopes the check took when the segments it moves are
// just those envelopes and the interchanges share one component separator
// that is no digit.
CString structureRefusal(const CString& fileName, const char* kind, char es, bool& keeps) {
    RawSegments in(fileName.str());
    const std::string name = fileName.str();
    // A digit for a separator would meet the digits of a drawn ISA13.
    keeps = es < '0' || es > '9';
    if (!in.opened()) return CString("The " + std::string(kind) + " " + name + " cannot be opened.");

    enum State { kOutside, kInterchange, kGroup, kTransaction } state = kOutside;
    bool seenIEA = false, seenISA = false;
    Place isaAt, gsAt, stAt;  // where the open envelope segments are
    char cs = 0;  // the component separator of the interchange read, upper case
    char firstCs = 0;  // that of the first interchange
    std::string_view raw;
    TagStore tagStore;
    // Where a segment is: its ordinal, as the reader's own messages give
    // it, and its line where the file has more than one.
    auto here = [&] { return Place{in.ordinal(), in.line()}; };
    auto where = [&](Place p) {
        return "segment " + std::to_string(p.ordinal) +
               (in.hasLineBreaks() ? " (line " + std::to_string(p.line) + ")" : std::string());
    };
    auto head = [&] { return "The " + std::string(kind) + " " + name + " cannot be processed: "; };
    auto tail = [&] { return ". Nothing was written; correct the " + std::string(kind) + " and try again."; };
    auto refuse = [&](const std::string& why) {
        return CString(head() + where(here()) + ", \"" + shown(raw) + "\": " + why + tail());
    };
    while (in.next(raw)) {
        if (blankRaw(raw)) continue;
        if (raw[0] == '1' || raw[0] == '3') {
            // A marked run: skipped up to and including the segment that
            // closes it.
            const char endMark = raw[0] == '1' ? '2' : '4';
            const std::string opener = vq::upper(raw);
            const Place openerAt = here();
            bool closed = false;
            while (in.next(raw)) {
                if (rewriteSees(raw, "ISA") || rewriteSees(raw, "IEA")) keeps = false;
                if (raw[0] == endMark) {
                    closed = true;
                    break;
                }
            }
            if (!closed) {
                raw = opener;
                return CString(head() + where(openerAt) + ", \"" + shown(opener) +
                               "\" opens a marked run that no later segment starting with \"" +
                               std::string(1, endMark) + "\" closes" + tail());
            }
            continue;
        }
        const std::string_view tag = tagOf(raw, es, tagStore);
        // Tags are compared by their bytes, as one number.
        const std::uint32_t key = tagKey(tag);
        // A tag in angle brackets ("<V>", the bill number of an adjustment
        // claim) carries claim variables and is never written: it may stand
        // anywhere.
        if (!tag.empty() && tag[0] == '<') continue;
        // Every other segment has a segment id for its tag. The readers
        // upper-case what they read, so a tag's letters count in either
        // case; anything else (no tag, a tag after the element separator,
        // bytes before a tag) would be written as a segment no reader
        // knows, or taken for another one.
        if (tag.empty()) return refuse("a segment without a tag");
        if (!segmentIdTag(tag))
            return refuse("a segment whose tag \"" + shown(tag) +
                          "\" is not a segment identifier (two or three letters and digits, beginning with a letter)");
        // An envelope the rewrite would not find, or a segment it would take
        // for one.
        const bool isaTaken = state == kOutside && key == kISA, ieaTaken = state == kInterchange && key == kIEA;
        if (isaTaken != rewriteSees(raw, "ISA") || ieaTaken != rewriteSees(raw, "IEA")) keeps = false;
        const bool envelope = key == kISA || key == kGS || key == kGE || key == kST || key == kSE || key == kIEA;
        // Envelope elements are simple: a component separator in one would
        // split the control number the outputs carry.
        if (envelope && key != kISA && cs && holds(raw, cs))
            return refuse("an envelope segment " + std::string(tag) + " whose elements hold the component separator");
        // "<" opens a claim variable and "<<" drops a segment: an envelope
        // value holding one would be kept out of the claim file or dropped,
        // leaving a group without its header. (ISA16, the component
        // separator, is not a value.)
        if (envelope && raw.substr(0, key == kISA ? std::min<std::size_t>(raw.size(), 104) : raw.size()).find('<') !=
                            std::string_view::npos)
            return refuse("an envelope segment " + std::string(tag) +
                          " whose elements hold \"<\", the mark of a claim variable or of a dropped segment");
        // "<<" as the whole of element 1 or 3 is the mark the processing
        // functions and the remittance rules drop a segment by: read from
        // the file it would drop a claim or a line without a word.
        if (in.mayHoldLt() && dropMarked(raw, es))
            return refuse("a segment whose element 1 or 3 is \"<<\", the mark of a dropped segment");
        switch (state) {
            case kOutside: {
                if (key != kISA)
                    return refuse(seenIEA ? "a segment after the interchange trailer IEA"
                                          : "a segment before the interchange header ISA");
                // The control number goes into GS06, SE02, GE02 and IEA02 and
                // names the outputs: nine digits, or blank to be drawn.
                const bool idInPlace =
                    raw.size() == 106 && vq::asciiUpper(raw[89]) == es && vq::asciiUpper(raw[99]) == es;
                if (std::string id = idInPlace ? std::string(raw.substr(90, 9)) : std::string();
                    id.find_first_not_of(' ') != std::string::npos &&
                    id.find_first_not_of("0123456789") != std::string::npos)
                    return refuse("an interchange control number ISA13 \"" + id + "\" that is not nine digits");
                if (!fixedWidthIsa(raw, es))
                    return refuse("an interchange header ISA whose elements are not of their fixed widths (106 "
                                  "characters, a component separator of its own)");
                seenISA = true;
                cs = vq::asciiUpper(raw[104]);
                if (!firstCs) firstCs = cs;
                if (cs != firstCs || (cs >= '0' && cs <= '9')) keeps = false;
                state = kInterchange;
                isaAt = here();
                break;
            }
            case kInterchange:
                if (key == kGS) {
                    state = kGroup;
                    gsAt = here();
                } else if (key == kIEA) {
                    state = kOutside;
                    seenIEA = true;
                } else if (key == kISA) {
                    return refuse("the interchange opened at " + where(isaAt) + " has no IEA trailer before it");
                } else {
                    return refuse("a segment outside any functional group (GS .. GE)");
                }
                break;
            case kGroup:
                if (key == kST) {
                    state = kTransaction;
                    stAt = here();
                } else if (key == kGE) {
                    state = kInterchange;
                } else if (key == kGS || key == kISA || key == kIEA) {
                    return refuse("the functional group opened at " + where(gsAt) + " has no GE trailer before it");
                } else {
                    return refuse("a segment outside any transaction set (ST .. SE)");
                }
                break;
            case kTransaction:
                if (key == kSE) {
                    state = kGroup;
                } else if (key == kST) {
                    return refuse("the transaction set opened at " + where(stAt) + " has no SE trailer before this ST");
                } else if (key == kGS || key == kGE || key == kISA || key == kIEA) {
                    return refuse("an envelope segment inside the transaction set opened at " + where(stAt) +
                                  " (its SE is missing or misplaced)");
                }
                break;
        }
    }
    if (in.error()) return CString("The " + std::string(kind) + " " + name + " cannot be read to its end.");
    if (!raw.empty() && raw.size() >= kMaxRawSegment)
        return CString("A segment of " + name + " is longer than " + std::to_string(kMaxRawSegment) +
                       " characters; the file is not a valid X12 file.");
    static const char* kMissing[] = {nullptr, "IEA", "GE", "SE"};
    if (!seenISA) return CString(head() + "it holds no interchange header ISA.");
    if (state != kOutside)
        return CString(head() + "it ends without the " + kMissing[state] + " trailer of the " +
                       (state == kTransaction ? "transaction set" : state == kGroup ? "functional group" : "interchange") +
                       " opened at " + where(state == kTransaction ? stAt : state == kGroup ? gsAt : isaAt) + tail());
    return {};
}

}  // namespace

StructureVerdict checkX12Structure(const CString& fileName, const char* kind, char es) {
    StructureVerdict v;
    v.elementSep = es;
    v.refusal = structureRefusal(fileName, kind, es, v.rewriteKeepsEnvelopes);
    if (!v.refusal.IsEmpty()) v.rewriteKeepsEnvelopes = false;
    return v;
}

CString checkX12Structure(const CString& fileName, const char* kind) {
    return checkX12Structure(fileName, kind, vq::separatorsOf(CConfigParam).element[0]).refusal;
}

StructureCheck::StructureCheck(const CString& fileName, const char* kind)
    : thread_([this, name = fileName, kind, es = vq::separatorsOf(CConfigParam).element[0]] {
          // Whatever stops the check refuses the file: nothing may pass unchecked.
          try {
              verdict_ = checkX12Structure(name, kind, es);
          } catch (const std::exception& e) {
              verdict_ = {};
              verdict_.refusal = CString("The " + std::string(kind) + " " + name.str() + " cannot be checked: " + e.what());
          }
      }) {}

StructureCheck::~StructureCheck() { verdict(); }

const StructureVerdict& StructureCheck::verdict() {
    std::call_once(joined_, [this] {
        if (thread_.joinable()) thread_.join();
    });
    return verdict_;
}
