// Billing-file validation, the one-segment-per-line rewrite and the
// transmission-id tracker.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "config/cfgparam.h"
#include "engine/billfile.h"
#include "platform/atomic_file.h"
#include "tables/ctlfile.h"

namespace {

// Which file a rewrite of this process committed last from a billing file
// the check accepted (and whose rewrite it accepts too).
struct FileIdentity {
    bool valid = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtimeNs = 0, ctimeNs = 0;
    char elementSep = 0;  // the check's
    static FileIdentity of(const struct stat& st, char es) {
        auto ns = [](const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; };
        return {true, st.st_dev, st.st_ino, st.st_size, ns(st.st_mtim), ns(st.st_ctim), es};
    }
    bool operator==(const FileIdentity&) const = default;
};
FileIdentity& checkedRewrite() {
    static FileIdentity id;
    return id;
}

std::function<bool(const std::string&)>& commitHook() {
    static std::function<bool(const std::string&)> h;
    return h;
}

// ISA13, the interchange control number, in the raw ISA segment.
constexpr std::size_t kIsa13Pos = 90;
constexpr std::size_t kIsa13Len = 9;
// An ISA is exactly this long with its terminator.
constexpr std::size_t kIsaLength = 106;

// Only the start of the tracker's line is read: nine digits, room to grow.
constexpr std::size_t kTrackerReadChars = 13;
// The largest id that fits ISA13.
constexpr unsigned long long kLastTransID = 999999999ULL;
// The tracker is opened once and then retried at once up to three times.
constexpr int kTrackerOpenTries = 4;
// How long a drawer waits for another copy of the program to finish with
// the tracker before it gives up; the lock is held only for a read and a
// small write.
constexpr int kTrackerLockWaitMs = 10000;
constexpr int kTrackerLockPollMs = 2;

bool startsWithNoCase(std::string_view s, const char* prefix) {
    // Most segments differ in their first letter: that is looked at first.
    if (s.empty() || vq::asciiUpper(s[0]) != vq::asciiUpper(prefix[0])) return false;
    std::size_t n = std::strlen(prefix);
    return s.size() >= n && vq::iequals(s.substr(0, n), prefix);
}

bool isBlank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

char firstUpper(const CString& v, char dflt) { return v.IsEmpty() ? dflt : vq::asciiUpper(v[0]); }

unsigned fileMode(const std::string& path, unsigned dflt) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 0777) : dflt;
}

// Exclusive lock on a file beside the tracker, held while the tracker is
// read and replaced. The tracker itself cannot carry the lock: it is
// replaced by a rename, and a waiter would then hold a lock on the old file.
class TrackerLock {
public:
    explicit TrackerLock(const std::string& tracker) {
        fd_ = ::open((tracker + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) return;
        for (int waited = 0;; waited += kTrackerLockPollMs) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                locked_ = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) return;
            if (waited >= kTrackerLockWaitMs) return;
            ::usleep(kTrackerLockPollMs * 1000);
        }
    }
    ~TrackerLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    TrackerLock(const TrackerLock&) = delete;
    TrackerLock& operator=(const TrackerLock&) = delete;
    bool locked() const { return locked_; }

private:
    int fd_ = -1;
    bool locked_ = false;
};

// The first line of the tracker, at most kTrackerReadChars characters,
// without its line end.
bool readTrackerLine(const std::string& name, std::string& line) {
    for (int i = 0; i < kTrackerOpenTries; ++i) {
        std::ifstream in(name, std::ios::binary);
        if (!in) continue;
        char buf[kTrackerReadChars + 1] = {};
        in.get(buf, sizeof buf, '\n');
        if (in.bad()) return false;
        line.assign(buf);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    }
    return false;
}

// A tracker number: decimal digits only (blanks around allowed), at most
// kTrackerReadChars of them.
bool parseTrackerNumber(std::string_view text, unsigned long long& n) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    if (text.empty() || text.size() > kTrackerReadChars) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    auto r = std::from_chars(text.data(), text.data() + text.size(), n);
    return r.ec == std::errc();
}

// "%09u" of n.
std::string nineDigits(unsigned long long n) {
    std::string s = std::to_string(n);
    if (s.size() < 9) s.insert(0, 9 - s.size(), '0');
    return s;
}

bool writeTracker(const std::string& name, const std::string& id) {
    // A run killed while it wrote the tracker left its temporary file beside
    // it; the tracker's lock is held here, so it goes before this write.
    std::size_t slash = name.rfind('/');
    std::vector<std::string> removed;
    vq::removeStaleTemps(slash == std::string::npos ? std::string(".") : name.substr(0, slash), &removed);
    for (const auto& r : removed) outputSystemError(CString("Removed " + r + ", left over by an interrupted run."));
    std::string err;
    if (vq::writeFileAtomic(name, id + "\r\n", fileMode(name, 0644), &err)) return true;
    outputSystemError(CString("Cannot write Transmission ID tracking file: " + name + " (" + err + ")"));
    return false;
}

}  // namespace

