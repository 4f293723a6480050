// The read-ahead of the billing file gives what the synchronous reader
// gives: the same segments, line numbers, raw segments, look-aheads, read
// positions, errors and messages, on files of many shapes; and a read that
// fails on its thread fails the run as a failed read always did.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "config/cfgparam.h"
#include "engine/billfile.h"
#include "engine/structure.h"
#include "support/engine_env.h"
#include "support/reader_compare.h"
#include "support/testenv.h"
#include "tables/globals.h"

namespace {

namespace fs = std::filesystem;

// Makes every read of a billing-file reader from offset failAt on fail with
// EIO while alive (a disk that fails part-way through the file).
struct FailingReads {
    explicit FailingReads(long long failAt, std::thread::id* failedOn = nullptr) {
        vq::setBillReadHook([=](int fd, char* buf, std::size_t n, long long offset) -> long {
            if (offset >= failAt) {
                if (failedOn) *failedOn = std::this_thread::get_id();
                errno = EIO;
                return -1;
            }
            // Reads stop at failAt, so that a read never takes bytes past it.
            if (offset + static_cast<long long>(n) > failAt) n = static_cast<std::size_t>(failAt - offset);
            return static_cast<long>(::pread(fd, buf, n, offset));
        });
    }
    ~FailingReads() { vq::setBillReadHook(nullptr); }
};

// A data folder with the shipped segment-id table.
struct ShippedTables {
    vqtest::TempDir dir;
    ShippedTables() {
        dir.write("data/SegmentID.ctl", vqtest::readFile(std::string(VQ_SOURCE_DIR) + "/data/SegmentID.ctl"));
        setDataFolder(CString(dir.file("data")));
    }
};

ConfigParam::CCfgParam params(const std::string& element, const std::string& component, const std::string& lineEnd) {
    ConfigParam::CCfgParam p;
    // The element separator is ANSICOMPONENT, the component one ANSIELEMENT.
    p.load("c", "P", "I", {{"ANSICOMPONENT", element, "c"}, {"ANSIELEMENT", component, "c"}, {"ANSILINEEND", lineEnd, "c"}});
    return p;
}

// Many bills, some with marked runs, blank segments and lower case: a file
// of several batches of the read-ahead.
std::string manyBills(int bills) {
    std::string text = std::string(vqtest::kIsa) + "\r\nGS*HC*S*R*20261221*1200*1*X*005010X222A1~\r\n";
    for (int i = 0; i < bills; ++i) {
        std::string b = vqtest::bill(std::to_string(100000 + i), std::to_string(10 + i % 90));
        if (i % 7 == 3) b.insert(b.find("CLM*"), "1 A NOTE OF THE OFFICE~NM1*ZZ*1~2~");
        if (i % 11 == 5) b.insert(b.find("SV1*"), "3 lower case run~nte*add*x~4 END~");
        if (i % 13 == 1) b.insert(b.find("HL*"), "~   ~\n");
        if (i % 17 == 2) b.insert(b.find("NM1*85"), "nm1*qc*1*doe*jane~hi*bk:401*bf:272 ~");
        for (std::size_t k = b.find('~'); k != std::string::npos; k = b.find('~', k + 1))
            if ((k + i) % 5 == 0) b.insert(k + 1, (k + i) % 3 == 0 ? "\r\n" : "\n");
        text += b;
    }
    return text + "GE*" + std::to_string(bills) + "*1~IEA*1*000000777~\r\n";
}

// Segments of exactly 64 raw bytes: a batch ends after every 1,024 of
// them, so that look-aheads cross its edges at every distance.
std::string evenSegments(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        std::string s = (i % 50 == 0 ? "CLM*" : "NTE*ADD*") + std::to_string(i) + "*";
        s += std::string(63 - s.size(), 'A') + "~";
        text += s + (i % 9 == 0 ? "\r\n" : "");
    }
    return text;
}

struct Shape {
    const char* what;
    std::string text;
    long long failAt = -1;  // reads fail from this offset on
    int atLeast = 0;        // segments read before reading stops
};

