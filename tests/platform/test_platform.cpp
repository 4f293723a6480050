#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/CString.h"
#include "platform/async_out.h"
#include "platform/atomic_file.h"
#include "platform/money.h"
#include "platform/paths.h"
#include "platform/scan.h"
#include "platform/settings.h"
#include "support/testenv.h"
#include "tests/support/size_limit.h"

using vq::Money;

TEST(CString, AsciiCaseMappingAndSlices) {
    CString s("abc\xe9z");
    s.MakeUpper();
    EXPECT_EQ(s, "ABC\xe9Z");  // bytes above 127 are left alone
    EXPECT_EQ(CString("HELLO").Left(2), "HE");
    EXPECT_EQ(CString("HELLO").Right(9), "HELLO");
    EXPECT_EQ(CString("HELLO").Mid(3), "LO");
    EXPECT_EQ(CString("HELLO").Mid(9), "");
    CString t("  a b  ");
    t.Trim();
    EXPECT_EQ(t, "a b");
}

TEST(Paths, ResolvesBackslashesAndCaseOfExistingComponents) {
    vqtest::TempDir d;
    d.write("Data/SegmentID.ctl", "x");
    EXPECT_EQ(vq::resolvePath("data\\segmentid.CTL", d.path()), d.path() + "/Data/SegmentID.ctl");
    // A name still to be created keeps what it was given after the last
    // existing component.
    EXPECT_EQ(vq::resolvePath("DATA\\New\\out.clm", d.path()), d.path() + "/Data/New/out.clm");
    EXPECT_EQ(vq::resolvePath(d.path() + "/DATA/", ""), d.path() + "/Data/");
}

TEST(Paths, SafeFileNames) {
    for (const char* ok : {"000000101", "payee name.era", "a-b_c"}) EXPECT_TRUE(vq::isSafeFileName(ok)) << ok;
    for (const char* bad : {"", "..", "a/b", "a\\b", "x..y", "tab\there", "."}) EXPECT_FALSE(vq::isSafeFileName(bad)) << bad;
}

// The block-at-a-time upper-casing agrees with asciiUpper on every byte value,
// at every alignment and in the tail.
TEST(CString, UpperInPlaceMatchesAsciiUpper) {
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    for (std::size_t from = 0; from < 9; ++from)
        for (std::size_t len : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{13},
                                std::size_t{16}, std::size_t{17}, std::size_t{31}, std::size_t{40}, all.size() - from}) {
            std::string got = all, want = all;
            vq::asciiUpperInPlace(got.data() + from, len);
            for (std::size_t k = from; k < from + len; ++k) want[k] = vq::asciiUpper(want[k]);
            ASSERT_EQ(got, want) << "from " << from << " length " << len;
        }
    // hasLineBreak finds a CR or LF at any place and nothing else.
    for (std::size_t len = 0; len < 20; ++len)
        for (std::size_t at = 0; at <= len; ++at)
            for (char c : {'\n', '\r', '\x8a', '\x0b', '~'}) {
                std::string s(len, 'A');
                if (at < len) s[at] = c;
                EXPECT_EQ(vq::hasLineBreak(s.data(), s.size()), at < len && (c == '\n' || c == '\r'))
                    << "length " << len << " at " << at << " char " << int(c);
            }
}

// Files written by the output thread hold exactly what was written, in
// order, however the writes of several files interleave across blocks; a
// failed write makes the flush fail.
TEST(AsyncOutput, FilesKeepTheirBytesInOrderAndWriteErrorsShow) {
    vqtest::TempDir d;
    std::string want[2];
    {
        vq::OutputThread writer(2);  // a short queue, so the writer has to wait
        vq::AsyncOFStream a(writer), b(writer);
        ASSERT_TRUE(a.open(d.path() + "/a.txt"));
        ASSERT_TRUE(b.open(d.path() + "/b.txt", true));
        for (int i = 0; i < 60000; ++i) {
            std::string line = std::to_string(i) + (i % 97 ? "*segment~\r\n" : std::string(5000, 'x'));
            (i % 3 ? a : b) << line;
            want[i % 3 ? 0 : 1] += line;
            if (i == 1000) b.put('!'), want[1] += '!';
        }
        a.flush();
        EXPECT_TRUE(a.good());
        a.close();
        b.close();
        EXPECT_TRUE(b.good());
    }
    EXPECT_EQ(vqtest::readFile(d.path() + "/a.txt"), want[0]);
    EXPECT_EQ(vqtest::readFile(d.path() + "/b.txt"), want[1]);

    vq::OutputThread writer;
    vq::AsyncOFStream full(writer);
    ASSERT_TRUE(full.open("/dev/full"));
    full << std::string(3 << 20, 'x');
    full.flush();
    EXPECT_FALSE(full.good());
    vq::AsyncOFStream none(writer);
    EXPECT_FALSE(none.open(d.path() + "/no/such/folder/x"));
    none << "text";
    EXPECT_FALSE(none.good());
    EXPECT_EQ(none.room(10), nullptr);  // nothing is formatted in place into a file that is not open
}

