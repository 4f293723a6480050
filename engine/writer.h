// Claim-file and index-file writers: a segment becomes a line of text, lines
// are buffered per bill and committed or discarded at the bill's SE, and the
// trailers are rebuilt at the end with the real counts.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "engine/segment.h"
#include "platform/CString.h"

namespace vq {
class AsyncOFStream;
}

// Per-bill output buffers: the first ISA, the first GS of the group, and the
// lines of the current bill. They grow as needed; nothing is chopped.
extern std::string PreTmpOutBuf, Pre2TmpOutBuf, tmpOutBuf;

CString writeSegment(const Segment& seg);
// The same text into out, reusing its storage.
void writeSegment(const Segment& seg, CString& out);
void stripStar(CString& line);
// text, when given, is the segment's text already made for the index line
// (writeSegment(seg), or the segment as read when that is its written form);
// it is used for every segment but the ISA, which is padded first.
void writeTmpOut(Segment& seg, const std::string_view* text = nullptr);
void writeXmitFile(Segment& seg, std::ostream& oXFile, std::ostream& oEFile, std::ostream& oRFile,
                   const std::string_view* text = nullptr);
void writeToXmitFile(std::ostream& oXFile);
void processLastThreeSegments(Segment& seg, int pass);
void fmtISA(Segment& seg);
bool openOutputFile(CString& sErrMsg, std::ofstream& file, const CString& name);
void closeOutputFile(std::ofstream& file);
CString writeIdxPrefix(const Segment& seg);
void writeIdxFile(const Segment& seg, std::ostream& idx);
// The index line with the segment's text already made.
void writeIdxLine(const Segment& seg, std::string_view text, std::ostream& idx);
inline void writeIdxLine(const Segment& seg, const CString& text, std::ostream& idx) {
    writeIdxLine(seg, text.view(), idx);
}
void outputErrMsg(const Segment& seg, const CString& sErrMsg, std::ostream& idx);

// The index file's lines made on a thread of their own while the segment
// loop runs: line() hands over what writeIdxLine writes (the segment's
// numbers, the bill number and written flag, its text, and the prefix texts
// when they changed), and stream() takes whatever else goes to the index
// file between the lines (the failed checks' lines), in order. Nothing else
// writes to the file meanwhile. finish() writes everything handed over and
// stops the thread; a failure on the thread leaves the file bad.
class IndexLineThread {
public:
    explicit IndexLineThread(vq::AsyncOFStream& idx);
    ~IndexLineThread();  // finish()
    IndexLineThread(const IndexLineThread&) = delete;
    IndexLineThread& operator=(const IndexLineThread&) = delete;
    void line(const Segment& seg, std::string_view text);
    std::ostream& stream();
    void finish();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};
// Empties the three claim-file buffers.
void clearXmitBuffers();

// Segment count where the current bill started; a rejected bill puts the
// count back here so the bills kept before it in the same group still count.
extern int iSegCntBill;
// Segments committed to the claim file from its ST on (the trailers not
// included): what SE01 counts.
extern int iXmitSegCnt;
