// Reader of one X12 interchange file (billing, remittance or downloaded
// file): raw segments split at "~", parsed into Segment records, with the
// loop context that steers the segment-id lookup and a look-ahead.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/segment.h"
#include "engine/structure.h"
#include "platform/CString.h"
#include "platform/written_mark.h"

namespace ConfigParam { class CCfgParam; }
class CCfgInsDefault;

// Result of opening and checking a billing file.
enum T_BILL_FILE_STATE : int {
    BILL_FILE_VALID = -1, BILL_FILE_CANNOT_OPEN = 0, BILL_FILE_NOT_X12 = 1, BILL_FILE_BAD_ELEMENT_SEP = 2,
    BILL_FILE_BAD_COMPONENT_SEP = 3, BILL_FILE_BAD_LINE_END = 4, BILL_FILE_BAD_RECEIVER = 5, BILL_FILE_NO_NAME = 99
};

// Results of makeCpy and preProcess; do not renumber (the "Process" command
// acts on these values).
enum : int {
    CPY_DONE = -1,          // copied with the transmission id the file had
    CPY_FAILED = 0,         // nothing written; the billing file is unchanged
    CPY_NO_TRANS_ID = 1,    // ISA13 was blank and the tracker gave no id
    CPY_NEW_TRANS_ID = 2,   // ISA13 was blank and received a new id
};

// What "Process" shows when the billing file could not be given an id.
inline const char* kTransIDFailureMsg = "Cannot generate valid transmission ID.  Please try again later.";

struct SegmentID {
    int id = 0;
    CString tag, qualifier, nm1, hl, clm, sbr, lx, svd;
};

struct SegIDTbl {
    int count = 0;
    std::vector<SegmentID> rows;  // file order, at most kMaxSegIDRows
    // Rows of each tag in file order, so a lookup never scans the table.
    std::unordered_map<std::string, std::vector<int>> byTag;
    // The same for tags of up to seven characters, keyed by their bytes.
    std::unordered_map<std::uint64_t, std::vector<int>> byShortTag;
};
constexpr int kMaxSegIDRows = 300;

// A raw segment may grow well past the historical 4,095 characters; beyond
// this the file is not a billing file and reading stops with an error.
constexpr std::size_t kMaxRawSegment = 1 << 20;

// How parseSegment cuts one raw segment: the element split with the
// separators in force, before any value is copied (ElemSpan, in segment.h).
struct RawSplit {
    std::uint32_t tagBegin = 0, tagEnd = 0;
    int elements = 0;        // elements 1..elements, at most kMaxElements
    bool asWritten = false;  // the raw text is the text the writer makes of it
};
// Fills split and spans[0 .. split.elements) for the raw segment line
// (terminator included or not); spans has room for kMaxElements.
RawSplit splitRawSegment(std::string_view line, char elemSep, char compSep, char lineEnd, ElemSpan* spans);
// The same, given where the first lineEnd of line is (npos: none).
RawSplit splitRawSegmentAt(std::string_view line, std::size_t cut, char elemSep, char compSep, char lineEnd,
                           ElemSpan* spans);

// Buffered binary input that knows its absolute offset.
class SegInput {
public:
    ~SegInput() { close(); }
    bool open(const std::string& path);
    // Reads fd (taken over) as it is written: only the bytes mark says are
    // on file, waiting at the mark for more; reading fails once the writer
    // has failed.
    bool follow(int fd, std::shared_ptr<vq::WrittenMark> mark);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    int get();  // next byte, or -1 at end or error
    // Appends bytes up to and including the next stop byte to out, dropping
    // CR and LF. Returns 1 when the stop byte was found, 0 at end of file,
    // -1 on a read error, -2 when out would pass max bytes.
    int readUntil(char stop, std::string& out, std::size_t max);
    long tell() const { return static_cast<long>(bufStart_ + static_cast<long long>(pos_)); }
    bool seek(long off);
    bool eof() const { return eof_; }
    bool error() const { return err_; }
    int errorNumber() const { return errno_; }  // errno of the failed read
    // Exchanges the open files and their reading states.
    void swap(SegInput& other) noexcept;

private:
    bool start();
    bool fill();
    std::size_t nextBreak(std::size_t from);
    int fd_ = -1;
    std::shared_ptr<vq::WrittenMark> mark_;  // of a file read as it is written
    std::vector<char> buf_;
    std::size_t pos_ = 0, len_ = 0;
    // Where the next LF and CR of the buffer are, once looked for.
    static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
    std::size_t nextLF_ = kUnknown, nextCR_ = kUnknown;
    long long bufStart_ = 0;
    long long dataStart_ = 0;  // where the first segment may begin
    bool eof_ = false, err_ = false;
    int errno_ = 0;
};