// Files written with writeback are synced as they grow, beside the writes:
// a large file keeps its bytes in order and closes cleanly, and a sync that
// fails fails the file even when it is closed without a sync of its own (a
// pipe takes the writes but cannot be synced).
TEST(AsyncOutput, FilesWrittenWithWritebackAreSyncedAsTheyGrowAndAFailedSyncFailsTheFile) {
    vqtest::TempDir d;
    std::string want;
    {
        vq::OutputThread writer(2);
        vq::AsyncOFStream big(writer), small(writer);
        ASSERT_TRUE(big.open(d.path() + "/big.txt", true));
        ASSERT_TRUE(small.open(d.path() + "/small.txt", true));
        for (int i = 0; want.size() < (80u << 20); ++i) {
            std::string line = std::to_string(i) + std::string(static_cast<std::size_t>(i % 4093), 'a' + i % 26) + "\r\n";
            big << line;
            want += line;
            if (i % 1000 == 0) small << i << "\r\n";
        }
        big.close(true);
        EXPECT_TRUE(big.good());
        small.close();
        EXPECT_TRUE(small.good());
    }
    EXPECT_TRUE(vqtest::readFile(d.path() + "/big.txt") == want);

    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    std::thread reader([fd = p[0]] {
        std::vector<char> buf(1 << 16);
        while (::read(fd, buf.data(), buf.size()) > 0) {
        }
        ::close(fd);
    });
    {
        vq::OutputThread writer;
        vq::AsyncOFStream piped(writer);
        ASSERT_TRUE(piped.adopt(p[1], true));
        const std::string block(1 << 20, 'p');
        for (int i = 0; i < 40; ++i) piped << block;
        piped.close();  // closes the pipe, so the reader ends
        EXPECT_FALSE(piped.good());
    }
    reader.join();
}

// Text formatted in place goes into the file in order with what the stream
// wrote around it, whichever block it lands in; room for more than a block
// is refused, so the caller writes through the stream instead.
TEST(AsyncOutput, RoomInTheBlockKeepsTheOrderOfTheFile) {
    vqtest::TempDir d;
    std::string want;
    {
        vq::OutputThread writer(2);
        vq::AsyncOFStream f(writer);
        ASSERT_TRUE(f.open(d.path() + "/f.txt"));
        EXPECT_EQ(f.room((1 << 20) + 1), nullptr);
        for (int i = 0; i < 40000; ++i) {
            std::string line = "line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 61), '.') + "\r\n";
            if (i % 5 == 0) {
                f << line;
            } else {
                char* p = f.room(line.size() + (i % 7 == 0 ? 1000 : 0));
                ASSERT_NE(p, nullptr);
                std::memcpy(p, line.data(), line.size());
                f.commit(p + line.size());
            }
            want += line;
        }
        f.close();
        EXPECT_TRUE(f.good());
    }
    EXPECT_GT(want.size(), 1u << 20);  // more than one block
    EXPECT_TRUE(vqtest::readFile(d.path() + "/f.txt") == want);
}