std::vector<Shape> shapes() {
    const std::string bills = manyBills(5000);  // about 1 MB: sixteen batches
    const std::string isa = vqtest::kIsa;
    std::vector<Shape> out = {
        {"many bills with runs, blanks, lower case and line breaks", bills, -1, 20000},
        {"segments of one size across batch edges", evenSegments(13000), -1, 10000},
        {"a segment longer than the limit several batches in, and more after it",
         bills.substr(0, 600000) + "NTE*ADD*" + std::string(kMaxRawSegment + 5, 'B') + "~" + bills.substr(600000), -1,
         10000},
        {"megabytes without a terminator at the end", bills.substr(0, 300000) + std::string(3 << 20, 'C'), -1, 5000},
        {"a marked run that never closes", bills.substr(0, 400000) + "1 OPENS~NM1*ZZ*1~SE*1*1~", -1, 5000},
        {"a 3 run that never closes", bills.substr(0, 400000) + "3 OPENS~NM1*ZZ*1~1 INSIDE~2~SE*1*1~", -1, 5000},
        {"runs inside runs", isa + "1 A~3 B~2 C~NM1*1~3 D~1 E~4 F~SV1*1~2~4~CLM*1~"},
        {"blank segments only", "~~   ~\r\n~ \n ~"},
        {"an empty file", ""},
        {"a byte-order mark and blank lines before the ISA", "\xEF\xBB\xBF \r\n\t\n" + isa + "GS*1~ST*1~"},
        {"CR alone, LF alone and CRLF inside segments", "IS\rA*0\n0*\r\n1~\r\rGS*\n\n2~\nST*3\r~SE*4~\r\n"},
        {"a last segment without its terminator", isa + "GS*1~ST*1~SE*2"},
        {"elements and components past the limits, blanks around them",
         "X*1*2*3*4*5*6*7*8*9*10*11*12*13*14*15*16*17*18*19*20*21*22*23*24*25*26*27*28*29*30*31*32~"
         "Y* a : b :c:d:e:f:g:h:i:j:k:l:m:n:o:p:q:r:s:t:u:v:w ~*LEAD*1~  ~Z*:A:~HI*BK:401::~ISA*1*2*:~"},
        {"a read that fails several batches in", bills, 700000, 10000},
        {"a read that fails in the first block", bills, 1000, 20},
        {"a read that fails at once", bills, 0},
    };
    for (const char* set : {"X222A1", "X221A1"})
        for (const auto& e : fs::directory_iterator(std::string(VQ_SAMPLES_DIR) + "/" + set))
            out.push_back({"", vqtest::readFile(e.path().string())});
    for (const auto& e : fs::directory_iterator(std::string(VQ_SOURCE_DIR) + "/tests/fuzz/corpus/fuzz_billfile"))
        out.push_back({"", vqtest::readFile(e.path().string())});
    return out;
}

}  // namespace

TEST(BillReadAhead, GivesWhatTheSynchronousReaderGives) {
    ShippedTables tables;
    ConfigParam::CCfgParam x12 = params("*", ":", "~"), other = params("*", ">", "~"), odd = params("|", "^", "\n");
    std::vector<Shape> all = shapes();
    int n = 0;
    for (const Shape& shape : all) {
        const std::string what = *shape.what ? shape.what : "sample or corpus file " + std::to_string(n);
        const std::string path = tables.dir.write("bill" + std::to_string(n++) + ".txt", shape.text);
        struct Run {
            ConfigParam::CCfgParam* cfg;
            std::uint32_t seed;
            bool onThread;
        };
        for (const Run& run : {Run{nullptr, 1, true}, Run{&x12, 2, true}, Run{&other, 3, false}, Run{&odd, 4, true}}) {
            std::optional<FailingReads> failing;
            if (shape.failAt >= 0) failing.emplace(shape.failAt);
            int segments = 0;
            EXPECT_EQ(vqtest::compareReaders(path, run.cfg, run.seed, run.onThread, &segments), "")
                << what << ", seed " << run.seed;
            EXPECT_GE(segments, shape.atLeast) << what;
        }
    }
}

// The parameters may change during a run: segments split before with the
// old separators are split again with the new ones.
TEST(BillReadAhead, AChangeOfSeparatorsDuringTheRunSplitsAgain) {
    ShippedTables tables;
    std::string text = manyBills(1500);
    for (std::size_t k = 0; k < text.size(); k += 97)
        if (text[k] == '*') text[k] = '|';  // some elements split at "|" only
    const std::string path = tables.dir.write("bill.txt", text);
    ConfigParam::CCfgParam p = params("*", ":", "~");
    int segments = 0;
    EXPECT_EQ(vqtest::compareReaders(
                  path, &p, 5, true,
                  [&](int op) {
                      if (op == 3000) p.load("c", "P", "I", {{"ANSICOMPONENT", "|", "c"}, {"ANSIELEMENT", "*", "c"}});
                      if (op == 9000) p.load("c", "P", "I", {{"ANSICOMPONENT", "*", "c"}, {"ANSIELEMENT", ":", "c"}});
                  },
                  &segments),
              "");
    EXPECT_GT(segments, 9000);
}

