#include "engine/billfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <fstream>

#include "config/cfgparam.h"
#include "platform/scan.h"
#include "tables/ctlfile.h"
#include "tables/globals.h"
#include "tables/strutil.h"

CBillFile CCurBillFile;

namespace {
std::function<long(int, char*, std::size_t, long long)>& readHook() {
    static std::function<long(int, char*, std::size_t, long long)> hook;
    return hook;
}
bool gReadAheadThread = true;
}  // namespace

namespace vq {
void setBillReadHook(std::function<long(int fd, char* buf, std::size_t n, long long offset)> hook) {
    readHook() = std::move(hook);
}
void setBillReadAheadThread(bool onThread) { gReadAheadThread = onThread; }
bool billReadAheadThread() { return gReadAheadThread; }
}  // namespace vq

// ---------------------------------------------------------------- SegInput

bool SegInput::open(const std::string& path) {
    close();
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return start();
}

bool SegInput::follow(int fd, std::shared_ptr<vq::WrittenMark> mark) {
    close();
    fd_ = fd;
    mark_ = std::move(mark);
    return start();
}

bool SegInput::start() {
    if (fd_ < 0) return false;
    buf_.resize(1 << 18);
    pos_ = len_ = 0;
    bufStart_ = 0;
    eof_ = err_ = false;
    dataStart_ = 0;
    // A byte-order mark, then blanks and line breaks, before the first
    // segment: what editors and exports put before the ISA. Reading starts
    // after them, also when it starts again from the beginning.
    if (fill() && len_ >= 3 && std::memcmp(buf_.data(), "\xEF\xBB\xBF", 3) == 0) pos_ = 3;
    for (;;) {
        if (pos_ >= len_ && !fill()) break;
        const char c = buf_[pos_];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') break;
        ++pos_;
    }
    dataStart_ = bufStart_ + static_cast<long long>(pos_);
    if (err_) return true;  // the first read failed: reading reports it
    eof_ = false;
    return true;
}

void SegInput::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    mark_.reset();
    nextLF_ = nextCR_ = kUnknown;
    pos_ = len_ = 0;
    bufStart_ = 0;
    dataStart_ = 0;
    eof_ = err_ = false;
}

// Returns the offset of the next CR or LF, or len_ when the block has none. A hit of either kind
// is kept and searched anew only once from has passed it, so in a file with LF alone the CR is
// looked for once per block, not once per segment.
std::size_t SegInput::nextBreak(std::size_t from) {
    auto find = [&](std::size_t& at, char c) {
        if (at == kUnknown || at < from) {
            const void* hit = std::memchr(buf_.data() + from, c, len_ - from);
            at = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - buf_.data()) : len_;
        }
        return at;
    };
    return std::min(find(nextLF_, '\n'), find(nextCR_, '\r'));
}

bool SegInput::fill() {
    nextLF_ = nextCR_ = kUnknown;
    bufStart_ += static_cast<long long>(len_);
    pos_ = len_ = 0;
    std::size_t want = buf_.size();
    if (mark_) {
        // Only what the writer has written whole is read.
        const long long on = mark_->waitBeyond(bufStart_);
        if (on < 0) {
            err_ = true;
            errno_ = ECANCELED;
            return false;
        }
        want = static_cast<std::size_t>(std::min<long long>(on - bufStart_, static_cast<long long>(want)));
        if (want == 0) {
            eof_ = true;
            return false;
        }
    }
    for (;;) {
        const auto& hook = readHook();
        ssize_t n = hook ? static_cast<ssize_t>(hook(fd_, buf_.data(), want, bufStart_))
                         : ::read(fd_, buf_.data(), want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err_ = true;
            errno_ = errno;
            return false;
        }
        if (n == 0) {
            eof_ = true;
            return false;
        }
        len_ = static_cast<std::size_t>(n);
        return true;
    }
}

int SegInput::get() {
    if (fd_ < 0 || eof_ || err_) return -1;
    if (pos_ >= len_ && !fill()) return -1;
    // Goes through unsigned char so that byte 0xFF is not taken for the -1 that means no more
    // data.
    return static_cast<unsigned char>(buf_[pos_++]);
}

int SegInput::readUntil(char stop, std::string& out, std::size_t max) {
    if (fd_ < 0 || err_) return -1;
    // Most segments lie whole in the block, after the line break that ends
    // the one before and with none inside: one scan finds their end.
    if (pos_ < len_ && stop != '\r' && stop != '\n') {
        const char* b = buf_.data();
        std::size_t i = pos_;
        while (i < len_ && (b[i] == '\r' || b[i] == '\n')) ++i;
        std::size_t k = i + vq::firstStopOrBreak(b + i, len_ - i, stop);
        if (k < len_ && b[k] == stop && out.size() + (k + 1 - i) <= max) {
            out.append(b + i, k + 1 - i);
            pos_ = k + 1;
            return 1;
        }
        pos_ = i;  // the general way goes on from here
    }
    for (;;) {
        if (pos_ >= len_ && !fill()) return err_ ? -1 : 0;
        const char* b = buf_.data() + pos_;
        std::size_t n = len_ - pos_;
        const char* hit = static_cast<const char*>(std::memchr(b, stop, n));
        std::size_t take = hit ? static_cast<std::size_t>(hit - b) + 1 : n;
        // Copy the runs between line breaks in bulk: most segments have none
        // inside, only the break that ends the previous line.
        std::size_t i = 0;
        while (i < take && (b[i] == '\r' || b[i] == '\n')) ++i;
        bool breaks = i < take && nextBreak(pos_ + i) < pos_ + take;
        if (i < take && !breaks) {
            // Past the limit, reading stops after the bytes that reach it,
            // as below: where it stops does not depend on the blocks read.
            if (out.size() + (take - i) > max) {
                pos_ += i + (max - out.size());
                return -2;
            }
            out.append(b + i, take - i);
            i = take;
        }
        while (i < take) {
            std::size_t j = i;
            while (j < take && b[j] != '\r' && b[j] != '\n') ++j;
            if (j > i) {
                if (out.size() + (j - i) > max) {
                    pos_ += i + (max - out.size());
                    return -2;
                }
                out.append(b + i, j - i);
            }
            i = j + 1;
        }
        pos_ += take;
        if (hit) return 1;
    }
}

void SegInput::swap(SegInput& o) noexcept {
    std::swap(fd_, o.fd_);
    mark_.swap(o.mark_);
    buf_.swap(o.buf_);
    std::swap(pos_, o.pos_);
    std::swap(len_, o.len_);
    std::swap(nextLF_, o.nextLF_);
    std::swap(nextCR_, o.nextCR_);
    std::swap(bufStart_, o.bufStart_);
    std::swap(dataStart_, o.dataStart_);
    std::swap(eof_, o.eof_);
    std::swap(err_, o.err_);
    std::swap(errno_, o.errno_);
}