class CBillFile {
public:
    CBillFile();
    virtual ~CBillFile();
    CBillFile(const CBillFile&) = delete;
    CBillFile& operator=(const CBillFile&) = delete;

    // Clears the run's state and loads the segment-id table named by
    // sDfltSegIDTblName.
    void reset();
    void assocCfgParam(ConfigParam::CCfgParam* p) { cfg_ = p; }
    void assocCfgInsDefault(CCfgInsDefault* p) { insDefault_ = p; }

    T_BILL_FILE_STATE open(const CString& name);
    // Opens the file a writer is writing, through the descriptor its mark
    // hands over, to be read as it grows (SegInput::follow); name is the
    // file's in messages.
    T_BILL_FILE_STATE openWritten(const CString& name, std::shared_ptr<vq::WrittenMark> mark);
    T_BILL_FILE_STATE open();
    void close() {
        stopReadAhead(false);
        in_.close();
    }
    bool isOpen() const { return ahead_ || in_.isOpen(); }
    CString getName() const { return fileName_; }
    CString getTransID() const { return transID_; }
    void setTransID(const CString& id) { transID_ = id; }

    int getNxtSeg(Segment& seg, int fileType);
    int peekNxtSeg(Segment& seg, int fileType);
    // Like peekNxtSeg, but skips the runs marked "3" .. "4" as well, as
    // getNxtSeg does: the segment a look-ahead finds is one getNxtSeg will
    // return.
    int peekAsRead(Segment& seg);
    void saveSeg() {
        savedCtx_ = ctx_;
        savedCtxNext_ = ctxNext_;
        savedCtxDiverged_ = ctxDiverged_;
    }
    void restoreSeg() {
        ctx_ = savedCtx_;
        ctxNext_ = savedCtxNext_;
        ctxDiverged_ = savedCtxDiverged_;
    }
    void resetReadPtr();
    long getReadPtr() const { return readPos_; }

    // Read-ahead: from here on a thread of its own reads the file in large
    // blocks, splits it into raw segments and splits those into elements, a
    // few batches ahead of getNxtSeg; getNxtSeg, the look-aheads and their
    // read positions, line numbers and errors stay as they are without it.
    // Starts at the read position with no look-ahead pending (false, and
    // nothing changes, otherwise or when no thread can be started). The file
    // is the read-ahead's while it runs: setSeparators ends it first, and
    // isValid, preProcess and makeCpy open the file again, which ends it;
    // openIsCheckedRewrite answers false meanwhile. close(), open() and
    // reset() end it.
    bool startReadAhead();
    // Ends the read-ahead; reading goes on synchronously from where it was.
    void stopReadAhead() { stopReadAhead(true); }
    bool readingAhead() const { return ahead_ != nullptr; }
    void setReportToRead() { reportMode_ = true; }
    T_BILL_FILE_STATE setSeparators();

    // Checks the named file against the separators and receiver of the
    // parameter set; keeps ISA13 as the transmission id. Leaves the file
    // open after its first GS.
    T_BILL_FILE_STATE isValid();
    // Rewrites the billing file in place, one segment per line as one
    // interchange, filling a blank ISA13 from the tracker. The new content
    // replaces the file atomically; on any failure the file is unchanged.
    // With a gate, the check of the billing file is asked for its verdict
    // once the file is read: a refused file is neither given an id nor
    // rewritten. Otherwise the file is rewritten unchecked.
    using RewriteGate = std::function<const StructureVerdict&()>;
    int preProcess(const CString& sTransIDFileName, const RewriteGate& gate = {});
    // The same, with the rewrite told to mark as it is written, for a reader
    // that follows it (openWritten): the rewrite is on file up to the mark,
    // which ends at its whole size once every byte is written, before the
    // verdict is asked for; it fails whenever the rewrite does not replace
    // the file. A blank ISA13 fails it: the id is filled in after the read.
    int preProcess(const CString& sTransIDFileName, const RewriteGate& gate, std::shared_ptr<vq::WrittenMark> mark);
    // Whether the file open now is the very one the last rewrite of this
    // process committed, from a billing file the check accepted with a
    // rewrite it accepts too, and unchanged since: its check need not be
    // made again with this element separator.
    bool openIsCheckedRewrite(char elementSep) const;
    // Writes that one-segment-per-line copy to cpyFilename (through a
    // temporary file renamed into place).
    int makeCpy(const CString& cpyFilename, const CString& sTransIDFileName);
    // The next transmission id (nine digits) drawn from the tracker under an
    // exclusive lock, or "" when the tracker cannot be read, does not hold a
    // number, or cannot be replaced.
    static CString getNextTransID(const CString& sTransIDFileName);
    // With sTranID "LOOK": the tracker's line (also stored in sTranID).
    // Otherwise sets the tracker to the number in sTranID and returns it as
    // nine digits. "" on failure, the tracker then unchanged.
    static CString resetTransID(const CString& sTransIDFileName, CString& sTranID);