// Records written into the batch thread's buffer reach its handler in
// order, whole, in batches of about the size asked for, on the thread's own
// thread; a caller far ahead of a slow handler waits rather than piling up
// batches. A handler that throws fails the whole: finish() says so, and the
// handler is given nothing after it.
TEST(BatchThread, RecordsArriveInOrderAndAThrowingHandlerFailsTheWhole) {
    std::string seen;
    std::size_t batches = 0, biggest = 0;
    std::thread::id handlerThread;
    {
        vq::BatchThread t(
            [&](const vq::CharBuf& b) {
                handlerThread = std::this_thread::get_id();
                ++batches;
                biggest = std::max(biggest, b.size());
                seen.append(b.view());
                if (batches % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            },
            4096, 2);
        std::string want;
        for (int i = 0; i < 100000; ++i) {
            std::string rec = "<" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 37), '.') + ">";
            t.buffer().put(rec);
            t.ended();
            want += rec;
        }
        EXPECT_TRUE(t.finish());
        EXPECT_TRUE(seen == want);
        EXPECT_TRUE(t.finish());  // a second finish has nothing left to do
    }
    EXPECT_NE(handlerThread, std::this_thread::get_id());
    EXPECT_GT(batches, 100u);
    EXPECT_LT(biggest, 4096u + 64u);  // a batch goes over once it is full: one record past the size at most

    int handled = 0;
    vq::BatchThread t(
        [&](const vq::CharBuf&) {
            if (++handled == 3) throw std::runtime_error("out of room");
        },
        16, 2);
    for (int i = 0; i < 100; ++i) {
        t.buffer().put("0123456789abcdef");
        t.ended();
    }
    EXPECT_FALSE(t.finish());
    EXPECT_EQ(handled, 3);
    EXPECT_FALSE(t.finish());
}

TEST(AtomicFile, CommitReplacesAndAbandonLeavesOldFile) {
    vqtest::TempDir d;
    std::string p = d.write("tracker.bin", "old");
    {
        vq::AtomicFile f;
        ASSERT_TRUE(f.open(p));
        f.write("new content");
        // Not committed: the old file stays, byte for byte, and no temp remains.
    }
    EXPECT_EQ(vqtest::readFile(p), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.path()), {}), 1);
    ASSERT_TRUE(vq::writeFileAtomic(p, "new", 0600));
    EXPECT_EQ(vqtest::readFile(p), "new");
    struct stat st;
    ::stat(p.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A large file written block by block by a thread of its own, each block
// written or also started on its way to the disk at once (and synced as the
// file grows, beside the writes): the blocks land in order (after what was
// written before the thread took over), and a block that cannot be written
// fails the commit and leaves the old file.
TEST(AtomicFile, BackgroundWritesKeepTheOrderAndAFailedBlockFailsTheCommit) {
    const struct {
        bool pushToDisk;
        std::size_t size;
    } cases[] = {{false, 5u << 20}, {true, 5u << 20}, {true, 100u << 20}};
    for (const auto& c : cases) {
        const bool pushToDisk = c.pushToDisk;
        SCOPED_TRACE((pushToDisk ? "pushed to disk, " : "written, ") + std::to_string(c.size));
        vqtest::TempDir d;
        std::string p = d.write("bill.txt", "old");
        std::string want;
        {
            vq::AtomicFile f;
            ASSERT_TRUE(f.open(p));
            const std::string first(3u << 19, 'f');  // written before the thread takes over
            ASSERT_TRUE(f.write(first));
            want += first;
            f.writeInBackground(pushToDisk);
            for (int i = 0; want.size() < c.size; ++i) {
                std::string piece =
                    std::to_string(i) + std::string(static_cast<std::size_t>(i % 997), 'a' + i % 26) + "~\r\n";
                ASSERT_TRUE(f.write(piece));
                want += piece;
            }
            ASSERT_TRUE(f.commit());
        }
        EXPECT_TRUE(vqtest::readFile(p) == want);

        // A file-size limit of 1.5 MB: the write of a later block fails (EFBIG).
        bool committed = true;
        {
            vqtest::SizeLimit lim(3u << 19);
            ASSERT_TRUE(lim.ok());
            vq::AtomicFile f;
            if (f.open(p)) {
                f.writeInBackground(pushToDisk);
                for (int i = 0; i < 4096; ++i) f.write(std::string(1024, 'z'));
                committed = f.commit();
            }
        }
        EXPECT_FALSE(committed);
        EXPECT_TRUE(vqtest::readFile(p) == want);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.path()), {}), 1);
    }
}

// Descriptors handed over are closed by the background thread, every one,
// with or without a folder to sync after (one that is gone changes nothing);
// a waiter returns once they are.
TEST(AtomicFile, DescriptorsClosedInBackgroundAreAllClosed) {
    vqtest::TempDir d;
    std::string p = d.write("big.txt", std::string(1u << 20, 'x'));
    std::vector<int> fds;
    for (int i = 0; i < 20; ++i) {
        int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        fds.push_back(fd);
    }
    // The file is removed while open: the last close frees it.
    ASSERT_EQ(::unlink(p.c_str()), 0);
    for (std::size_t i = 0; i < fds.size(); ++i)
        vq::closeInBackground(fds[i], i % 3 == 0 ? std::string() : i % 3 == 1 ? d.path() : d.file("gone/"));
    vq::closeInBackground(-1, d.path());  // nothing to close
    vq::waitForBackgroundCloses();
    for (int fd : fds) EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << fd;
}