bool SegInput::seek(long off) {
    if (fd_ < 0) return false;
    if (off < dataStart_) off = static_cast<long>(dataStart_);
    eof_ = err_ = false;
    nextLF_ = nextCR_ = kUnknown;
    if (off >= bufStart_ && off <= bufStart_ + static_cast<long long>(len_)) {
        pos_ = static_cast<std::size_t>(off - bufStart_);
        return true;
    }
    if (::lseek(fd_, off, SEEK_SET) < 0) {
        err_ = true;
        return false;
    }
    bufStart_ = off;
    pos_ = len_ = 0;
    return true;
}

// ---------------------------------------------------------------- splitting

namespace {

// The value splitter of the reader: steps over one leading separator, takes
// the text up to the next separator, trims blanks. Returns the index of the
// separator that ended the value, or -1 when the value ran to the end.
int splitNext(std::string_view line, int start, char sep, std::string_view& value) {
    // With "A::B" and ':', start 0 gives "A" and index 1, start 1 gives an empty value and index
    // 2, and start 2 gives "B" and -1. Callers pass the returned index back as start, so the
    // separator stepped over is the one that ended the value before.
    std::size_t i = static_cast<std::size_t>(start < 0 ? 0 : start);
    if (i >= line.size()) {
        value = {};
        return -1;
    }
    if (line[i] == sep) ++i;
    if (i >= line.size()) {
        value = {};
        return -1;
    }
    // Values are short: a plain scan beats a call to memchr.
    std::size_t next = i;
    while (next < line.size() && line[next] != sep) ++next;
    if (next == line.size()) next = std::string_view::npos;
    int result = -1;
    if (next == std::string_view::npos) {
        value = line.substr(i);
    } else {
        value = line.substr(i, next - i);
        result = static_cast<int>(next);
    }
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    return result;
}

char firstOr(const CString& v, char dflt) { return v.IsEmpty() ? dflt : v[0]; }

// A tag of up to seven characters as one number (its bytes, its length in
// the top byte), for the segment-id index.
constexpr std::size_t kShortTag = 7;
std::uint64_t packTag(std::string_view t) {
    std::uint64_t k = 0;
    std::memcpy(&k, t.data(), t.size());
    return k | (static_cast<std::uint64_t>(t.size()) << 56);
}

// A raw segment of nothing but blanks, or blanks and its terminator alone,
// is blank: it is skipped and never becomes an empty segment.
bool blankRaw(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] != ' ' && !(s[i] == '~' && i + 1 == s.size())) return false;
    return true;
}

inline std::string_view viewOf(const CString& s) { return s.view(); }
inline std::string_view viewOf(const std::string& s) { return s; }

}  // namespace

// The segment-id table compiled for lookups. The rows of each tag, in file
// order, are found through a small open-addressed index on the tag's bytes;
// each row says which context values it tests and how: "-" tests nothing,
// "X" a value that is not empty, anything else (empty for "0") that value
// exactly. The qualifier is "-" (any) or a value to equal. The first row of
// the tag that matches gives the id, else the table's default. The "SBR"
// column is not tested.
struct CBillFile::Matcher {
    struct Row {
        int id = 0;
        bool anyQualifier = true;
        std::string qualifier;
        std::uint8_t nonEmpty = 0, exact = 0;  // masks of context slots
        std::array<std::string, kCtxCount> value;
    };
    struct Tag {
        std::string tag;
        std::uint64_t key = 0;  // packTag of a short tag
        std::uint32_t first = 0, count = 0;
        unsigned tested = 0;    // slots some row of the tag tests
    };
    std::vector<Row> rows;     // grouped by tag, file order within a tag
    std::vector<Tag> tags;
    std::vector<std::int32_t> index;  // short tags: slots of tags, -1 empty
    unsigned indexShift = 64;
    std::unordered_map<std::string, std::int32_t> longTags;
    int dflt = 0;

    static std::uint64_t hash(std::uint64_t key) { return key * 0x9E3779B97F4A7C15ULL; }

    Matcher(const SegIDTbl& t, int defaultId) : dflt(defaultId) {
        // Tags in the order they first appear; rows grouped under them.
        std::unordered_map<std::string, std::vector<int>> of;
        std::vector<std::string> order;
        for (int r = 0; r < t.count; ++r) {
            const std::string& tag = t.rows[static_cast<std::size_t>(r)].tag.str();
            auto [it, added] = of.try_emplace(tag);
            if (added) order.push_back(tag);
            it->second.push_back(r);
        }
        for (const std::string& tag : order) {
            Tag g;
            g.tag = tag;
            g.first = static_cast<std::uint32_t>(rows.size());
            for (int r : of[tag]) {
                const SegmentID& src = t.rows[static_cast<std::size_t>(r)];
                Row row;
                row.id = src.id;
                row.anyQualifier = src.qualifier == "-";
                row.qualifier = src.qualifier.str();
                const std::pair<int, const CString*> cols[] = {
                    {kNM1, &src.nm1}, {kHL, &src.hl}, {kCLM, &src.clm}, {kLX, &src.lx}, {kSVD, &src.svd}};
                for (const auto& [slot, col] : cols) {
                    const std::uint8_t bit = static_cast<std::uint8_t>(1u << slot);
                    if (*col == "-") continue;
                    if (*col == "X") row.nonEmpty |= bit;
                    else row.exact |= bit;
                    row.value[static_cast<std::size_t>(slot)] = col->str();
                    g.tested |= bit;
                }
                rows.push_back(std::move(row));
            }
            g.count = static_cast<std::uint32_t>(rows.size()) - g.first;
            if (tag.size() <= kShortTag) g.key = packTag(tag);
            tags.push_back(std::move(g));
        }
        std::size_t slots = 16;
        while (slots < tags.size() * 2) slots *= 2;
        indexShift = 64 - static_cast<unsigned>(__builtin_ctzll(slots));
        index.assign(slots, -1);
        for (std::size_t k = 0; k < tags.size(); ++k) {
            if (tags[k].tag.size() > kShortTag) {
                longTags.emplace(tags[k].tag, static_cast<std::int32_t>(k));
                continue;
            }
            std::size_t at = static_cast<std::size_t>(hash(tags[k].key) >> indexShift);
            while (index[at] >= 0) at = (at + 1) & (slots - 1);
            index[at] = static_cast<std::int32_t>(k);
        }
    }

    const Tag* find(std::string_view tag) const {
        if (tag.size() > kShortTag) {
            auto it = longTags.find(std::string(tag));
            return it == longTags.end() ? nullptr : &tags[static_cast<std::size_t>(it->second)];
        }
        const std::uint64_t key = packTag(tag);
        const std::size_t mask = index.size() - 1;
        for (std::size_t at = static_cast<std::size_t>(hash(key) >> indexShift);; at = (at + 1) & mask) {
            const std::int32_t k = index[at];
            if (k < 0) return nullptr;
            if (tags[static_cast<std::size_t>(k)].key == key) return &tags[static_cast<std::size_t>(k)];
        }
    }