    void setPayor(const CString& v) { setCtx(kSVD, v); }
    void clearLstPayor() { clearCtx(kSVD); }
    void setSbr(const CString& v) { setCtx(kSBR, v); }
    void clearSbr() { clearCtx(kSBR); }
    void setLstClaim(const CString& v) { setCtx(kCLM, v); }
    void clearLstClaim() { clearCtx(kCLM); }
    void setLstLine(const CString& v) { setCtx(kLX, v); }
    void clearLstLine() { clearCtx(kLX); }
    void setLstLevel(const CString& v) { setCtx(kHL, v); }
    void clearLstLevel() { clearCtx(kHL); }
    void setLstNm1(const CString& v) { setCtx(kNM1, v); }
    void clearLstNm1() { clearCtx(kNM1); }
    CString getLstNm1() const { return ctx_[kNM1]; }

    int loadDfltSegTbl();
    void lookupSegID(Segment& seg) const;
    const SegIDTbl& segTable() const { return segTbl_; }
    int defaultSegID() const { return dfltSegID_; }

    // The raw segment getNxtSeg read last, upper-cased, with its terminator;
    // a look-ahead replaces it. Valid until the next read.
    std::string_view lastRaw() const { return rawView_; }
    // Whether the text lastRaw() answers now stays where it is until
    // getNxtSeg reads again, whatever is peeked at in between: it lies in a
    // batch of the read-ahead, which getNxtSeg alone gives back.
    bool lastRawKept() const;

    // Parses one raw segment (terminator included or not) into seg.
    void parseSegment(const CString& line, Segment& seg) const { parseSegment(line.view(), seg); }
    void parseSegment(std::string_view line, Segment& seg) const;
    // The reason the last read failed when it was not an ordinary end of file.
    const std::string& readError() const { return readError_; }

    // The separators parsing uses now: element, component, segment end.
    void currentSeparators(char& element, char& component, char& lineEnd) const;

private:
    T_BILL_FILE_STATE opened(const CString& name);
    struct Ahead;
    struct Matcher;
    struct IdPass;
    enum { kSVD = 0, kSBR, kCLM, kLX, kHL, kNM1, kCtxCount };
    static constexpr unsigned kAllSlots = (1u << kCtxCount) - 1;
    static constexpr std::uint64_t kNoOrdinal = ~std::uint64_t{0};
    // A context value changed from outside the reading: the read-ahead's
    // ids may no longer hold for it.
    void setCtx(int slot, const CString& v) {
        CString& c = ctx_[static_cast<std::size_t>(slot)];
        if (c == v) return;
        c = v;
        ctxDiverged_ |= 1u << slot;
    }
    void clearCtx(int slot) {
        CString& c = ctx_[static_cast<std::size_t>(slot)];
        if (c.IsEmpty()) return;
        c.Empty();
        ctxDiverged_ |= 1u << slot;
    }
    // Forgets how ctx_ stands to the read-ahead's context.
    void untrustCtx() {
        ctxNext_ = savedCtxNext_ = kNoOrdinal;
        ctxDiverged_ = savedCtxDiverged_ = kAllSlots;
    }
    // Reads one raw segment into buf: 1 read, 0 end of file, -1 error.
    int getLine(std::string& buf);
    // The same, appending the segment to what buf holds.
    int appendLine(std::string& buf);
    // The next raw segment, upper-cased, from the file or the read-ahead,
    // into rawView_: 1 read, 0 end of file, -1 error.
    int nextRaw();
    // With the read-ahead, a position in it: the number of a batch and the
    // index of the next segment in that batch.
    struct Pos {
        std::uint64_t batch = 0;
        std::uint32_t index = 0;
    };
    // The file offset after the last raw segment read (or where reading
    // stopped), and the position in the read-ahead there.
    long rawEnd() const;
    Pos here() const;
    // Reading goes on from a file offset kept before, with its position in
    // the read-ahead.
    void seekTo(long offset, const Pos& p);
    // Parses the raw segment just read into seg: from the read-ahead's split
    // when it was made with the separators in force now (true then).
    bool parseRaw(Segment& seg) const;
    void fillSegment(std::string_view line, const RawSplit& split, const ElemSpan* spans, char compSep,
                     Segment& seg) const;
    // Splits one element's text into field (its components when composite).
    static void parseField(std::string_view value, Field& field, char compSep);
    friend struct Segment;
    void stopReadAhead(bool reposition);
    void clearState();
    std::string unclosedRun(int segNo, char endMark) const;
    int peek(Segment& seg, bool allRuns);
    // After reading stopped: a failed read is an error, not the file's end.
    void noteReadFailure();
    int readSegTbl();
    // Keeps the context value of seg's tag; returns its slot, or -1.
    int chkSeg(const Segment& seg);
    // The context slot a segment of tag keeps, or -1.
    static int slotOf(std::string_view tag);
    int writeCopy(const std::string& target, const CString& sTransIDFileName, const RewriteGate& gate,
                  vq::WrittenMark* mark = nullptr);