namespace {

// The rewrite of a thread that sets tPaced waits, at every megabyte it
// reads, until the reader following it has caught up with it once more
// (at most a minute, for a reader that stopped): the reader then reads
// each block as it comes.
thread_local vq::WrittenMark* tPaced = nullptr;
struct PacedRewrites {
    PacedRewrites() {
        vq::setBillReadHook([](int fd, char* buf, std::size_t n, long long offset) -> long {
            constexpr long long kMB = 1 << 20;
            if (tPaced && offset > 0 && offset % kMB == 0) {
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (tPaced->waits() < offset / kMB && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return static_cast<long>(::pread(fd, buf, n, offset));
        });
    }
    ~PacedRewrites() { vq::setBillReadHook(nullptr); }
};

StructureVerdict verdictOf(const char* refusal) {
    StructureVerdict v;
    v.refusal = refusal;
    v.rewriteKeepsEnvelopes = true;
    v.elementSep = '*';
    return v;
}

}  // namespace

// The rewrite of a billing file read as it is written: the reader that
// follows it gives what a reader of the finished rewrite gives, on files of
// many shapes, also when it catches up with the writer block after block
// and when it learns the end only at the last block.
TEST(BillReadAhead, ARewriteReadAsItIsWrittenGivesWhatTheFinishedRewriteGives) {
    ShippedTables tables;
    ConfigParam::CCfgParam x12 = params("*", ":", "~");
    const std::string tracker = tables.dir.write("data/LastTransmissionIDUsed.bin", "000000041\r\n");
    std::vector<Shape> all = shapes();
    all.insert(all.begin(), Shape{"many bills, three blocks of the rewrite, the reader caught up after the first", manyBills(12000)});
    PacedRewrites paced;
    const StructureVerdict pass = verdictOf("");
    int n = 0, followed = 0;
    for (const Shape& shape : all) {
        if (shape.failAt >= 0) continue;
        const std::string what = *shape.what ? shape.what : "sample or corpus file " + std::to_string(n);
        const std::string path = tables.dir.write("bill" + std::to_string(n) + ".txt", shape.text);
        const std::string expected = tables.dir.file("bill" + std::to_string(n) + ".expected");
        ++n;
        // A blank ISA13 is filled in after the read, and a file the rewrite
        // fails on is not replaced: neither is followed (the run reads them
        // after their rewrite, as other tests cover).
        CBillFile copy;
        if (copy.open(CString(path)) != BILL_FILE_VALID || copy.makeCpy(CString(expected), CString(tracker)) != CPY_DONE)
            continue;
        ++followed;
        auto mark = std::make_shared<vq::WrittenMark>();
        int code = 99;
        std::thread writer([&] {
            if (n == 1) tPaced = mark.get();
            CBillFile rewrite;
            if (rewrite.open(CString(path)) == BILL_FILE_VALID)
                code = rewrite.preProcess(CString(tracker), [&]() -> const StructureVerdict& { return pass; }, mark);
        });
        const std::string diff = vqtest::compareReaders(expected, &x12, static_cast<std::uint32_t>(n), true, [](int) {},
                                                        nullptr, [&](CBillFile& f) {
                                                            return f.openWritten(CString(path), mark) == BILL_FILE_VALID;
                                                        });
        writer.join();
        // The reader of the slowed rewrite caught up with it block by block.
        if (n == 1) EXPECT_GE(mark->waits(), 2) << what;
        EXPECT_EQ(diff, "") << what;
        EXPECT_EQ(code, CPY_DONE) << what;
        EXPECT_EQ(vqtest::readFile(path), vqtest::readFile(expected)) << what;
    }
    EXPECT_GE(followed, 10);
}

// Once the rewrite will not replace the file (refused after its last block
// was written, or failed before its first), the reader following it fails
// at its next read: a run on it ends there, and nothing it read counts.
TEST(BillReadAhead, AReaderFollowingARewriteThatIsNotKeptFails) {
    ShippedTables tables;
    ConfigParam::CCfgParam x12 = params("*", ":", "~");
    const std::string tracker = tables.dir.write("data/LastTransmissionIDUsed.bin", "000000041\r\n");
    const std::string text = manyBills(25000);
    const std::string path = tables.dir.write("bill.txt", text);
    const StructureVerdict refused = verdictOf("refused");
    auto mark = std::make_shared<vq::WrittenMark>();
    std::atomic<int> read{0};
    int code = 99;
    std::thread writer([&] {
        CBillFile rewrite;
        if (rewrite.open(CString(path)) == BILL_FILE_VALID)
            code = rewrite.preProcess(CString(tracker), [&]() -> const StructureVerdict& {
                while (read < 2000) std::this_thread::yield();
                return refused;
            }, mark);
    });
    CBillFile f;
    f.reset();
    f.assocCfgParam(&x12);
    ASSERT_EQ(f.openWritten(CString(path), mark), BILL_FILE_VALID);
    ASSERT_TRUE(f.startReadAhead());
    Segment seg;
    int r = 0;
    while ((r = f.getNxtSeg(seg, 0)) > 0) {
        // The refusal comes once this reader is 2,000 segments in; what it
        // has read ahead by then it may still give.
        if (++read == 2000)
            while (!mark->failed()) std::this_thread::yield();
    }
    writer.join();
    EXPECT_EQ(r, 0);
    EXPECT_NE(f.readError().find("failed before its end (Operation canceled)"), std::string::npos) << f.readError();
    EXPECT_LT(read, 2000 + 25000) << "the reader read on past what it had read ahead";
    EXPECT_EQ(code, CPY_FAILED);
    EXPECT_EQ(vqtest::readFile(path), text);
    f.close();

    // A rewrite that cannot open its file hands the reader no file.
    auto none = std::make_shared<vq::WrittenMark>();
    std::thread missing([&] {
        vqtest::LogCapture quiet;
        CBillFile rewrite;  // named no file
        rewrite.preProcess(CString(tracker), {}, none);
    });
    EXPECT_EQ(f.openWritten(CString(tables.dir.file("missing.txt")), none), BILL_FILE_CANNOT_OPEN);
    missing.join();
}

// Ended part-way (the separators are set again, say), reading goes on
// synchronously from where the read-ahead had reached.
TEST(BillReadAhead, StoppedPartWayReadingGoesOnFromThere) {
    ShippedTables tables;
    const std::string path = tables.dir.write("bill.txt", manyBills(1500));
    CBillFile sync, ahead;
    for (CBillFile* f : {&sync, &ahead}) {
        f->reset();
        ASSERT_EQ(f->open(CString(path)), BILL_FILE_VALID);
    }
    ASSERT_TRUE(ahead.startReadAhead());
    Segment a, b;
    int n = 0;
    for (;; ++n) {
        if (n == 7000) {
            ahead.saveSeg();
            ASSERT_GT(ahead.peekNxtSeg(b, 0), 0);
            ahead.resetReadPtr();
            ahead.stopReadAhead();
            ASSERT_FALSE(ahead.readingAhead());
        }
        const int ra = sync.getNxtSeg(a, 0), rb = ahead.getNxtSeg(b, 0);
        ASSERT_EQ(ra, rb) << "segment " << n;
        if (ra <= 0) break;
        ASSERT_EQ(sync.lastRaw(), ahead.lastRaw()) << "segment " << n;
        ASSERT_EQ(sync.getReadPtr(), ahead.getReadPtr()) << "segment " << n;
    }
    EXPECT_GT(n, 7000);
}

// The loop writes a segment as read from where the reader keeps it: a raw
// segment said to be kept stays, byte for byte, through look-aheads of any
// length (many batches on) until the next segment is read; a reader that
// does not read ahead keeps nothing.
TEST(BillReadAhead, ARawSegmentSaidKeptStaysThroughLookAheads) {
    ShippedTables tables;
    const std::string path = tables.dir.write("bill.txt", manyBills(1500));
    CBillFile plain, ahead;
    for (CBillFile* f : {&plain, &ahead}) {
        f->reset();
        ASSERT_EQ(f->open(CString(path)), BILL_FILE_VALID);
    }
    ASSERT_TRUE(ahead.startReadAhead());
    Segment seg, peeked;
    ASSERT_GT(plain.getNxtSeg(seg, 0), 0);
    EXPECT_FALSE(plain.lastRawKept());
    int kept = 0;
    for (int n = 0; ahead.getNxtSeg(seg, 0) > 0; ++n) {
        if (!ahead.lastRawKept()) continue;
        ++kept;
        const std::string_view view = ahead.lastRaw();
        const std::string copy(view);
        // Look-aheads of 1, 50 and 3,000 segments (several batches) on some
        // segments, then back, as the processing functions look ahead.
        const int far = n % 97 == 0 ? 3000 : n % 13 == 0 ? 50 : n % 5 == 0 ? 1 : 0;
        if (far > 0) {
            ahead.saveSeg();
            for (int k = 0; k < far && ahead.peekNxtSeg(peeked, 0) > 0; ++k) {
            }
            ahead.resetReadPtr();
        }
        ASSERT_EQ(view, copy) << "segment " << n;
    }
    EXPECT_GT(kept, 7000);
}

// A read of the billing file that fails on the read-ahead's thread fails
// the run with the read failure, and the run leaves none of its outputs.
TEST(BillReadAhead, AFailedReadOnItsThreadFailsTheRunCleanly) {
    vqtest::EngineRun env(vqtest::segmentIdFile(vqtest::kStdProcs, ""));
    std::string text = std::string(vqtest::kIsa) + "GS*HC*S*R*20261221*1200*1*X*005010X222A1~";
    for (int i = 0; text.size() < 900000; ++i) text += vqtest::bill(std::to_string(100000 + i));
    text += "GE*1*1~IEA*1*000000777~";
    std::thread::id failedOn;
    CString result;
    {
        FailingReads failing(800000, &failedOn);
        result = env.run(text);
    }
    EXPECT_NE(result.Find("Error in reading billing file"), -1) << result;
    EXPECT_NE(result.Find("failed before its end (Input/output error); the file cannot be processed."), -1) << result;
    EXPECT_NE(failedOn, std::this_thread::get_id()) << "the failed read was not the read-ahead's";
    for (const char* ext : {".clm", ".cli", ".err.html", ".rpt.html"})
        EXPECT_FALSE(vqtest::exists(env.stem + ext)) << ext;
    EXPECT_EQ(vqtest::readFile(env.dir.file("bill.txt")), text);
    EXPECT_FALSE(CCurBillFile.readingAhead());
    // The same file read whole is a sound run.
    EXPECT_EQ(env.run(text).Left(13), "Valid Claims:");
}

// The ids the read-ahead finds beside its split are the ids the synchronous
// reader finds, whatever the processing functions set the context to, with
// look-aheads, saved contexts put back, and reads that go on after a
// look-ahead: a table whose ids depend on every context value.
TEST(BillReadAhead, SegmentIdsFollowEveryChangeOfTheContext) {
    vqtest::TempDir dir;
    dir.write("data/SegmentID.ctl",
              "<START_SEG_ID_TABLE>\n"
              "1,N3,-,85,-,-,-,-,-\n2,PER,-,41,-,-,-,-,-\n3,PER,-,X,-,-,-,-,-\n4,SV1,-,-,1,-,-,-,-\n"
              "5,SV1,-,-,X,X,-,-,-\n6,DTP,472,-,-,X,-,X,-\n7,DTP,-,-,-,-,-,0,-\n8,SE,-,-,-,-,-,-,PR\n"
              "9,SE,-,-,-,-,-,-,X\n10,NM1,85,-,1,-,-,-,-\n11,NM1,-,41,-,-,-,-,-\n12,HI,-,-,-,-,-,1,-\n"
              "13,BHT,-,-,-,0,-,-,0\n14,LX,-,-,-,X,-,-,-\n15,CLM,-,85,2,-,-,-,-\n99,DEFAULT,-,-,-,-,-,-,-\n"
              "<END_SEG_ID_TABLE>\n");
    setDataFolder(CString(dir.file("data")));
    std::string text = manyBills(1500);
    // Service lines and payments inside the bills: LX, DTP and SVD context.
    for (std::size_t k = text.find("SE*"), n = 0; k != std::string::npos; k = text.find("SE*", k + 40), ++n) {
        std::string lines = "LX*" + std::to_string(n % 3 + 1) + "~DTP*472*D8*20261201~";
        if (n % 4 != 0) lines += "SVD*" + std::string(n % 4 == 1 ? "PR" : "QC") + "*10~DTP*573*D8*1~";
        if (n % 5 == 0) lines += "HL*2*1*22*0~NM1*85*1~CLM*9*1~HI*BK:1~";
        text.insert(k, lines);
    }
    const std::string path = dir.write("bill.txt", text);
    ConfigParam::CCfgParam x12 = params("*", ":", "~");
    for (std::uint32_t seed = 11; seed < 15; ++seed) {
        int segments = 0;
        EXPECT_EQ(vqtest::compareReaders(path, seed % 2 ? &x12 : nullptr, seed, seed % 3 != 0, &segments), "")
            << "seed " << seed;
        EXPECT_GT(segments, 20000) << "seed " << seed;
    }
}

// A context saved before the read-ahead started and put back after is not
// the read-ahead's: the ids of the segments read after follow it.
TEST(BillReadAhead, AContextSavedBeforeTheReadAheadIsNotTakenForItsOwn) {
    vqtest::TempDir dir;
    dir.write("data/SegmentID.ctl",
              "<START_SEG_ID_TABLE>\n2,PER,-,41,-,-,-,-,-\n3,PER,-,X,-,-,-,-,-\n99,DEFAULT,-,-,-,-,-,-,-\n"
              "<END_SEG_ID_TABLE>\n");
    setDataFolder(CString(dir.file("data")));
    const std::string path = dir.write("bill.txt", "PER*IC~PER*IC~NM1*41~PER*IC~");
    CBillFile f;
    f.reset();
    ASSERT_EQ(f.open(CString(path)), BILL_FILE_VALID);
    f.setLstNm1("85");
    f.saveSeg();
    f.setLstNm1("41");
    ASSERT_TRUE(f.startReadAhead());
    f.restoreSeg();
    std::vector<int> ids;
    Segment s;
    while (f.getNxtSeg(s, 0) > 0) ids.push_back(s.iSegID);
    EXPECT_EQ(ids, (std::vector<int>{3, 3, 99, 2}));
}

// The segment getNxtSeg gives is the same whether it is read into a new
// Segment or into the one the last segment was read into and the processing
// functions then changed: values stored at bound positions, the recount that
// follows them (which leaves the counts of emptied elements), element 0.
TEST(BillReadAhead, ASegmentReadIntoAChangedOneIsTheSegmentReadIntoANewOne) {
    ShippedTables tables;
    std::vector<Shape> all = shapes();
    int n = 0;
    for (const Shape& shape : all) {
        if (shape.failAt >= 0) continue;
        const std::string path = tables.dir.write("bill" + std::to_string(n++) + ".txt", shape.text);
        for (bool ahead : {true, false}) {
            CBillFile reused, fresh;
            for (CBillFile* f : {&reused, &fresh}) {
                f->reset();
                ASSERT_EQ(f->open(CString(path)), BILL_FILE_VALID);
            }
            if (ahead) {
                ASSERT_TRUE(reused.startReadAhead());
            }
            vqtest::LogCapture log;
            Segment seg;
            std::uint32_t state = static_cast<std::uint32_t>(n) * 7919u + 1;
            auto draw = [&](std::uint32_t m) {
                state = state * 1103515245u + 12345u;
                return static_cast<int>((state >> 8) % m);
            };
            for (int k = 0;; ++k) {
                Segment want;
                const int r = fresh.getNxtSeg(want, 0), got = reused.getNxtSeg(seg, 0);
                ASSERT_EQ(got, r) << "file " << n << ", segment " << k;
                if (r <= 0) break;
                ASSERT_EQ(vqtest::describeSegment(seg, true), vqtest::describeSegment(want, true))
                    << "file " << n << ", segment " << k << (ahead ? ", reading ahead" : "");
                // Changes as the processing functions and their recount make them.
                for (int w = draw(4); w > 0; --w) {
                    const int e = draw(kMaxElements + 1), c = draw(4) == 0 ? draw(kMaxComponents + 1) : 0;
                    seg[e][c] = draw(5) == 0 ? CString() : CString("V" + std::to_string(w));
                }
                int lastElem = -1;
                for (int e = 1; e <= kMaxElements; ++e)
                    for (int c = kMaxComponents; c >= 0; --c)
                        if (!seg[e][c].IsEmpty()) {
                            seg[e].iLastSubField = c;
                            lastElem = e;
                            break;
                        }
                if (lastElem >= 0) seg.iLastField = lastElem;
                // Counts past the last value: an element or component emptied.
                if (draw(3) == 0) {
                    Field& f = seg[draw(kMaxElements) + 1];
                    f.iLastSubField = std::max(f.iLastSubField, draw(kMaxComponents + 1));
                }
                if (draw(9) == 0) seg.iLastField = std::max(seg.iLastField, draw(kMaxElements + 1));
            }
        }
    }
}