    // The id of a segment of tag and qualifier under the context ctx (the
    // values of the slots, any array of CString or std::string).
    template <class Ctx>
    int id(std::string_view tag, std::string_view qualifier, const Ctx& ctx) const {
        const Tag* g = find(tag);
        return g ? id(*g, qualifier, ctx) : dflt;
    }
    template <class Ctx>
    int id(const Tag& g, std::string_view qualifier, const Ctx& ctx) const {
        for (std::uint32_t r = g.first, end = g.first + g.count; r < end; ++r) {
            const Row& row = rows[r];
            if (!row.anyQualifier && row.qualifier != qualifier) continue;
            bool ok = true;
            for (unsigned m = row.nonEmpty; ok && m; m &= m - 1)
                ok = !viewOf(ctx[static_cast<std::size_t>(__builtin_ctz(m))]).empty();
            for (unsigned m = row.exact; ok && m; m &= m - 1) {
                const std::size_t slot = static_cast<std::size_t>(__builtin_ctz(m));
                ok = viewOf(ctx[slot]) == row.value[slot];
            }
            if (ok) return row.id;
        }
        return dflt;
    }
    // The context slots the id of a segment of tag may depend on.
    unsigned tested(std::string_view tag) const {
        const Tag* g = find(tag);
        return g ? g->tested : 0;
    }
};

// ---------------------------------------------------------------- read-ahead

namespace {

// Raw text of one batch of the read-ahead: large enough that handing a batch
// over costs nothing beside reading and splitting it, small enough that the
// batches in flight, their records and splits (about four times the text)
// stay in the processor's cache.
constexpr std::size_t kBatchText = 64 * 1024;
// Batches read ahead of the one in use: enough to ride out a slow read; with
// the size of a batch, what bounds the read-ahead's memory.
constexpr std::size_t kBatchesAhead = 6;
// Segments of one batch at most: a file of tiny segments (lone terminators)
// must not make a batch's records many times its text.
constexpr std::size_t kBatchSegs = 2048;

// One raw segment of a batch.
struct AheadSeg {
    std::uint32_t begin = 0, size = 0;  // in the batch's text, terminator included
    long long end = 0;                  // the file offset after it
    std::uint32_t spans = 0;            // its first element in the batch's spans
    RawSplit split;                     // a blank segment is not split
    // Not a segment: one longer than kMaxRawSegment stopped there, as getLine
    // fails on it (reading goes on after it as getLine's does).
    bool tooLong = false;
    // Of a segment getNxtSeg gives when reading on from the start of the
    // read-ahead: its number among those, from 0 (else kNone); the context
    // slot its tag keeps (-1: none); its id under the context the segments
    // before it and it leave (-1: not known), and the slots that id tests.
    static constexpr std::uint64_t kNone = ~std::uint64_t{0};
    std::uint64_t ordinal = kNone;
    std::int16_t id = -1;
    std::int8_t slot = -1;
    std::uint8_t tested = 0;
};

}  // namespace

// Consecutive raw segments as getLine gives them, upper-cased and split into
// elements, and how reading goes on after them.
struct AheadBatch {
    std::uint64_t seq = 0;      // its number in the file, from 0
    long long beginOffset = 0;  // the file offset its first segment is read from
    std::string text;
    std::vector<AheadSeg> segs;
    std::vector<ElemSpan> spans;
    // After the last segment: 1 the next batch, 0 the end of the file, -1 a
    // failed read (errno err); endOffset is where reading stopped.
    int status = 1;
    int err = 0;
    long long endOffset = 0;
};

namespace {

// Work done on each batch once it is split, on the read-ahead's thread.
struct BatchPass {
    virtual void run(AheadBatch& b) = 0;
    virtual ~BatchPass() = default;
};

// Reads a file into batches, on a thread of its own (at most kBatchesAhead
// batches ahead of the taker) or, without one, when a batch is taken. It
// takes the open file and its reading state over from a SegInput, and gives
// them back (to the same one) when it ends: meanwhile the thread touches
// nothing but them and its queue.
class BatchReader {
public:
    BatchReader(SegInput& in, const char seps[3], bool onThread, BatchPass* pass)
        : owner_(in), own_(std::make_unique<OwnInput>()), in_(own_->in), pass_(pass), threaded_(onThread) {
        std::copy(seps, seps + 3, seps_);
        in_.swap(owner_);
        try {
            if (threaded_) thread_ = std::thread([this] { run(); });
        } catch (...) {
            in_.swap(owner_);
            throw;
        }
    }
    ~BatchReader() { stop(); }
    BatchReader(const BatchReader&) = delete;
    BatchReader& operator=(const BatchReader&) = delete;

    // The next batch, waited for. Not called after a batch whose status is
    // not 1: there is none.
    std::unique_ptr<AheadBatch> take() {
        if (!threaded_) {
            std::unique_ptr<AheadBatch> b = spare();
            if (!b) b = std::make_unique<AheadBatch>();
            produce(*b);
            return b;
        }
        std::unique_lock<std::mutex> lock(m_);
        ready_.wait(lock, [&] { return !queue_.empty() || failed_; });
        if (queue_.empty()) {
            // The thread could not make a batch (no memory): reading fails there.
            auto b = std::make_unique<AheadBatch>();
            b->status = -1;
            b->err = ENOMEM;
            b->beginOffset = b->endOffset = failedAt_;
            return b;
        }
        std::unique_ptr<AheadBatch> b = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        room_.notify_one();
        return b;
    }
    // A batch no longer needed, kept for its storage.
    void give(std::unique_ptr<AheadBatch> b) {
        std::lock_guard<std::mutex> lock(m_);
        if (free_.size() <= kBatchesAhead) free_.push_back(std::move(b));
    }
    // Ends the thread and gives the file back, where the reading left it.
    void stop() {
        if (thread_.joinable()) {
            {
                std::lock_guard<std::mutex> lock(m_);
                stop_ = true;
            }
            room_.notify_one();
            thread_.join();
        }
        if (!givenBack_) in_.swap(owner_);
        givenBack_ = true;
    }

private:
    std::unique_ptr<AheadBatch> spare() {
        std::lock_guard<std::mutex> lock(m_);
        if (free_.empty()) return nullptr;
        std::unique_ptr<AheadBatch> b = std::move(free_.back());
        free_.pop_back();
        return b;
    }