TEST(AtomicFile, NoReplaceRefusesExistingTarget) {
    vqtest::TempDir d;
    std::string a = d.write("a.clm", "A"), b = d.write("b.clm", "B");
    EXPECT_FALSE(vq::renameNoReplace(a, b));
    EXPECT_EQ(vqtest::readFile(b), "B");
    EXPECT_TRUE(vq::renameNoReplace(a, d.file("c.clm")));
    EXPECT_FALSE(vqtest::exists(a));
}

TEST(AtomicFile, LeftoversOfDeadWritersAreRemovedAndLiveOnesKept) {
    vqtest::TempDir dir;
    const std::string target = dir.file("out.clm");
    // A writer that dies in the middle of its write (no destructor runs),
    // and one that is still writing when the folder is cleaned.
    pid_t dead = ::fork();
    if (dead == 0) {
        vq::AtomicFile f;
        f.open(target);
        f.write("partial");
        ::_exit(0);
    }
    ASSERT_GT(dead, 0);
    ::waitpid(dead, nullptr, 0);
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    pid_t live = ::fork();
    if (live == 0) {
        ::close(done[1]);  // the read below ends when the parent goes, whatever happens
        ::close(ready[0]);
        vq::AtomicFile f;
        f.open(dir.file("other.era"));
        char c;
        (void)::write(ready[1], "r", 1);
        (void)::read(done[0], &c, 1);  // wait until the parent has cleaned
        ::_exit(0);
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    // A temporary file of the program's own form, left by the dead writer
    // with no AtomicFile (the claim file of a run is written so).
    dir.write("out.clm.vq" + std::to_string(dead) + "-Ab3dE9.tmp", "partial claim file");
    // The user's files: names that hold ".tmp" or ".part" and a dead
    // process's number, but not the program's exact form.
    const std::string d = std::to_string(dead);
    const std::vector<std::string> users = {"keep.tmp.txt", "minutes.tmp" + d + ".2024q1", "draft.clm.part" + d,
                                            "notes.part" + d, "report.tmp" + d + ".Ab3dE9", "x.vq" + d + "-Ab3dE9.tmp.bak",
                                            "x.vq" + d + "-Ab3d_9.tmp", "x.vq" + d + "-Ab3dE.tmp", ".vq" + d + "-Ab3dE9.tmp",
                                            "x.vq0" + d + "-Ab3dE9.tmp", "x.vqx" + d + "-Ab3dE9.tmp"};
    for (const auto& u : users) dir.write(u, "a file of the user's");

    std::vector<std::string> removed;
    EXPECT_EQ(vq::removeStaleTemps(dir.path(), &removed), 2);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> want = users;
    std::sort(want.begin(), want.end());
    ASSERT_EQ(left.size(), want.size() + 1);
    auto live_ = std::find_if(left.begin(), left.end(), [&](const std::string& n) { return n.starts_with("other.era.vq"); });
    ASSERT_NE(live_, left.end());
    EXPECT_TRUE(live_->starts_with("other.era.vq" + std::to_string(live) + "-")) << *live_;
    EXPECT_TRUE(live_->ends_with(".tmp")) << *live_;
    left.erase(live_);
    EXPECT_EQ(left, want);
    (void)::write(done[1], "x", 1);
    ::waitpid(live, nullptr, 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

TEST(Money, ParsesExactlyAndRoundsHalfAwayFromZero) {
    struct Case { const char* text; const char* two; };
    const Case cases[] = {
        {"12.345", "12.35"}, {"-12.345", "-12.35"}, {"0", "0.00"}, {"  42abc", "42.00"}, {"abc", "0.00"},
        {"0.005", "0.01"},   {"1.0049", "1.00"},  {".5", "0.50"}, {"-0.004", "0.00"}, {"125.5", "125.50"},
        {"99999999999.99", "99999999999.99"},
    };
    for (const Case& c : cases) EXPECT_EQ(Money::parse(c.text).toString2(), c.two) << c.text;
    EXPECT_EQ(Money::fromDouble(12.345).toString2(), "12.35");
    // Text rounding looks at every digit, as "%.2f" would on the exact decimal.
    EXPECT_EQ(vq::roundDecimalText2("1.004999"), "1.00");
    EXPECT_EQ(vq::roundDecimalText2("-2.675"), "-2.68");
    EXPECT_EQ(vq::roundDecimalText2("9.995"), "10.00");
    EXPECT_EQ(Money::fromDouble(0.1 + 0.2).toString2(), "0.30");
    // Ten thousand additions of 0.10 stay exact.
    Money sum;
    for (int i = 0; i < 10000; ++i) sum += Money::parse("0.10");
    EXPECT_EQ(sum.toString2(), "1000.00");
}

// The usual amounts (digits, a point, up to four decimals) are read on a
// short road; a leading blank sends the same text down the general one, and
// both must give the same amount, whatever the lengths and digits.
TEST(Money, PlainAmountsReadAsTheGeneralReaderReadsThem) {
    const char* wholes[] = {"0", "7", "10", "007", "123", "99999", "1234567890", "12345678901234", "99999999999999",
                            "100000000000000", "922337203685477", "9223372036854775807",
                            "123456789012345678901234567890"};
    const char* tails[] = {"", ".", ".5", ".05", ".999", ".9999", ".99995", ".12345", ".0001", ".1x", "x", ",5", ". "};
    int compared = 0;
    for (const char* w : wholes)
        for (const char* t : tails) {
            std::string text = std::string(w) + t;
            Money shortRoad = Money::parse(text), general = Money::parse(" " + text);
            EXPECT_EQ(shortRoad.units(), general.units()) << text;
            Money a, b;
            bool ra = Money::read(text, a), rb = Money::read(" " + text, b);
            EXPECT_EQ(ra, rb) << text;
            EXPECT_EQ(a.units(), b.units()) << text;
            EXPECT_EQ(Money::parseCents(text).units(), Money::parseCents(" " + text).units()) << text;
            ++compared;
        }
    EXPECT_EQ(Money::parse("12345678901234.9999").units(), 123456789012349999);
    EXPECT_EQ(Money::parse("115.92").toString2(), "115.92");
    EXPECT_GT(compared, 100);
}

TEST(Money, TextBeyondTheRangeIsNotANumberAndNeverWraps) {
    // The largest amount is 922337203685477.5807; one unit more is not a number.
    struct Case { const char* text; bool valid; const char* two; };
    const Case cases[] = {
        {"99999999999999999999", false, Money::kOutOfRangeText},
        {"999999999999999", false, Money::kOutOfRangeText},
        {"1000000000000000", false, Money::kOutOfRangeText},
        {"-1000000000000000", false, Money::kOutOfRangeText},
        {"922337203685477.5807", true, "922337203685477.58"},
        {"922337203685477.5808", false, Money::kOutOfRangeText},
        {"922337203685477.58075", false, Money::kOutOfRangeText},
        {"-922337203685477.5807", true, "-922337203685477.58"},
        {"100000000000000", true, "100000000000000.00"},
        {"00000000000000000000000000012.5", true, "12.50"},
    };
    for (const Case& c : cases) {
        Money m = Money::parse(c.text);
        EXPECT_EQ(m.valid(), c.valid) << c.text;
        EXPECT_EQ(m.toString2(), c.two) << c.text;
    }
    // Not a number stays so through sums, and a sum past the range becomes it.
    Money bad = Money::parse("99999999999999999999");
    EXPECT_FALSE((Money::parse("10") + bad).valid());
    EXPECT_FALSE((Money::parse("10") - bad).valid());
    EXPECT_FALSE((-bad).valid());
    Money big = Money::parse("900000000000000");
    EXPECT_FALSE((big + big).valid());
    EXPECT_FALSE((-big - big).valid());
    Money sum = Money::parse("10");
    sum += bad;
    sum += Money::parse("5");
    EXPECT_FALSE(sum.valid());
    // It is neither less nor greater than anything, and never zero.
    EXPECT_FALSE(bad < Money());
    EXPECT_FALSE(bad > Money());
    EXPECT_FALSE(bad.isZero());
    EXPECT_FALSE(Money::fromDouble(1e300).valid());
    EXPECT_FALSE(Money::fromCents(INT64_MAX / 10).valid());
    EXPECT_NE(std::string(Money::kOutOfRangeText).find("Error"), std::string::npos);
}

TEST(Money, DollarSignAndThousandsCommasReadAsMoneyConversionReadsThem) {
    // A money text of the practice database: the whole text, "$" and
    // thousands "," as the database's money conversion reads them.
    struct Case { const char* text; bool ok; const char* two; };
    const Case cases[] = {
        {"$1,234.50", true, "1234.50"}, {"$45.10", true, "45.10"},         {"-$45.10", true, "-45.10"},
        {"$-45.10", true, "-45.10"},    {" $ 5", false, "0.00"},           {"1,000", true, "1000.00"},
        {"100,200,300", true, "100200300.00"}, {"$,5", true, "5.00"},      {"$.75", true, "0.75"},
        {"1,234.5,6", false, "0.00"},   {"$$5", false, "0.00"},            {"12.5$", false, "0.00"},
        // Every digit counts: no text is cut at 20 characters.
        {"$1,234,567,890,123.45", true, "1234567890123.45"},
        {"$1,000,000,000,000,000", true, Money::kOutOfRangeText},
    };
    for (const Case& c : cases) {
        Money m = Money::parse("7");
        EXPECT_EQ(Money::read(c.text, m), c.ok) << c.text;
        EXPECT_EQ(m.toString2(), c.two) << c.text;
    }
    // A number of the billing file reads as atof reads it: no "$", no
    // thousands ",", but every digit.
    const std::pair<const char*, const char*> plain[] = {
        {"12,50", "12.00"}, {"$1,234.50", "0.00"}, {"1,000", "1.00"}, {"12.5$", "12.50"}, {"-45.10", "-45.10"},
        {"1234567890123456789012", Money::kOutOfRangeText}, {"12345678901234.5678901234", "12345678901234.57"},
    };
    for (const auto& [text, two] : plain) EXPECT_EQ(Money::parse(text).toString2(), two) << text;

    // read takes the whole text or nothing.
    struct Whole { const char* text; bool ok; const char* two; };
    const Whole whole[] = {
        {" -$1,234.50 ", true, "-1234.50"}, {"45.10", true, "45.10"}, {"45.10 USD", false, "0.00"},
        {"abc", false, "0.00"},             {"", false, "0.00"},       {"$", false, "0.00"},
        {".", false, "0.00"},               {"-", false, "0.00"},
    };
    for (const Whole& w : whole) {
        Money m = Money::parse("7");
        EXPECT_EQ(Money::read(w.text, m), w.ok) << w.text;
        EXPECT_EQ(m.toString2(), w.two) << w.text;
    }
}

TEST(InstallationSettings, ValuesThatDoNotParseAreReportedAndTheirDefaultsUsed) {
    struct Case {
        const char* line;
        int shift;
        const char* driver;
        const char* modem;
        const char* problem;  // after "FILE line 1: "; empty when none
    } cases[] = {
        {"ConnectionPasswordShift: 25x", 253, "FreeTDS", "/dev/ttyS0",
         "ConnectionPasswordShift \"25x\" is not a whole number from 0 to 255; the default 253 is used"},
        {"ConnectionPasswordShift: 256", 253, "FreeTDS", "/dev/ttyS0",
         "ConnectionPasswordShift \"256\" is not a whole number from 0 to 255; the default 253 is used"},
        {"ConnectionPasswordShift: -3", 253, "FreeTDS", "/dev/ttyS0",
         "ConnectionPasswordShift \"-3\" is not a whole number from 0 to 255; the default 253 is used"},
        {"ConnectionPasswordShift:", 253, "FreeTDS", "/dev/ttyS0",
         "ConnectionPasswordShift \"\" is not a whole number from 0 to 255; the default 253 is used"},
        {"ConnectionPasswordShift:  0 ", 0, "FreeTDS", "/dev/ttyS0", ""},
        {"ConnectionPasswordShift: 255", 255, "FreeTDS", "/dev/ttyS0", ""},
        {"OdbcDriver:", 253, "FreeTDS", "/dev/ttyS0", "OdbcDriver is empty; the default FreeTDS is used"},
        {"OdbcDriver:   ", 253, "FreeTDS", "/dev/ttyS0", "OdbcDriver is empty; the default FreeTDS is used"},
        {"ModemDevice:", 253, "FreeTDS", "/dev/ttyS0", "ModemDevice is empty; the default /dev/ttyS0 is used"},
        {"ModemDevice: /dev/ttyUSB0", 253, "FreeTDS", "/dev/ttyUSB0", ""},
    };
    for (const Case& c : cases) {
        vq::resetSettings();
        vqtest::TempDir dir;
        std::string f = dir.write("settings.ctl", std::string(c.line) + "\n");
        std::vector<std::string> problems;
        ASSERT_TRUE(vq::loadInstallationSettings(f, &problems)) << c.line;
        EXPECT_EQ(vq::settings::connectionPasswordShift(), c.shift) << c.line;
        EXPECT_EQ(vq::settings::odbcDriver(), c.driver) << c.line;
        EXPECT_EQ(vq::settings::modemDevice(), c.modem) << c.line;
        std::vector<std::string> want;
        if (*c.problem) want.push_back(f + " line 1: " + c.problem);
        EXPECT_EQ(problems, want) << c.line;
    }
    vq::resetSettings();
}

TEST(InstallationSettings, FileLinesSetTheSettingsAndOthersAreReported) {
    vq::resetSettings();
    vqtest::TempDir dir;
    std::string f = dir.write("settings.ctl",
                              "# site settings\r\n// comment\r\n\r\n  OdbcDriver :  /usr/lib/odbc/x.so \r\n"
                              "RemitExemptSender: 123456789\r\nRemitHyphenBillNumbers: AB 12 3 ; ;XY 9 8;\r\n"
                              "Unknown: 1\r\nno colon here\r\nPracticeDbLogin:\r\n");
    std::vector<std::string> problems;
    ASSERT_TRUE(vq::loadInstallationSettings(f, &problems));
    EXPECT_EQ(vq::settings::odbcDriver(), "/usr/lib/odbc/x.so");
    EXPECT_EQ(vq::settings::remitExemptSender(), "123456789");
    EXPECT_EQ(vq::settings::remitHyphenBillNumbers(), (std::vector<std::string>{"AB 12 3", "XY 9 8"}));
    EXPECT_EQ(vq::settings::practiceDbLogin(), "") << "an empty value is a value";
    EXPECT_EQ(vq::settings::connectionPasswordShift(), 253) << "untouched settings keep their defaults";
    EXPECT_EQ(problems, (std::vector<std::string>{f + " line 7: unknown setting Unknown", f + " line 8: no \"Key: value\""}));
    // No file: nothing changes; the defaults come back with a reset.
    EXPECT_TRUE(vq::loadInstallationSettings(dir.file("none.ctl")));
    vq::resetSettings();
    EXPECT_EQ(vq::settings::remitExemptSender(), "");
    EXPECT_TRUE(vq::settings::remitHyphenBillNumbers().empty());
    vq::settings::setRemitHyphenBillNumbers({"A 1", "B 2"});
    EXPECT_EQ(vq::settings::remitHyphenBillNumbers(), (std::vector<std::string>{"A 1", "B 2"}));
    vq::resetSettings();
}

// The inline scans the readers make once per segment, against a plain scan:
// every length around the 16-byte steps, the stop, a line break and the
// noted byte at every place, before and after one another.
TEST(Scan, InlineScansFindWhatAPlainScanFinds) {
    for (std::size_t n = 0; n <= 40; ++n) {
        for (std::size_t stopAt = 0; stopAt <= n; ++stopAt) {
            for (std::size_t markAt = 0; markAt <= n; ++markAt) {
                for (char stop : {'~', '\r', '\n'}) {
                    std::string s(n, 'A');
                    if (markAt < n) s[markAt] = '<';
                    if (stopAt < n) s[stopAt] = stop;
                    std::size_t want = s.find_first_of(std::string("~\r\n"));
                    if (want == std::string::npos) want = n;
                    const bool seenWant = s.substr(0, want).find('<') != std::string::npos;
                    // A copy of its own length, so a read past the range shows.
                    std::vector<char> exact(s.begin(), s.end());
                    SCOPED_TRACE(::testing::Message() << "n " << n << " stop at " << stopAt << " mark at " << markAt);
                    EXPECT_EQ(vq::firstStopOrBreak(exact.data(), n, '~'), want);
                    bool seen = !seenWant;
                    EXPECT_EQ(vq::firstStopOrBreakNoting(exact.data(), n, '~', '<', seen), want);
                    EXPECT_EQ(seen, seenWant);
                }
            }
        }
    }
}