    CString lineEndSep_, elementSep_, componentSep_;
    // The separators of cfg_ at its generation sepsGen_, upper-cased.
    mutable char seps_[3] = {'*', ':', '~'};
    mutable unsigned long sepsGen_ = 0;
    mutable const ConfigParam::CCfgParam* sepsOf_ = nullptr;
    bool reportMode_ = false;
    CString transID_;
    ConfigParam::CCfgParam* cfg_ = nullptr;
    CCfgInsDefault* insDefault_ = nullptr;
    CString fileName_;
    SegInput in_;
    int segRead_ = 0, segPeeked_ = 0;
    SegIDTbl segTbl_;
    // segTbl_ compiled for lookupSegID; replaced whole when the table is
    // loaded again, never changed, so a read-ahead may share it.
    std::shared_ptr<const Matcher> matcher_;
    std::array<CString, kCtxCount> ctx_, savedCtx_;
    // How ctx_ stands to the context the read-ahead ran alongside its
    // segments: ctx_ holds, in the slots not in ctxDiverged_, the values
    // that context had after the segment numbered ctxNext_ - 1 of those
    // getNxtSeg gives (kNoOrdinal: none). The same for savedCtx_.
    std::uint64_t ctxNext_ = kNoOrdinal, savedCtxNext_ = kNoOrdinal;
    unsigned ctxDiverged_ = kAllSlots, savedCtxDiverged_ = kAllSlots;
    int dfltSegID_ = 0;
    long readPos_ = 0, peekPos_ = 0;
    Pos readAt_, peekAt_;  // with the read-ahead: where readPos_ and peekPos_ are in it
    std::string raw_;  // reused buffer of the raw segment
    std::string_view rawView_;  // the raw segment read last: raw_ or in the read-ahead
    std::unique_ptr<Ahead> ahead_;
    std::string readError_;
};

// What the selection of a billing file says about a file that fails its
// check; "" for the states that show none. Selecting a configuration
// (selecting false) shows nothing for a receiver mismatch.
CString billFileStateMessage(T_BILL_FILE_STATE state, bool selecting);

// The reader of the billing file of the current run.
extern CBillFile CCurBillFile;

namespace vq {
// Test hook: called with the temporary file of a billing-file rewrite or
// copy once it is complete, just before it is renamed into place; false
// abandons the rewrite as a failure there would. Pass nullptr to remove.
void setBillCopyCommitHook(std::function<bool(const std::string& tempName)> hook);
// Test hook: when set, the billing-file readers call it instead of read(2)
// with the descriptor, the buffer and its size, and the file offset read
// from (so a test can make a read fail part-way through a file). Set it only
// while no file is being read. Pass nullptr to remove.
void setBillReadHook(std::function<long(int fd, char* buf, std::size_t n, long long offset)> hook);
// Whether the read-ahead reads on a thread of its own (the default) or on
// the reading thread, a batch at a time when getNxtSeg needs one: the same
// batches, in a run that must repeat exactly (the fuzz targets).
void setBillReadAheadThread(bool onThread);
bool billReadAheadThread();
}  // namespace vq