    void run() {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_);
                room_.wait(lock, [&] { return stop_ || queue_.size() < kBatchesAhead; });
                if (stop_) return;
            }
            const long long at = in_.tell();
            bool last = false;
            try {
                std::unique_ptr<AheadBatch> b = spare();
                if (!b) b = std::make_unique<AheadBatch>();
                produce(*b);
                last = b->status != 1;
                std::lock_guard<std::mutex> lock(m_);
                queue_.push_back(std::move(b));
            } catch (const std::bad_alloc&) {
                std::lock_guard<std::mutex> lock(m_);
                failed_ = true;
                failedAt_ = at;
                last = true;
            }
            ready_.notify_one();
            if (last) return;
        }
    }

    // Reads raw segments into b until it holds kBatchText or kBatchSegs, or
    // reading stops, exactly as CBillFile::getLine reads them.
    void produce(AheadBatch& b) {
        SegInput& in = in_;
        b.text.clear();
        b.segs.clear();
        b.spans.clear();
        b.status = 1;
        b.err = 0;
        b.beginOffset = b.endOffset = in.tell();
        if (b.text.capacity() < kBatchText + 4096) b.text.reserve(kBatchText + 4096);
        while (b.text.size() < kBatchText && b.segs.size() < kBatchSegs) {
            const std::size_t at = b.text.size();
            // The limit counts this segment's bytes only, as getLine's does.
            const int r = in.readUntil('~', b.text, at + kMaxRawSegment);
            if (r == -2) {
                b.text.resize(at);
                AheadSeg seg;
                seg.begin = static_cast<std::uint32_t>(at);
                seg.end = in.tell();
                seg.tooLong = true;
                b.segs.push_back(seg);
                continue;
            }
            if (r != 1) {
                b.text.resize(at);  // what an end or a failure leaves is not a segment
                b.status = r;
                b.err = in.errorNumber();
                b.endOffset = in.tell();
                split(b);
                return;
            }
            AheadSeg seg;
            seg.begin = static_cast<std::uint32_t>(at);
            seg.size = static_cast<std::uint32_t>(b.text.size() - at);
            seg.end = in.tell();
            b.segs.push_back(seg);
        }
        b.endOffset = in.tell();
        split(b);
    }

    // Upper-cases the batch's text in one pass, then splits its segments.
    // Upper-casing the whole text is upper-casing each segment: the text is
    // their bytes back to back, and bytes are upper-cased one by one. One
    // pass over the text just read costs far less than a call per segment
    // on bytes whose copy is still being stored.
    void split(AheadBatch& b) {
        const char elemSep = seps_[0], compSep = seps_[1], lineEnd = seps_[2];
        vq::asciiUpperInPlace(b.text.data(), b.text.size());
        ElemSpan spans[kMaxElements];
        for (AheadSeg& seg : b.segs) {
            seg.spans = static_cast<std::uint32_t>(b.spans.size());
            if (seg.tooLong) continue;
            const std::string_view line(b.text.data() + seg.begin, seg.size);
            if (blankRaw(line)) continue;
            // A segment read ends at its first "~": when that is the segment
            // end too, the terminator is its last byte.
            seg.split = lineEnd == '~' ? splitRawSegmentAt(line, line.size() - 1, elemSep, compSep, lineEnd, spans)
                                       : splitRawSegment(line, elemSep, compSep, lineEnd, spans);
            b.spans.insert(b.spans.end(), spans, spans + seg.split.elements);
        }
        if (pass_) pass_->run(b);
    }

    // The file being read, on cache lines of its own: the thread writes its
    // state at every segment, and the reading side must not wait for them.
    struct alignas(64) OwnInput {
        SegInput in;
    };
    SegInput& owner_;
    std::unique_ptr<OwnInput> own_;
    SegInput& in_;
    BatchPass* const pass_;
    char seps_[3];
    const bool threaded_;
    std::thread thread_;
    std::mutex m_;
    std::condition_variable ready_, room_;
    std::deque<std::unique_ptr<AheadBatch>> queue_;
    std::vector<std::unique_ptr<AheadBatch>> free_;
    bool stop_ = false, failed_ = false;
    long long failedAt_ = 0;
    bool givenBack_ = false;
};

}  // namespace

// Runs beside the read-ahead's split what getNxtSeg does with the segments
// it gives, as far as the segment ids go: it skips blank segments and the
// marked runs as getNxtSeg does, numbers the segments left, keeps the
// context values of their tags as chkSeg does, and looks each one's id up
// under that context. getNxtSeg takes such an id only when its own context
// is the one it was found under (see ctxNext_).
// Its state is the read-ahead thread's, on cache lines of its own.
struct alignas(64) CBillFile::IdPass final : BatchPass {
    IdPass(std::shared_ptr<const Matcher> m, const std::array<CString, kCtxCount>& start, char compSep)
        : matcher(std::move(m)), compSep(compSep) {
        for (std::size_t k = 0; k < start.size(); ++k) ctx[k] = start[k].str();
    }
    void run(AheadBatch& b) override {
        for (AheadSeg& s : b.segs) {
            if (s.tooLong) {
                endMark = 0;  // getNxtSeg stops there, out of any run
                continue;
            }
            const std::string_view line(b.text.data() + s.begin, s.size);
            if (endMark) {
                if (line[0] == endMark) endMark = 0;
                continue;
            }
            if (blankRaw(line)) continue;
            if (line[0] == '1' || line[0] == '3') {
                endMark = line[0] == '1' ? '2' : '4';
                continue;
            }
            s.ordinal = next++;
            const std::string_view tag(b.text.data() + s.begin + s.split.tagBegin, s.split.tagEnd - s.split.tagBegin);
            // Element 1 as fillSegment leaves it: its simple value, and the
            // qualifier (its first component when composite).
            std::string_view value, qualifier;
            if (s.split.elements > 0) {
                const ElemSpan& e = b.spans[s.spans];
                const std::string_view v(b.text.data() + s.begin + e.begin, e.end - e.begin);
                if (!v.empty() && !e.composite) {
                    value = qualifier = v;
                } else if (!v.empty()) {
                    for (auto& c : scratch.sSubField) c.Empty();
                    scratch.iLastSubField = 0;
                    parseField(v, scratch, compSep);
                    value = scratch[0].view();
                    qualifier = scratch.iLastSubField != 0 ? scratch[1].view() : value;
                }
                // The ISA's last element is its component separator.
                if (s.split.elements == 1 && tag == "ISA") value = qualifier = std::string_view(&compSep, 1);
            }
            s.slot = static_cast<std::int8_t>(slotOf(tag));
            if (s.slot >= 0) ctx[static_cast<std::size_t>(s.slot)].assign(value);
            if (!matcher) continue;
            if (const Matcher::Tag* g = matcher->find(tag)) {
                s.id = static_cast<std::int16_t>(matcher->id(*g, qualifier, ctx));
                s.tested = static_cast<std::uint8_t>(g->tested);
            } else {
                s.id = static_cast<std::int16_t>(matcher->dflt);
                s.tested = 0;
            }
        }
    }