namespace vq {
void setBillCopyCommitHook(std::function<bool(const std::string&)> hook) { commitHook() = std::move(hook); }
}  // namespace vq

// ---------------------------------------------------------------- validation

T_BILL_FILE_STATE CBillFile::isValid() {
    if (fileName_.IsEmpty()) return BILL_FILE_NO_NAME;
    if (open() != BILL_FILE_VALID) return BILL_FILE_CANNOT_OPEN;
    readError_.clear();

    char elementSep = '*', componentSep = ':', lineEnd = '~';
    CString receiver;
    if (cfg_) {
        elementSep = firstUpper(cfg_->getValNoCaseChange("ANSICOMPONENT"), '*');
        componentSep = firstUpper(cfg_->getValNoCaseChange("ANSIELEMENT"), ':');
        lineEnd = firstUpper(cfg_->getValNoCaseChange("ANSILINEEND"), '~');
        receiver = cfg_->getVal("RECNAME_GS03");
    }

    std::string raw;
    for (;;) {
        if (getLine(raw) <= 0) return BILL_FILE_NOT_X12;
        for (char& c : raw) c = vq::asciiUpper(c);
        if (!isBlank(raw)) break;
    }
    if (raw.size() != kIsaLength || raw.compare(0, 3, "ISA") != 0) return BILL_FILE_NOT_X12;
    if (raw[3] != elementSep) return BILL_FILE_BAD_ELEMENT_SEP;
    if (raw[104] != componentSep) return BILL_FILE_BAD_COMPONENT_SEP;
    if (raw[105] != lineEnd) return BILL_FILE_BAD_LINE_END;
    std::string id = raw.substr(kIsa13Pos, kIsa13Len);
    transID_ = isBlank(id) ? CString() : CString(id);

    for (;;) {
        if (getLine(raw) <= 0) return BILL_FILE_NOT_X12;
        for (char& c : raw) c = vq::asciiUpper(c);
        if (raw.compare(0, 2, "GS") == 0) break;
    }
    std::string_view gs = raw;
    if (!gs.empty() && gs.back() == lineEnd) gs.remove_suffix(1);
    std::size_t pos = std::string_view::npos;
    for (int k = 0; k < 3; ++k) {
        pos = gs.find(elementSep, pos == std::string_view::npos ? 0 : pos + 1);
        if (pos == std::string_view::npos) return BILL_FILE_BAD_RECEIVER;
    }
    std::size_t end = gs.find(elementSep, pos + 1);
    std::string_view gs03 = gs.substr(pos + 1, end == std::string_view::npos ? std::string_view::npos : end - pos - 1);
    if (receiver != "NCHK" && gs03 != receiver.view()) return BILL_FILE_BAD_RECEIVER;
    return BILL_FILE_VALID;
}

// ---------------------------------------------------------------- the rewrite