    const std::shared_ptr<const Matcher> matcher;
    const char compSep;
    std::array<std::string, kCtxCount> ctx;
    char endMark = 0;  // in a marked run ended by a segment starting with it
    std::uint64_t next = 0;
    Field scratch;
};

// The reading side of the read-ahead: the batches from the oldest one a kept
// position is in, and where reading is.
struct CBillFile::Ahead {
    Ahead(SegInput& in, const char s[3], bool onThread, std::shared_ptr<const Matcher> m,
          const std::array<CString, kCtxCount>& ctx)
        : startOffset(in.tell()), matcher(m.get()), ids(std::move(m), ctx, s[1]), reader(in, s, onThread, &ids) {
        std::copy(s, s + 3, seps);
    }
    // The batch numbered seq, taken from the reader when it is the next one.
    AheadBatch& at(std::uint64_t seq) {
        while (taken <= seq) {
            std::unique_ptr<AheadBatch> b = reader.take();
            b->seq = taken++;
            held.push_back(std::move(b));
        }
        return *held[static_cast<std::size_t>(seq - held.front()->seq)];
    }
    // Gives back the batches before the one numbered seq.
    void releaseBefore(std::uint64_t seq) {
        if (seq == released) return;  // nothing more since the last time
        released = seq;
        while (!held.empty() && held.front()->seq < seq) {
            reader.give(std::move(held.front()));
            held.pop_front();
        }
    }

    const long long startOffset;  // where the first batch is read from
    char seps[3];                 // the separators the batches are split with
    const Matcher* const matcher;  // the table the ids were looked up in
    IdPass ids;                   // before the reader: it outlives the thread
    BatchReader reader;
    std::deque<std::unique_ptr<AheadBatch>> held;
    std::uint64_t taken = 0;
    std::uint64_t released = 0;  // the batches before this one are given back
    // Written at every segment: not on a cache line the reader's thread uses.
    alignas(64) Pos cur;      // where the next segment is read from
    long end = 0;             // the file offset after the segment read last, or where reading stopped
    const AheadSeg* seg = nullptr;  // the segment read last, and its batch
    const AheadBatch* batch = nullptr;
    bool failed = false;      // reading stopped at a failed read, with errno err
    int err = 0;
};

// ---------------------------------------------------------------- CBillFile

// The segment-id table is not read here: the reader of the current run is a
// global, and the table's name is a global of another file that is set only
// once the data folder is known. reset() loads it at the start of a run.
CBillFile::CBillFile() { clearState(); }

CBillFile::~CBillFile() { stopReadAhead(false); }

// Drops the associated parameters too, so they have to be set again afterwards, or parsing uses
// the default separators.
void CBillFile::reset() {
    clearState();
    loadDfltSegTbl();
}

void CBillFile::clearState() {
    transID_.Empty();
    cfg_ = nullptr;
    fileName_.Empty();
    close();
    segRead_ = segPeeked_ = 0;
    for (auto& c : ctx_) c.Empty();
    for (auto& c : savedCtx_) c.Empty();
    untrustCtx();
    readPos_ = peekPos_ = 0;
    lineEndSep_.Empty();
    elementSep_.Empty();
    componentSep_.Empty();
    reportMode_ = false;
    readError_.clear();
}

T_BILL_FILE_STATE CBillFile::open(const CString& name) {
    close();
    if (!in_.open(name.str())) return BILL_FILE_CANNOT_OPEN;
    return opened(name);
}

T_BILL_FILE_STATE CBillFile::openWritten(const CString& name, std::shared_ptr<vq::WrittenMark> mark) {
    close();
    const int fd = mark->takeReader();
    if (fd < 0 || !in_.follow(fd, std::move(mark))) return BILL_FILE_CANNOT_OPEN;
    return opened(name);
}

T_BILL_FILE_STATE CBillFile::opened(const CString& name) {
    in_.seek(0);
    readPos_ = peekPos_ = 0;
    fileName_ = name;
    segRead_ = segPeeked_ = 0;
    for (auto& c : ctx_) c.Empty();
    for (auto& c : savedCtx_) c.Empty();
    untrustCtx();
    lineEndSep_.Empty();
    elementSep_.Empty();
    componentSep_.Empty();
    reportMode_ = false;
    readError_.clear();
    return BILL_FILE_VALID;
}

T_BILL_FILE_STATE CBillFile::open() {
    close();
    return in_.open(fileName_.str()) ? BILL_FILE_VALID : BILL_FILE_CANNOT_OPEN;
}

void CBillFile::currentSeparators(char& element, char& component, char& lineEnd) const {
    if (reportMode_) {
        element = firstOr(elementSep_, '*');
        component = firstOr(componentSep_, ':');
        lineEnd = firstOr(lineEndSep_, '~');
    } else if (cfg_) {
        // Asked for every segment: kept until the parameters change.
        const unsigned long gen = cfg_->generation();
        // Generation 0 is never served from the cache. The characters are upper-cased because the
        // raw segment is too before it is split; a separator that is a lower-case letter would not
        // match otherwise.
        if (gen == 0 || gen != sepsGen_ || cfg_ != sepsOf_) {
            const vq::Separators& sep = vq::separatorsOf(*cfg_);
            seps_[0] = vq::asciiUpper(sep.element[0]);
            seps_[1] = vq::asciiUpper(sep.component[0]);
            seps_[2] = vq::asciiUpper(sep.lineEnd[0]);
            sepsGen_ = gen;
            sepsOf_ = cfg_;
        }
        element = seps_[0];
        component = seps_[1];
        lineEnd = seps_[2];
    } else {
        element = '*';
        component = ':';
        lineEnd = '~';
    }
}

namespace {
std::string tooLongMessage(const CString& fileName) {
    return "A segment of " + fileName.str() + " is longer than " + std::to_string(kMaxRawSegment) +
           " characters; the file is not a valid X12 file.";
}
}  // namespace

int CBillFile::getLine(std::string& buf) {
    buf.clear();
    return appendLine(buf);
}

int CBillFile::appendLine(std::string& buf) {
    int r = in_.readUntil('~', buf, buf.size() + kMaxRawSegment);
    if (r == -2) {
        readError_ = tooLongMessage(fileName_);
        return -1;
    }
    return r;
}

int CBillFile::nextRaw() {
    if (!ahead_) {
        const int r = getLine(raw_);
        if (r > 0) vq::asciiUpperInPlace(raw_.data(), raw_.size());
        rawView_ = raw_;
        return r;
    }
    Ahead& a = *ahead_;
    for (;;) {
        // Mostly the batch of the segment read last, which is still held.
        const AheadBatch& b = a.batch && a.batch->seq == a.cur.batch ? *a.batch : a.at(a.cur.batch);
        if (a.cur.index < b.segs.size()) {
            const AheadSeg& s = b.segs[a.cur.index++];
            a.end = static_cast<long>(s.end);
            if (s.tooLong) {
                a.seg = nullptr;
                a.batch = nullptr;
                rawView_ = {};
                readError_ = tooLongMessage(fileName_);
                return -1;
            }
            a.seg = &s;
            a.batch = &b;
            rawView_ = std::string_view(b.text.data() + s.begin, s.size);
            return 1;
        }
        if (b.status == 1) {
            a.cur = Pos{a.cur.batch + 1, 0};
            continue;
        }
        // Where reading stopped, as getLine stops there.
        a.seg = nullptr;
        a.batch = nullptr;
        rawView_ = {};
        a.end = static_cast<long>(b.endOffset);
        a.failed = b.status == -1;
        a.err = b.err;
        return b.status;
    }
}

bool CBillFile::lastRawKept() const {
    return ahead_ && ahead_->seg && ahead_->batch && rawView_.data() == ahead_->batch->text.data() + ahead_->seg->begin;
}

long CBillFile::rawEnd() const { return ahead_ ? ahead_->end : in_.tell(); }

CBillFile::Pos CBillFile::here() const { return ahead_ ? ahead_->cur : Pos{}; }

void CBillFile::seekTo(long offset, const Pos& p) {
    if (!ahead_) {
        in_.seek(offset);
        return;
    }
    ahead_->cur = p;
    ahead_->failed = false;
}

bool CBillFile::startReadAhead() {
    if (ahead_ || !in_.isOpen() || readPos_ != peekPos_ || segRead_ != segPeeked_) return false;
    char seps[3];
    currentSeparators(seps[0], seps[1], seps[2]);
    try {
        ahead_ = std::make_unique<Ahead>(in_, seps, gReadAheadThread, matcher_, ctx_);
    } catch (const std::system_error&) {
        return false;  // no thread to be had: reading stays as it was
    }
    readAt_ = peekAt_ = Pos{};
    // The read-ahead's context starts as ctx_ is now.
    untrustCtx();
    ctxNext_ = 0;
    ctxDiverged_ = 0;
    return true;
}

void CBillFile::stopReadAhead(bool reposition) {
    if (!ahead_) return;
    Ahead& a = *ahead_;
    a.reader.stop();
    if (reposition) {
        // The file is where the read-ahead stopped reading: reading goes on
        // from the position reached, unless that is where the read-ahead
        // stopped (its end, a failed read), which the file holds as it is.
        long long off = a.startOffset;
        bool there = false;
        if (!a.held.empty() && a.cur.batch >= a.held.front()->seq && a.cur.batch < a.taken) {
            const AheadBatch& b = *a.held[static_cast<std::size_t>(a.cur.batch - a.held.front()->seq)];
            off = a.cur.index > 0 ? b.segs[a.cur.index - 1].end : b.beginOffset;
            there = a.cur.index >= b.segs.size() && b.status != 1;
        }
        if (!there) in_.seek(static_cast<long>(off));
    }
    ahead_.reset();
    untrustCtx();
}

bool CBillFile::parseRaw(Segment& seg) const {
    if (ahead_ && ahead_->seg) {
        char e, c, l;
        currentSeparators(e, c, l);
        const Ahead& a = *ahead_;
        // Split with other separators (the parameters changed): split again.
        if (e == a.seps[0] && c == a.seps[1] && l == a.seps[2]) {
            fillSegment(rawView_, a.seg->split, a.batch->spans.data() + a.seg->spans, c, seg);
            return true;
        }
    }
    parseSegment(rawView_, seg);
    return false;
}

void CBillFile::noteReadFailure() {
    const bool failed = ahead_ ? ahead_->failed : in_.error();
    const int err = ahead_ ? ahead_->err : in_.errorNumber();
    if (failed && readError_.empty())
        readError_ = "Reading " + fileName_.str() + " failed before its end (" + std::strerror(err) +
                     "); the file cannot be processed.";
}

std::string CBillFile::unclosedRun(int segNo, char endMark) const {
    return "Segment " + std::to_string(segNo) + " of " + fileName_.str() + " opens a marked run that no later segment "
           "starting with \"" + std::string(1, endMark) + "\" closes; the rest of the file cannot be read.";
}

int CBillFile::getNxtSeg(Segment& seg, int /*fileType*/) {
    if (!isOpen()) {
        outputSystemError("Attempting to read from billing file " + fileName_ + "before it is open.");
        return 0;
    }
    for (;;) {
        int r = nextRaw();
        if (r <= 0) break;
        ++segRead_;
        segPeeked_ = segRead_;
        if (blankRaw(rawView_)) continue;
        if (rawView_[0] == '1' || rawView_[0] == '3') {
            char endMark = rawView_[0] == '1' ? '2' : '4';
            const int opener = segRead_;
            bool closed = false;
            for (;;) {
                if (nextRaw() <= 0) break;
                ++segRead_;
                ++segPeeked_;
                if (rawView_[0] == endMark) {
                    closed = true;
                    break;
                }
            }
            // A run that never closes would swallow the rest of the file.
            if (!closed && readError_.empty()) readError_ = unclosedRun(opener, endMark);
            if (!closed) break;
            continue;
        }
        readPos_ = peekPos_ = rawEnd();
        readAt_ = peekAt_ = here();
        const bool split = parseRaw(seg);
        // The tag's slot: the read-ahead's when seg comes from its split and
        // the read-ahead took it for a segment getNxtSeg gives (it did not
        // look at those it took for a marked run's).
        int slot;
        if (split && ahead_->seg->ordinal != AheadSeg::kNone) {
            slot = ahead_->seg->slot;
            if (slot >= 0) ctx_[static_cast<std::size_t>(slot)].str().assign(seg.simpleValue(1));
        } else {
            slot = chkSeg(seg);
        }
        // The read-ahead's id holds when the read-ahead's context, after the
        // segment before this one, is ctx_ in the slots the id tests: then
        // both kept this segment's value, and the context is the same.
        const AheadSeg* pre = split && ahead_->matcher == matcher_.get() ? ahead_->seg : nullptr;
        if (pre && pre->ordinal != AheadSeg::kNone) {
            if (pre->ordinal != ctxNext_) ctxDiverged_ = kAllSlots;
            ctxNext_ = pre->ordinal + 1;
            if (slot >= 0) ctxDiverged_ &= ~(1u << slot);
            if (pre->id >= 0 && (ctxDiverged_ & pre->tested) == 0) seg.iSegID = pre->id;
            else lookupSegID(seg);
        } else {
            ctxNext_ = kNoOrdinal;
            ctxDiverged_ = kAllSlots;
            lookupSegID(seg);
        }
        seg.iLineNo = segRead_;
        // The batches before the one read from are no longer needed.
        if (ahead_) ahead_->releaseBefore(ahead_->cur.batch);
        return segRead_;
    }
    readPos_ = peekPos_ = rawEnd();
    readAt_ = peekAt_ = here();
    noteReadFailure();
    if (!readError_.empty()) {
        outputSystemError(readError_);
        return 0;
    }
    return -1;
}