int CBillFile::writeCopy(const std::string& target, const CString& sTransIDFileName, const RewriteGate& gate,
                         vq::WrittenMark* mark) {
    // A reader that follows the rewrite reads on only while it may still
    // replace the file: every way out but the last fails the mark.
    struct FailUnlessKept {
        vq::WrittenMark* mark;
        bool kept = false;
        ~FailUnlessKept() {
            if (mark && !kept) mark->fail();
        }
    } marked{mark};
    const CString head = "Error while copying input billing file " + fileName_ + " during processing.  ";
    const CString oldTransID = transID_;
    // A file the check refuses is refused with the check's message alone:
    // whatever else went wrong with the rewrite is not shown.
    auto refused = [&] { return gate && !gate().refusal.IsEmpty(); };
    if (!in_.isOpen() && open() != BILL_FILE_VALID) {
        if (!refused()) outputSystemError(head + "Cannot open input file.");
        return CPY_FAILED;
    }
    vq::AtomicFile out;
    if (!out.open(target, fileMode(fileName_.str(), 0644))) {
        in_.close();
        if (!refused()) outputSystemError(head + "Cannot open copy file.");
        return CPY_FAILED;
    }
    // The rewrite is written by a thread of its own while the file is read,
    // each block started on its way to the disk once written.
    // A reader that follows it reads each block once it is on file.
    if (mark) {
        mark->publish(::open(out.tempName().c_str(), O_RDONLY | O_CLOEXEC));
        out.writeInBackground(true, [mark](long long written) { mark->advance(written); });
    } else {
        out.writeInBackground(true);
    }
    // A rewrite replaces the file it reads. Space freed before (files
    // removed or replaced) is given back to the disk by a sync of the folder
    // beside the rewrite, rather than in the rewrite's sync before its rename.
    const bool replacing = target == fileName_.str();
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    if (replacing) vq::closeInBackground(-1, folder);
    auto fail = [&](int code, const CString& why) {
        if (mark) mark->fail();  // a reader following stops at once
        out.abandon();
        in_.close();
        transID_ = oldTransID;
        if (!why.IsEmpty() && !refused()) outputSystemError(head + why);
        return code;
    };
    in_.seek(0);
    readError_.clear();

    bool seenISA = false;
    // A blank ISA13 is written as it stands and filled in once the whole
    // file is read and the check has passed: the tracker gives no id to a
    // file that is not processed.
    bool drawId = false;
    long long written = 0, isa13At = 0;
    auto put = [&](std::string_view text) {
        out.write(text);
        written += static_cast<long long>(text.size());
    };
    // Segments are read into one chunk, each followed by its line break, and
    // the chunk is handed to the file when it is large: one copy of the text.
    constexpr std::size_t kChunk = 1 << 18;
    std::string chunk, lastIEA;
    chunk.reserve(kChunk + kMaxRawSegment + 2);
    std::size_t at = 0;  // where the segment read last begins in the chunk
    for (;;) {
        at = chunk.size();
        int r = appendLine(chunk);
        if (r < 0) return fail(CPY_FAILED, readError_.empty() ? CString("Cannot read input file.") : CString(readError_));
        if (r == 0) break;
        const std::string_view raw(chunk.data() + at, chunk.size() - at);
        // Only ISA and IEA are looked at; both begin with an I.
        const bool envelope = !raw.empty() && (raw[0] | 0x20) == 'i';
        if (envelope && startsWithNoCase(raw, "ISA")) {
            // One interchange: the first ISA stays, with an id; later ones go.
            if (seenISA) {
                chunk.resize(at);
                continue;
            }
            seenISA = true;
            if (raw.size() < kIsa13Pos + kIsa13Len) return fail(CPY_FAILED, "Its ISA segment is too short.");
            std::string id(raw.substr(kIsa13Pos, kIsa13Len));
            drawId = isBlank(id);
            // The reader following would read the blank id.
            if (drawId && mark) return fail(CPY_FAILED, "Its ISA13 is blank.");
            isa13At = written + static_cast<long long>(at + kIsa13Pos);
            transID_ = CString(id);
        } else if (envelope && startsWithNoCase(raw, "IEA")) {
            lastIEA.assign(raw);
            chunk.resize(at);
            continue;
        }
        chunk += "\r\n";
        if (chunk.size() >= kChunk) {
            put(chunk);
            chunk.clear();
        }
    }
    // Text after the last terminator is no segment, but it is the user's
    // data: it stays at the end rather than vanish with the rewrite.
    const std::string rest = chunk.substr(at);
    chunk.resize(at);
    put(chunk);
    put(lastIEA);
    put("\r\n");
    if (rest.find_first_not_of(" \t") != std::string::npos) put(rest);
    if (mark) {
        if (std::fflush(out.handle()) != 0) return fail(CPY_FAILED, "Cannot write copy file.");
        mark->finish(written);
    }

    const StructureVerdict* verdict = gate ? &gate() : nullptr;
    if (verdict && !verdict->refusal.IsEmpty()) return fail(CPY_FAILED, "");
    int result = CPY_DONE;
    if (drawId) {
        CString next = getNextTransID(sTransIDFileName);
        if (next.IsEmpty()) return fail(CPY_NO_TRANS_ID, "");
        const std::string id = next.Left(static_cast<int>(kIsa13Len)).str();
        FILE* fp = out.handle();
        if (std::fflush(fp) != 0 ||
            ::pwrite(::fileno(fp), id.data(), id.size(), static_cast<off_t>(isa13At)) != static_cast<ssize_t>(id.size()))
            return fail(CPY_FAILED, "Cannot write copy file.");
        transID_ = CString(id);
        result = CPY_NEW_TRANS_ID;
    }

    if (commitHook()) {
        std::fflush(out.handle());
        if (!commitHook()(out.tempName())) return fail(CPY_FAILED, "Cannot write copy file.");
    }
    // The file committed is looked at through a descriptor of its own, so
    // that what is recorded is this file even if another takes its name.
    const int committed = verdict && verdict->rewriteKeepsEnvelopes ? ::open(out.tempName().c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (!out.commit()) {
        if (committed >= 0) ::close(committed);
        return fail(CPY_FAILED, CString("Cannot write copy file (" + out.error() + ")."));
    }
    if (committed >= 0) {
        struct stat st;
        if (::fstat(committed, &st) == 0) checkedRewrite() = FileIdentity::of(st, verdict->elementSep);
        ::close(committed);
    }
    // The file read was replaced: the last close of its descriptor frees
    // its cached pages and space, which for a large file takes a while. It
    // is done on a thread of its own while the caller goes on to the run,
    // with a sync of the folder that gives the space back there (not in the
    // run's own syncs) and puts the rename on the disk.
    if (replacing) vq::closeInBackground(::fcntl(in_.fd(), F_DUPFD_CLOEXEC, 0), folder);
    in_.close();
    marked.kept = true;
    return result;
}

int CBillFile::makeCpy(const CString& cpyFilename, const CString& sTransIDFileName) {
    std::error_code ec;
    if (cpyFilename == fileName_ || std::filesystem::equivalent(cpyFilename.str(), fileName_.str(), ec)) {
        outputSystemError("Error while copying input billing file " + fileName_ +
                          " during processing.  Duplicate filenames.");
        return CPY_FAILED;
    }
    return writeCopy(cpyFilename.str(), sTransIDFileName, {});
}

int CBillFile::preProcess(const CString& sTransIDFileName, const RewriteGate& gate) {
    // The rewrite goes to a temporary file beside the billing file and is
    // renamed over it: a failure at any point leaves the old file whole.
    checkedRewrite() = {};
    return writeCopy(fileName_.str(), sTransIDFileName, gate);
}

int CBillFile::preProcess(const CString& sTransIDFileName, const RewriteGate& gate,
                          std::shared_ptr<vq::WrittenMark> mark) {
    checkedRewrite() = {};
    return writeCopy(fileName_.str(), sTransIDFileName, gate, mark.get());
}

bool CBillFile::openIsCheckedRewrite(char elementSep) const {
    struct stat st;
    return in_.isOpen() && checkedRewrite().valid && ::fstat(in_.fd(), &st) == 0 &&
           FileIdentity::of(st, elementSep) == checkedRewrite();
}

// ---------------------------------------------------------------- the tracker

namespace {
// Reads the tracker's line while lock holds it; failures are logged.
bool lockAndReadTracker(const std::string& name, TrackerLock& lock, std::string& line) {
    if (!lock.locked()) {
        outputSystemError(CString("Cannot lock Transmission ID tracking file: " + name));
        return false;
    }
    if (!readTrackerLine(name, line)) {
        outputSystemError(CString("Cannot read Transmission ID tracking file: " + name));
        return false;
    }
    return true;
}
}  // namespace

CString CBillFile::getNextTransID(const CString& sTransIDFileName) {
    const std::string name = sTransIDFileName.str();
    TrackerLock lock(name);
    std::string line;
    if (!lockAndReadTracker(name, lock, line)) return {};
    unsigned long long last = 0;
    if (!parseTrackerNumber(line, last)) {
        outputSystemError(CString("Transmission ID tracking file does not hold a number: " + name));
        return {};
    }
    // Ids are nine digits: after 999999999 (or from a tracker holding more
    // digits) the numbering starts again at 1, so two draws never give one
    // id and ISA13 never takes a cut-off number.
    unsigned long long next = last + 1;
    if (next > kLastTransID) {
        outputSystemError(CString("Transmission ID tracking file " + name + " held " + line +
                                  ": the next transmission id is 000000001."));
        next = 1;
    }
    std::string id = nineDigits(next);
    if (!writeTracker(name, id)) return {};
    return CString(id);
}

CString CBillFile::resetTransID(const CString& sTransIDFileName, CString& sTranID) {
    const std::string name = sTransIDFileName.str();
    TrackerLock lock(name);
    std::string line;
    if (!lockAndReadTracker(name, lock, line)) return {};
    if (sTranID == "LOOK") {
        sTranID = CString(line);
        return sTranID;
    }
    unsigned long long n = 0;
    if (!parseTrackerNumber(sTranID.view(), n)) {
        // Writing anything else would restart the numbering at zero.
        outputSystemError("Transmission ID to set is not a number: " + sTranID);
        return {};
    }
    std::string id = nineDigits(n);
    if (!writeTracker(name, id)) return {};
    return CString(id);
}

CString billFileStateMessage(T_BILL_FILE_STATE state, bool selecting) {
    switch (state) {
        case BILL_FILE_NOT_X12: return "The first segment in a billing file must be an ISA segment.\r\n";
        case BILL_FILE_BAD_ELEMENT_SEP:
            return "The component separator in the first ISA segment\r\nmust match the configuration parameter.";
        case BILL_FILE_BAD_COMPONENT_SEP:
            return "The element separator in the first ISA segment\r\nmust match the configuration parameter.";
        case BILL_FILE_BAD_LINE_END:
            return "The end of line indicator in the first ISA segment\r\nmust match the configuration parameter.";
        case BILL_FILE_BAD_RECEIVER:
            if (!selecting) return "";
            return "Mismatches between selected billing file and configuration, \r\n"
                   "Select another billing file or configuration in order to process.";
        default: return "";
    }
}