int CBillFile::peekNxtSeg(Segment& seg, int /*fileType*/) { return peek(seg, false); }

int CBillFile::peekAsRead(Segment& seg) { return peek(seg, true); }

int CBillFile::peek(Segment& seg, bool allRuns) {
    if (!isOpen()) {
        outputSystemError("Attempting to peek from billing file " + fileName_ + "before it is open.");
        return 0;
    }
    seekTo(peekPos_, peekAt_);
    for (;;) {
        int r = nextRaw();
        if (r <= 0) break;
        ++segPeeked_;
        if (blankRaw(rawView_)) continue;
        if (rawView_[0] == '1' || (allRuns && rawView_[0] == '3')) {
            const char endMark = rawView_[0] == '1' ? '2' : '4';
            const int opener = segPeeked_;
            bool closed = false;
            for (;;) {
                if (nextRaw() <= 0) break;
                ++segPeeked_;
                if (rawView_[0] == endMark) {
                    closed = true;
                    break;
                }
            }
            if (!closed && readError_.empty()) readError_ = unclosedRun(opener, endMark);
            if (!closed) break;
            continue;
        }
        parseRaw(seg);
        // A look-ahead keeps a value of a later segment: ctx_ is ahead of
        // the read position there.
        if (const int slot = chkSeg(seg); slot >= 0) ctxDiverged_ |= 1u << slot;
        lookupSegID(seg);
        peekPos_ = rawEnd();
        peekAt_ = here();
        return segPeeked_;
    }
    peekPos_ = rawEnd();
    peekAt_ = here();
    noteReadFailure();
    if (!readError_.empty()) {
        outputSystemError(readError_);
        return 0;
    }
    return -1;
}

void CBillFile::resetReadPtr() {
    restoreSeg();
    segPeeked_ = segRead_;
    peekPos_ = readPos_;
    peekAt_ = readAt_;
    seekTo(readPos_, readAt_);
}

T_BILL_FILE_STATE CBillFile::setSeparators() {
    if (fileName_.IsEmpty()) return BILL_FILE_NO_NAME;
    stopReadAhead(true);
    if (!in_.isOpen()) return BILL_FILE_CANNOT_OPEN;
    char e, c, l;
    bool wasReport = reportMode_;
    reportMode_ = false;
    currentSeparators(e, c, l);
    reportMode_ = wasReport;
    elementSep_ = CString(1, e);
    componentSep_ = CString(1, c);
    lineEndSep_ = CString(1, l);
    std::string buf;
    int r = getLine(buf);
    in_.seek(0);
    readError_.clear();
    if (r <= 0 || buf.size() != 106 || buf.compare(0, 3, "ISA") != 0) return BILL_FILE_NOT_X12;
    elementSep_ = CString(1, buf[3]);
    componentSep_ = CString(1, buf[104]);
    lineEndSep_ = CString(1, buf[105]);
    return BILL_FILE_VALID;
}

void CBillFile::parseField(std::string_view value, Field& field, char compSep) {
    // Most elements are plain values: no component separator, no blanks
    // around them.
    bool plain = !value.empty() && value.front() != ' ' && value.back() != ' ';
    for (std::size_t k = 0; plain && k < value.size(); ++k) plain = value[k] != compSep;
    if (plain) {
        field.iLastSubField = 0;
        field[0].str().assign(value);
        return;
    }
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    field.iLastSubField = 0;
    if (value.empty()) return;
    if (value.front() == compSep) field.iLastSubField = 1;
    std::string_view part;
    int next = splitNext(value, 0, compSep, part);
    if (next < 0) {
        field[field.iLastSubField].str().assign(part);
        return;
    }
    field[0].Empty();
    int comp = field.iLastSubField + 1;
    field[comp].str().assign(part);
    field.iLastSubField = comp;
    while (next >= 0) {
        next = splitNext(value, next, compSep, part);
        if (comp >= kMaxComponents) continue;  // components past the 20th are dropped
        ++comp;
        field[comp].str().assign(part);
        field.iLastSubField = comp;
    }
}

namespace {
// A composite value the component split keeps as it stands: no leading or
// trailing separator, no blanks around a component, at most 20 components.
bool compositeAsWritten(std::string_view v, char compSep) {
    if (v.empty() || v.front() == compSep || v.back() == compSep) return false;
    int comps = 1;
    for (std::size_t k = 0; k < v.size(); ++k) {
        if (v[k] != compSep) continue;
        if (++comps > kMaxComponents || v[k - 1] == ' ' || v[k + 1] == ' ') return false;
    }
    return true;
}
}  // namespace

RawSplit splitRawSegment(std::string_view line, char elemSep, char compSep, char lineEnd, ElemSpan* spans) {
    return splitRawSegmentAt(line, line.find(lineEnd), elemSep, compSep, lineEnd, spans);
}

RawSplit splitRawSegmentAt(std::string_view line, std::size_t cut, char elemSep, char compSep, char lineEnd,
                           ElemSpan* spans) {
    RawSplit out;
    // Whether the raw segment is already the text the writer makes of the
    // parsed one: ended by a "~" terminator with nothing after it, no blanks
    // trimmed, no empty element at the end, no element past the 30th, and
    // every composite value as the component split keeps it.
    const std::size_t rawSize = line.size();
    if (cut != std::string_view::npos) line = line.substr(0, cut);
    bool asWritten = lineEnd == '~' && cut != std::string_view::npos && cut + 1 == rawSize &&
                     !(line.size() > 0 && line[0] == elemSep);

    // The tag, as splitNext takes a value: one leading separator is stepped
    // over, blanks trimmed.
    const char* s = line.data();
    const std::size_t n = line.size();
    constexpr std::size_t kNone = std::string_view::npos;
    std::size_t next;
    {
        std::size_t i = n > 0 && s[0] == elemSep ? 1 : 0;
        std::size_t j = i;
        while (j < n && s[j] != elemSep) ++j;
        next = i < n && j < n ? j : kNone;
        std::size_t a = i < n ? i : n, b = i < n ? j : n;
        while (a < b && s[a] == ' ') ++a;
        while (b > a && s[b - 1] == ' ') --b;
        out.tagBegin = static_cast<std::uint32_t>(a);
        out.tagEnd = static_cast<std::uint32_t>(b);
        if (a != 0 || b != (next != kNone ? next : n)) asWritten = false;
    }
    // Each element: step over its separator, take the text up to the next
    // one (noting a component separator on the way), trim blanks.
    bool lastEmpty = false;
    int count = 0;
    while (next != kNone && count < kMaxElements) {
        std::size_t i = next + 1;
        std::size_t j = i;
        bool composite = false;
        while (j < n && s[j] != elemSep) {
            composite |= s[j] == compSep;
            ++j;
        }
        next = j < n ? j : kNone;
        std::size_t a = i, b = j;
        while (a < b && s[a] == ' ') ++a;
        while (b > a && s[b - 1] == ' ') --b;
        if (a != i || b != j) asWritten = false;
        lastEmpty = a == b;
        if (composite && a != b && asWritten && !compositeAsWritten(std::string_view(s + a, b - a), compSep))
            asWritten = false;
        ElemSpan& e = spans[count++];
        e.begin = static_cast<std::uint32_t>(a);
        e.end = static_cast<std::uint32_t>(b);
        e.composite = composite ? 1 : 0;
    }
    if (next != kNone || lastEmpty) asWritten = false;
    // The ISA's last element is replaced by its component separator.
    if (count > 0 && std::string_view(s + out.tagBegin, out.tagEnd - out.tagBegin) == "ISA") asWritten = false;
    out.elements = count;
    out.asWritten = asWritten;
    return out;
}

void CBillFile::parseSegment(std::string_view line, Segment& seg) const {
    char elemSep, compSep, lineEnd;
    currentSeparators(elemSep, compSep, lineEnd);
    ElemSpan spans[kMaxElements];
    const RawSplit split = splitRawSegment(line, elemSep, compSep, lineEnd, spans);
    fillSegment(line, split, spans, compSep, seg);
}

void CBillFile::fillSegment(std::string_view line, const RawSplit& split, const ElemSpan* spans, char compSep,
                            Segment& seg) const {
    // The elements stay in the segment's copy of the text until looked at.
    seg.takeElements(line, spans, split.elements, compSep, split.asWritten);
    seg.sSegTag.str().assign(line.data() + split.tagBegin, split.tagEnd - split.tagBegin);
    if (seg.sSegTag == "ISA" && seg.iLastField > 0) {
        Field& f = seg[seg.iLastField];
        for (auto& c : f.sSubField) c.Empty();
        f.iLastSubField = 0;
        f[0] = CString(1, compSep);
    }
    seg.bRawIsText = split.asWritten;
}

void Segment::takeElements(std::string_view text, const ElemSpan* spans, int elements, char compSep,
                           bool asWritten) {
    clearUsed();
    text_.assign(text);
    std::uint32_t lazy = 0;
    for (int k = 0; k < elements; ++k) {
        spans_[static_cast<std::size_t>(k)] = spans[k];
        // An empty element stays as clearUsed left it.
        if (spans[k].begin != spans[k].end) lazy |= 1u << (k + 1);
    }
    lazy_ = lazy;
    iLastField = elements;
    textCompSep_ = compSep;
    textAsWritten_ = asWritten;
}

void Segment::fillElement(int e) const {
    const std::uint32_t bit = 1u << e;
    lazy_ &= ~bit;
    used_ |= bit;
    // The Field is empty: clearUsed emptied it, or it was never used.
    Field& f = field[static_cast<std::size_t>(e)];
    const std::string_view v = unfilledText(e);
    if (spans_[static_cast<std::size_t>(e - 1)].composite) {
        CBillFile::parseField(v, f, textCompSep_);
    } else {
        f.iLastSubField = 0;
        f[0].str().assign(v);
    }
}

int CBillFile::slotOf(std::string_view t) {
    if (t.size() == 2) {
        if (t == "LX") return kLX;
        if (t == "HL") return kHL;
    } else if (t.size() == 3) {
        if (t == "NM1") return kNM1;
        if (t == "CLM") return kCLM;
        if (t == "SBR") return kSBR;
        if (t == "SVD") return kSVD;
    }
    return -1;
}

int CBillFile::chkSeg(const Segment& seg) {
    const int slot = slotOf(seg.sSegTag.view());
    if (slot >= 0) ctx_[static_cast<std::size_t>(slot)] = seg[1][0];
    return slot;
}

int CBillFile::loadDfltSegTbl() {
    const int r = readSegTbl();
    // However reading ended, lookups use the table as it was left.
    matcher_ = std::make_shared<const Matcher>(segTbl_, dfltSegID_);
    return r;
}

int CBillFile::readSegTbl() {
    segTbl_.count = 0;
    segTbl_.rows.clear();
    segTbl_.byTag.clear();
    segTbl_.byShortTag.clear();
    std::ifstream in(sDfltSegIDTblName.str(), std::ios::binary);
    if (!in) {
        outputSystemError("Fatal Error - Cannot open Default Segment ID definition table");
        return 0;
    }
    static const char* kTrunc =
        "Line in Segment ID control file reached maximum character allowed per line.  Line is truncated.";
    std::string raw;
    bool eol;
    auto nextLine = [&](CString& line) {
        if (!readCtlLine(in, raw, eol, kTrunc)) return false;
        line = CString(raw);
        line.MakeUpper();
        stripComment(line);
        return true;
    };
    CString line;
    bool started = false;
    while (nextLine(line))
        if (line == "<START_SEG_ID_TABLE>") {
            started = true;
            break;
        }
    if (!started) return -1;
    while (nextLine(line)) {
        if (line == "<END_SEG_ID_TABLE>") break;
        CString probe = line;
        probe.Trim(' ');
        probe.Trim('\t');
        if (probe.IsEmpty()) continue;
        std::string_view vals[9];
        int idx = 0, n = 0;
        do {
            idx = splitNext(line.view(), idx, ',', vals[n]);
            ++n;
        } while (idx >= 0 && n < 9);
        SegmentID row;
        row.id = CStringToInt(line);
        CString* cols[] = {&row.tag, &row.qualifier, &row.nm1, &row.hl, &row.clm, &row.sbr, &row.lx, &row.svd};
        for (int k = 1; k < 9; ++k) {
            CString v = k < n ? CString(vals[k]) : CString();
            if (v == "0") v.Empty();
            *cols[k - 1] = v;
        }
        if (row.id < 0 || row.id >= kMaxSegIDRows) {
            outputSystemError("Segment id in Segment ID control file is out of range.  Line is: " + line);
            continue;
        }
        if (row.tag == "DEFAULT") dfltSegID_ = row.id;
        if (segTbl_.count >= kMaxSegIDRows) {
            outputSystemError("Segment ID table is full (300 rows).  Line is ignored: " + line);
            continue;
        }
        segTbl_.byTag[row.tag.str()].push_back(segTbl_.count);
        if (row.tag.view().size() <= kShortTag) segTbl_.byShortTag[packTag(row.tag.view())].push_back(segTbl_.count);
        segTbl_.rows.push_back(std::move(row));
        ++segTbl_.count;
    }
    return -1;
}

void CBillFile::lookupSegID(Segment& seg) const {
    seg.iSegID = matcher_ ? matcher_->id(seg.sSegTag.view(), qualifierOf(seg).view(), ctx_) : dfltSegID_;
}
