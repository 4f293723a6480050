/*
 * Tests how CBillFile judges a billing file, rewrites it as one interchange with one segment per
 * line, and draws transmission ids from a tracker file. Most tests write a small X12 text into a
 * temporary folder, open it, call isValid, preProcess or makeCpy, and compare the bytes left on
 * disk, the tracker and the log. Later tests hand preProcess a callback that supplies the
 * structure check's verdict, and then ask whether the reopened file still counts as checked. The
 * parameters, the data folder and the commit hook are shared by the whole process, so the fixture
 * sets them up for each test and clears the hook afterwards. Two tests go on to run
 * ProcessBillFile on the rewritten file.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "engine/billfile.h"
#include "engine/report.h"
#include "platform/atomic_file.h"
#include "support/engine_env.h"

namespace {

using V = std::vector<std::string>;

const std::string kIsa = vqtest::kIsa;  // ISA13 000000777, 106 characters
// The third element, RECV, is what isValid compares with the RECNAME_GS03 parameter. The fixture
// sets that to "recv", so the comparison has to ignore case.
const std::string kGs = "GS*HC*SENDER*RECV*20261221*1200*1*X*005010X222A1~";

std::string lower(std::string s) {
    for (char& c : s) c = vq::asciiLower(c);
    return s;
}
// The ISA has a fixed width, so ISA13 is the nine characters at offsets 90 to 98. The id must be
// nine characters long as well, or the 106-character length and the separators after it shift. The
// string is taken by value, so the caller's ISA stays as it is.
std::string withIsa13(std::string isa, const std::string& id) { return isa.replace(90, 9, id); }
const std::string kBlankIsa = withIsa13(kIsa, "         ");

class BillValidTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty but well-formed table is enough here. It must exist, and the data folder must
        // point at it, before file.reset(), because that is when the reader loads the table.
        dir.write("SegmentID.ctl", "<START_SEG_ID_TABLE>\n<END_SEG_ID_TABLE>\n");
        setDataFolder(CString(dir.path()));
        params();
        file.reset();
        file.assocCfgParam(&CConfigParam);
        tracker = dir.file("LastTransmissionIDUsed.bin");
    }
    // The hook outlives the test that set it. Left in place it would go on refusing commits in
    // later tests, and one that captured a test's locals by reference would write to variables
    // that are gone.
    void TearDown() override { vq::setBillCopyCommitHook(nullptr); }

    // The test parameters, with extra records taking the place of defaults.
    static void params(const std::vector<ConfigParam::CfgRecord>& extra = {}) {
        // The extra records go in ahead of the defaults and nothing is removed, so an override
        // works because the first record of a name is the one that counts. With {"ANSILINEEND",
        // "!"} passed in, the list holds "!" before "~" and the reader expects "!".
        std::vector<ConfigParam::CfgRecord> recs = extra;
        // ANSICOMPONENT carries the asterisk, which stands between elements in these files, and
        // ANSIELEMENT the colon, which stands between components. Swapping the two values would
        // make the plain kIsa fail the separator checks.
        for (ConfigParam::CfgRecord r : std::vector<ConfigParam::CfgRecord>{{"ANSICOMPONENT", "*", "c"},
                                                                            {"ANSIELEMENT", ":", "c"},
                                                                            {"ANSILINEEND", "~", "c"},
                                                                            {"RECNAME_GS03", "recv", "c"}})
            recs.push_back(r);
        CConfigParam.load("c", "P", "I", recs);
    }
    // Opens a billing file with the given text in the reader.
    std::string bill(const std::string& text, const std::string& name = "bill.txt") {
        std::string p = dir.write(name, text);
        // Opening says nothing about the content: even an empty file opens as BILL_FILE_VALID. The
        // judgement on the text comes from isValid.
        EXPECT_EQ(file.open(CString(p)), BILL_FILE_VALID);
        return p;
    }
    void setTracker(const std::string& text) { dir.write("LastTransmissionIDUsed.bin", text); }
    std::string trackerText() const { return vqtest::readFile(tracker); }
    // Names in the folder other than the ones a test made itself.
    V strayFiles() const {
        V out;
        for (auto& e : std::filesystem::directory_iterator(dir.path())) {
            std::string n = e.path().filename().string();
            // Only names containing ".tmp" are reported, which is how the temporaries of an atomic
            // write show up. Any other unexpected file would go unnoticed here.
            if (n.find(".tmp") != std::string::npos) out.push_back(n);
        }
        return out;
    }

    vqtest::TempDir dir;
    CBillFile file;
    std::string tracker;
};

}  // namespace

TEST_F(BillValidTest, StateOfEachFileShape) {
    std::string isa105 = kIsa;
    // Offset 7 is the first blank of ISA02. Dropping it leaves all the separators in place but
    // makes the segment 105 characters long, so the length alone is at fault.
    isa105.erase(7, 1);
    std::string pipes = kIsa;
    std::replace(pipes.begin(), pipes.end(), '*', '|');
    std::string otherComponent = kIsa;
    // Offset 104 is ISA16, the character that declares the component separator; the terminator
    // follows at 105.
    otherComponent[104] = '>';
    struct Case {
        const char* name;
        std::string text;
        std::vector<ConfigParam::CfgRecord> params;
        T_BILL_FILE_STATE state;
    };
    // Each text departs from a valid file in one respect, so the state names the check that caught
    // it. "GS*HC*S~" stops before the third element and so has no receiver to compare, while
    // "GS*HC*S*RECV~" has just enough. The NCHK parameter turns the receiver comparison off.
    const Case cases[] = {
        {"valid", kIsa + kGs + "ST*837*1~", {}, BILL_FILE_VALID},
        {"blank first line", "\r\n" + kIsa + "\r\n" + kGs, {}, BILL_FILE_VALID},
        {"lower case", lower(kIsa) + "gs*hc*s*recv*1~", {}, BILL_FILE_VALID},
        {"a byte-order mark", "\xEF\xBB\xBF" + kIsa + kGs, {}, BILL_FILE_VALID},
        {"blanks before the ISA", "   " + kIsa + kGs, {}, BILL_FILE_VALID},
        {"a byte-order mark, blanks and line breaks", "\xEF\xBB\xBF \t\r\n\n  " + kIsa + "\r\n" + kGs, {}, BILL_FILE_VALID},
        {"a byte-order mark after blanks", "  \xEF\xBB\xBF" + kIsa + kGs, {}, BILL_FILE_NOT_X12},
        {"empty file", "", {}, BILL_FILE_NOT_X12},
        {"ISA of 105 characters", isa105 + kGs, {}, BILL_FILE_NOT_X12},
        {"first segment not an ISA", kGs + kIsa, {}, BILL_FILE_NOT_X12},
        {"no GS", kIsa + "ST*837*1~", {}, BILL_FILE_NOT_X12},
        {"no terminator after the ISA", kIsa.substr(0, 105), {}, BILL_FILE_NOT_X12},
        {"other element separator", pipes + kGs, {}, BILL_FILE_BAD_ELEMENT_SEP},
        {"other component separator", otherComponent + kGs, {}, BILL_FILE_BAD_COMPONENT_SEP},
        {"other terminator", kIsa + kGs, {{"ANSILINEEND", "!", "c"}}, BILL_FILE_BAD_LINE_END},
        {"GS with two elements", kIsa + "GS*HC*S~", {}, BILL_FILE_BAD_RECEIVER},
        {"GS with three elements", kIsa + "GS*HC*S*RECV~", {}, BILL_FILE_VALID},
        {"other receiver", kIsa + "GS*HC*SENDER*OTHER*1~", {}, BILL_FILE_BAD_RECEIVER},
        {"any receiver with NCHK", kIsa + "GS*HC*SENDER*OTHER*1~", {{"RECNAME_GS03", "NCHK", "c"}}, BILL_FILE_VALID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loading the parameters again in each round drops the previous case's override. The
        // reader was given the address of CConfigParam in SetUp, so it sees the new values without
        // another call.
        params(c.params);
        bill(c.text);
        EXPECT_EQ(file.isValid(), c.state);
        file.close();
    }
}

TEST_F(BillValidTest, KeepsTheTransmissionIDAndNamesMissingFiles) {
    bill(kIsa + kGs);
    EXPECT_EQ(file.isValid(), BILL_FILE_VALID);
    EXPECT_EQ(file.getTransID(), "000000777");
    // The same reader goes on to a second file. A blank ISA13 must give an empty id, not leave the
    // 000000777 of the first file standing.
    bill(kBlankIsa + kGs);
    EXPECT_EQ(file.isValid(), BILL_FILE_VALID);
    EXPECT_EQ(file.getTransID(), "");

    CBillFile none;
    EXPECT_EQ(none.isValid(), BILL_FILE_NO_NAME);
    // The reader still has the file's name when the file goes. isValid reports that it cannot open
    // it, so it goes by the name and not by what was opened earlier.
    std::filesystem::remove(dir.file("bill.txt"));
    EXPECT_EQ(file.isValid(), BILL_FILE_CANNOT_OPEN);
}

TEST_F(BillValidTest, RewriteIsOneInterchangeOneSegmentPerLine) {
    // Two interchanges become one: the second ISA and the first IEA are dropped, and both GS
    // groups stay. The result therefore opens with id 000000777 and closes with the trailer of
    // 000000778. Segment text is copied as it stands, with lower case and the marked run from
    // 1SKIP to 2 kept, and only the line breaks are made uniform.
    std::string p = bill(kIsa + "\r\n" + kGs + "ST*837*1~nm1*85*2*lower~SE*3*1~GE*1*1~IEA*1*000000777~\n" +
                         withIsa13(kIsa, "000000778") + kGs + "ST*837*2~1SKIP~X*1~2~SE*2*2~GE*1*2~IEA*1*000000778~");
    EXPECT_EQ(file.preProcess(CString(tracker)), CPY_DONE);
    EXPECT_EQ(vqtest::readFile(p),
              kIsa + "\r\n" + kGs + "\r\nST*837*1~\r\nnm1*85*2*lower~\r\nSE*3*1~\r\nGE*1*1~\r\n" + kGs +
                  "\r\nST*837*2~\r\n1SKIP~\r\nX*1~\r\n2~\r\nSE*2*2~\r\nGE*1*2~\r\nIEA*1*000000778~\r\n");
    EXPECT_EQ(file.getTransID(), "000000777");
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(strayFiles(), V{});
    EXPECT_FALSE(vqtest::exists(tracker));  // an id in place never touches the tracker
}

TEST_F(BillValidTest, RewriteEdges) {
    // No IEA: an empty last line. Text after the last terminator stays.
    std::string p = bill(kIsa + kGs + "ST*837*1~");
    ASSERT_EQ(file.preProcess(CString(tracker)), CPY_DONE);
    EXPECT_EQ(vqtest::readFile(p), kIsa + "\r\n" + kGs + "\r\nST*837*1~\r\n\r\n");
    // The text after the last "~" is not a complete segment. It does not take the place of the IEA
    // before it, and it gets neither a terminator nor a line break added.
    p = bill(kIsa + kGs + "IEA*1*1~\r\nIEA*1*2");
    ASSERT_EQ(file.preProcess(CString(tracker)), CPY_DONE);
    EXPECT_EQ(vqtest::readFile(p), kIsa + "\r\n" + kGs + "\r\nIEA*1*1~\r\nIEA*1*2");
}

TEST_F(BillValidTest, BlankIsa13IsFilledFromTheTracker) {
    struct Case { const char* tracker; const char* isa13; const char* after; };
    // The tracker holds the last id used, so the id handed out is that number plus one, padded to
    // nine digits: "41" gives 000000042. The tracker is written back with the new id and CR LF,
    // whatever line end it had before.
    const Case cases[] = {
        {"000000041\r\n", "000000042", "000000042\r\n"},
        {"41\n", "000000042", "000000042\r\n"},
        // After the largest nine-digit id the numbering starts again at 1,
        // also from a tracker that holds more digits.
        {"999999999\r\n", "000000001", "000000001\r\n"},
        {"1000000000\r\n", "000000001", "000000001\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tracker);
        setTracker(c.tracker);
        std::string p = bill(kBlankIsa + kGs + "IEA*1*1~");
        EXPECT_EQ(file.preProcess(CString(tracker)), CPY_NEW_TRANS_ID);
        EXPECT_EQ(vqtest::readFile(p), withIsa13(kIsa, c.isa13) + "\r\n" + kGs + "\r\nIEA*1*1~\r\n");
        EXPECT_EQ(file.getTransID(), c.isa13);
        EXPECT_EQ(trackerText(), c.after);
    }
}

TEST_F(BillValidTest, IdsNeverRepeatAcrossTheTopOfTheRange) {
    setTracker("999999998\r\n");
    vqtest::LogCapture log;
    std::vector<std::string> ids;
    // The draws go from 999999998 to 999999999 and then wrap to 1, passing over 000000000. Just
    // the draw that wraps leaves a log line, and that line names the value the tracker held before
    // it.
    for (int i = 0; i < 4; ++i) ids.push_back(CBillFile::getNextTransID(CString(tracker)).str());
    EXPECT_EQ(ids, (V{"999999999", "000000001", "000000002", "000000003"}));
    EXPECT_EQ(log.lines, V{"Transmission ID tracking file " + tracker + " held 999999999: the next transmission id is 000000001."});
}

TEST_F(BillValidTest, DrawRemovesTheTrackerTemporaryOfAKilledRun) {
    setTracker("000000041\r\n");
    // A run killed while it wrote the tracker: its temporary stays behind.
    pid_t dead = ::fork();
    // The child leaves through _exit, which runs no destructors, so the AtomicFile cannot tidy up
    // and its temporary stays on disk as after a kill. The file was not committed, so the tracker
    // still reads 41.
    if (dead == 0) {
        vq::AtomicFile f;
        f.open(tracker);
        f.write("000000042");
        ::_exit(0);
    }
    ASSERT_GT(dead, 0);
    ::waitpid(dead, nullptr, 0);
    ASSERT_EQ(strayFiles().size(), 1u);
    vqtest::LogCapture log;
    // The id is 42 because the tracker said 41; what the leftover temporary contains plays no
    // part. The same draw removes that temporary and logs that it did.
    EXPECT_EQ(CBillFile::getNextTransID(CString(tracker)), "000000042");
    EXPECT_TRUE(strayFiles().empty());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("left over by an interrupted run"), std::string::npos);
    EXPECT_EQ(trackerText(), "000000042\r\n");
}

TEST_F(BillValidTest, NoIdLeavesTheBillingFileAsItWas) {
    const std::string text = kBlankIsa + kGs + "IEA*1*1~";
    struct Case { const char* name; const char* tracker; const char* log; };
    const Case cases[] = {
        {"garbage", "garbage\r\n", "Transmission ID tracking file does not hold a number: "},
        {"number and garbage", "41x\r\n", "Transmission ID tracking file does not hold a number: "},
        {"empty", "", "Transmission ID tracking file does not hold a number: "},
        {"missing", nullptr, "Cannot read Transmission ID tracking file: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tracker of the previous round has to go first, otherwise the "missing" case would
        // find one.
        std::filesystem::remove(tracker);
        if (c.tracker) setTracker(c.tracker);
        vqtest::LogCapture log;
        std::string p = bill(text);
        // A tracker that gives no number stops the rewrite before anything is replaced. "41x" is
        // refused as a whole and not read as 41, and the tracker is left as found so that its
        // content can still be looked at.
        EXPECT_EQ(file.preProcess(CString(tracker)), CPY_NO_TRANS_ID);
        EXPECT_EQ(vqtest::readFile(p), text);
        EXPECT_EQ(log.lines, V{c.log + tracker});
        EXPECT_EQ(file.getTransID(), "");
        EXPECT_EQ(strayFiles(), V{});
        if (c.tracker) {
            EXPECT_EQ(trackerText(), c.tracker);
        }
    }
    // The last case left no tracker in the folder, so this draws from a missing file. An empty
    // string is how getNextTransID reports failure.
    EXPECT_EQ(CBillFile::getNextTransID(CString(tracker)), "");
}

TEST_F(BillValidTest, InterruptedRewriteLeavesTheOldFileByteForByte) {
    setTracker("000000041\r\n");
    const std::string text = kBlankIsa + "\n" + kGs + "ST*837*1~SE*1*1~GE*1*1~IEA*1*1~";
    std::string p = bill(text);
    std::string seenTemp;
    // The hook runs when the temporary is complete but has not yet taken the billing file's place.
    // Returning false gives up the commit at that point, which stands in for a run stopped between
    // writing and replacing.
    vq::setBillCopyCommitHook([&](const std::string& temp) {
        seenTemp = temp;
        // The new content is complete in the temporary file at this point.
        EXPECT_NE(vqtest::readFile(temp).find("000000042"), std::string::npos);
        return false;
    });
    vqtest::LogCapture log;
    EXPECT_EQ(file.preProcess(CString(tracker)), CPY_FAILED);
    EXPECT_EQ(vqtest::readFile(p), text);
    EXPECT_FALSE(seenTemp.empty());
    EXPECT_FALSE(vqtest::exists(seenTemp));
    EXPECT_EQ(strayFiles(), V{});
    // The id was drawn and written into the temporary, but the billing file does not carry it, so
    // the reader must not report it as the file's id.
    EXPECT_EQ(file.getTransID(), "");
    EXPECT_EQ(log.lines,
              V{"Error while copying input billing file " + p + " during processing.  Cannot write copy file."});
    // The drawn id is spent, never handed out twice.
    EXPECT_EQ(trackerText(), "000000042\r\n");
}

namespace {
// Descriptors of this process open on a removed or replaced file of folder.
V openDeletedFiles(const std::string& folder) {
    V out;
    // On Linux each entry here is a symbolic link to what a descriptor has open, and the kernel
    // adds " (deleted)" to the target once that file has lost its name. Replacing a file by a
    // rename has that effect on the old one.
    for (auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        // A descriptor can be gone by the time its link is read, the one used for this listing
        // among them. The error code keeps that from throwing, and such entries are skipped.
        std::error_code ec;
        std::string target = std::filesystem::read_symlink(e.path(), ec).string();
        // rfind with position 0 can match only at the start, so this is a test for the folder as a
        // prefix.
        if (!ec && target.rfind(folder, 0) == 0 && target.find(" (deleted)") != std::string::npos)
            out.push_back(target);
    }
    return out;
}
}  // namespace

// The file a rewrite replaced is let go of whole: once the background closes
// are done no descriptor of it is left (its space and cached pages are
// freed), and the billing file read afterwards is the new one.
TEST_F(BillValidTest, TheReplacedFileIsReleasedWholeAfterARewrite) {
    // About 3 MiB of REF segments makes the replaced file a large one. The number in each segment
    // is the length of the text so far, so the first one is REF*EA*0, which is looked for at the
    // end of the test.
    std::string big;
    while (big.size() < (3u << 20)) big += "REF*EA*" + std::to_string(big.size()) + "~";
    std::string p = bill(kIsa + kGs + "ST*837*1~" + big + "SE*1*1~GE*1*1~IEA*1*1~");
    EXPECT_EQ(openDeletedFiles(dir.path()), V{});
    EXPECT_EQ(file.preProcess(CString(tracker)), CPY_DONE);
    // The old file may still be open in the background when preProcess returns. Without this wait
    // the descriptor check below would depend on timing.
    vq::waitForBackgroundCloses();
    EXPECT_EQ(openDeletedFiles(dir.path()), V{});
    EXPECT_EQ(strayFiles(), V{});
    const std::string now = vqtest::readFile(p);
    EXPECT_EQ(now.compare(0, kIsa.size() + 2, kIsa + "\r\n"), 0);
    EXPECT_NE(now.find("REF*EA*0~\r\n"), std::string::npos);
}

TEST_F(BillValidTest, CopyFileIsWrittenWholeOrNotAtAll) {
    std::string p = bill(kIsa + kGs + "IEA*1*1~");
    std::string cpy = dir.file("000000777.cpy");
    dir.write("000000777.cpy", "old copy");
    // The first attempt is refused at its commit. The copy already on disk must survive it, which
    // shows that the copy too is built in a temporary and not written over the old one.
    vq::setBillCopyCommitHook([](const std::string&) { return false; });
    EXPECT_EQ(file.makeCpy(CString(cpy), CString(tracker)), CPY_FAILED);
    EXPECT_EQ(vqtest::readFile(cpy), "old copy");
    vq::setBillCopyCommitHook(nullptr);
    // The reader needs no new open after the failed attempt; the same call succeeds once the hook
    // is gone.
    EXPECT_EQ(file.makeCpy(CString(cpy), CString(tracker)), CPY_DONE);
    EXPECT_EQ(vqtest::readFile(cpy), kIsa + "\r\n" + kGs + "\r\nIEA*1*1~\r\n");
    EXPECT_EQ(vqtest::readFile(p), kIsa + kGs + "IEA*1*1~");  // the billing file itself is untouched
    EXPECT_EQ(strayFiles(), V{});
}

TEST_F(BillValidTest, CopyFailuresAreLogged) {
    std::string p = bill(kIsa + kGs);
    const std::string head = "Error while copying input billing file " + p + " during processing.  ";
    vqtest::LogCapture log;
    EXPECT_EQ(file.makeCpy(CString(p), CString(tracker)), CPY_FAILED);
    // The "/./" makes the path a different string for the same file. It is still refused as a
    // duplicate, so comparing the two names as text would not be enough.
    EXPECT_EQ(file.makeCpy(CString(dir.path() + "/./bill.txt"), CString(tracker)), CPY_FAILED);
    EXPECT_EQ(file.makeCpy(CString(dir.file("no/such/folder.cpy")), CString(tracker)), CPY_FAILED);
    // The source disappears after the reader opened it. makeCpy reports that it cannot open it, so
    // it opens the input by name for itself.
    std::filesystem::remove(p);
    EXPECT_EQ(file.makeCpy(CString(dir.file("x.cpy")), CString(tracker)), CPY_FAILED);
    EXPECT_EQ(log.lines, (V{head + "Duplicate filenames.", head + "Duplicate filenames.", head + "Cannot open copy file.",
                            head + "Cannot open input file."}));
}

TEST_F(BillValidTest, ResetTransID) {
    setTracker("000000041\r\n");
    // The second argument works both ways. "LOOK" asks for the current id without changing the
    // tracker, and the variable receives the answer. A number such as "7" is stored as 000000007,
    // so the next draw gives 000000008. "12a" returns an empty string and leaves the tracker
    // alone.
    CString look = "LOOK";
    EXPECT_EQ(CBillFile::resetTransID(CString(tracker), look), "000000041");
    EXPECT_EQ(look, "000000041");
    EXPECT_EQ(trackerText(), "000000041\r\n");
    CString seven = "7";
    EXPECT_EQ(CBillFile::resetTransID(CString(tracker), seven), "000000007");
    EXPECT_EQ(trackerText(), "000000007\r\n");
    EXPECT_EQ(CBillFile::getNextTransID(CString(tracker)), "000000008");
    vqtest::LogCapture log;
    CString bad = "12a";
    EXPECT_EQ(CBillFile::resetTransID(CString(tracker), bad), "");
    EXPECT_EQ(trackerText(), "000000008\r\n");
    EXPECT_EQ(log.lines, V{"Transmission ID to set is not a number: 12a"});
}

TEST_F(BillValidTest, EightProcessesDrawEightConsecutiveIds) {
    setTracker("000000100\r\n");
    constexpr int kProcs = 8;
    // Two pipes: "start" holds the children back until all of them exist, and "results" brings
    // their ids to the parent.
    int start[2], results[2];
    ASSERT_EQ(::pipe(start), 0);
    ASSERT_EQ(::pipe(results), 0);
    std::vector<pid_t> kids;
    for (int i = 0; i < kProcs; ++i) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child must close its own copy of the write end of "start". A read on a pipe reports
        // the end only when no process holds the write end, so a child that kept it would wait for
        // itself for ever. It leaves through _exit so that it does not run the fixture's cleanup
        // and remove the folder the others still use.
        if (pid == 0) {
            ::close(start[1]);
            char go;
            // Every child waits here until all exist, then they draw at once.
            (void)::read(start[0], &go, 1);
            CString id = CBillFile::getNextTransID(CString(tracker));
            // The whole line goes out in one write. Writes this short to a pipe are not split, so
            // the ids of several children cannot run into each other.
            std::string line = (id.IsEmpty() ? std::string("FAILED") : id.str()) + "\n";
            (void)::write(results[1], line.data(), line.size());
            ::_exit(0);
        }
        kids.push_back(pid);
    }
    ::close(start[0]);
    ::close(results[1]);
    ::close(start[1]);  // releases every child at once
    std::string all;
    char buf[256];
    // The loop ends when the children have exited and the pipe reports its end. That depends on
    // the parent having closed its own write end of "results" just before.
    for (ssize_t n; (n = ::read(results[0], buf, sizeof buf)) > 0;) all.append(buf, static_cast<std::size_t>(n));
    ::close(results[0]);
    for (pid_t k : kids) {
        int status = 0;
        ::waitpid(k, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The set takes care of the order, which differs from run to run. Two children drawing the
    // same id would leave fewer than eight entries, and a failed draw would leave "FAILED" among
    // them, so either one breaks the comparison with 000000101 to 000000108.
    std::set<std::string> ids;
    std::istringstream in(all);
    for (std::string l; std::getline(in, l);) ids.insert(l);
    std::set<std::string> expected;
    for (int i = 1; i <= kProcs; ++i) expected.insert("000000" + std::to_string(100 + i));
    EXPECT_EQ(ids, expected) << all;
    EXPECT_EQ(trackerText(), "000000108\r\n");
}

// The public 837 samples with a blank ISA13: each rewrite draws the next id,
// and the claim file of each carries that id in every control number.
TEST_F(BillValidTest, SamplesGetConsecutiveIdsAndMatchingControlNumbers) {
    std::string samples = std::string(VQ_SAMPLES_DIR) + "/X222A1";
    if (!vqtest::exists(samples)) GTEST_SKIP() << "no samples at " << samples;
    V names;
    for (auto& e : std::filesystem::directory_iterator(samples))
        if (e.path().extension() == ".edi") names.push_back(e.path().string());
    // A directory listing comes in no fixed order. Sorting makes the same sample get the same id
    // in each run.
    std::sort(names.begin(), names.end());
    ASSERT_FALSE(names.empty());

    std::string segIds = vqtest::readFile(std::string(VQ_SOURCE_DIR) + "/data/SegmentID.ctl");
    // The samples name receivers of their own, so the receiver comparison is switched off.
    vqtest::loadParams({{"RECNAME_GS03", "NCHK", "c"}});
    vqtest::EngineRun run(segIds);
    clearRptCtlTbl();
    std::string track = run.dir.file("data/LastTransmissionIDUsed.bin");
    run.dir.write("data/LastTransmissionIDUsed.bin", "000000500\r\n");
    // Counts along with the tracker, which starts at 500, so the first sample must get 000000501.
    // The six zeros put in front below fit as long as the counter has three digits.
    int next = 500;
    for (const std::string& sample : names) {
        SCOPED_TRACE(sample);
        std::string text = vqtest::readFile(sample);
        // Blanking ISA13 below goes by fixed offset, so the sample has to begin with its ISA, with
        // no blanks or byte-order mark before it.
        ASSERT_EQ(text.compare(0, 3, "ISA"), 0);
        std::string billFile = run.dir.write("in/" + std::filesystem::path(sample).filename().string(),
                                             text.replace(90, 9, "         "));
        ASSERT_EQ(CCurBillFile.open(CString(billFile)), BILL_FILE_VALID);
        ASSERT_EQ(CCurBillFile.isValid(), BILL_FILE_VALID);
        ASSERT_EQ(CCurBillFile.preProcess(CString(track)), CPY_NEW_TRANS_ID);
        std::string id = "000000" + std::to_string(++next);
        EXPECT_EQ(CCurBillFile.getTransID(), id);
        EXPECT_EQ(vqtest::readFile(track), id + "\r\n");

        std::string stem = run.dir.file("out/" + id);
        // ProcessBillFile is handed none of the file names; they are set in these globals before
        // the call. Each sample gets output names built from its own id, so one sample's claim
        // file cannot be taken for another's.
        sCurBillFilename = CString(billFile);
        sCurXmitFilename = CString(stem + ".clm");
        sCurBillIdxFilename = CString(stem + ".cli");
        sCurErrFilename = CString(stem + ".err.html");
        sCurRptFilename = CString(stem + ".rpt.html");
        vq::NullAppServices app;
        CString result = ProcessBillFile(&app);
        ASSERT_EQ(result.Left(13), "Valid Claims:") << result;
        auto segs = vqtest::segments(vqtest::readFile(stem + ".clm"));
        ASSERT_GE(segs.size(), 6u);
        // Returns element e of the first segment with the given tag, or an empty string. It steps
        // from asterisk to asterisk: for "GS*HC*S" and e = 2 the position goes from 0 to 2 to 5,
        // and the text after it is "S". For a last element there is no further asterisk, the
        // length comes out huge, and substr stops at the end of the string.
        auto element = [&](const std::string& tag, int e) {
            for (const std::string& s : segs) {
                // The asterisk is part of the comparison, so asking for "ST" does not match a
                // longer tag such as "STC".
                if (s.compare(0, tag.size() + 1, tag + "*") != 0) continue;
                std::size_t p = 0;
                for (int k = 0; k < e && p != std::string::npos; ++k) p = s.find('*', p + 1);
                return p == std::string::npos ? std::string() : s.substr(p + 1, s.find('*', p + 1) - p - 1);
            }
            return std::string();
        };
        EXPECT_EQ(element("ISA", 13), id);
        EXPECT_EQ(element("GS", 6), id);
        EXPECT_EQ(element("ST", 2), id);
        EXPECT_EQ(element("SE", 2), id);
        EXPECT_EQ(element("GE", 2), id);
        EXPECT_EQ(element("IEA", 2), id);
    }
}

// ---------------------------------------------------------------- the rewrite beside the envelope check

namespace {
// Makes a verdict by hand, so the rewrite can be tested apart from the real check. An empty
// refusal means the file was accepted; elementSep is the separator the check is said to have
// worked with, and openIsCheckedRewrite is asked about it later.
StructureVerdict verdictOf(const char* refusal, bool keeps) {
    StructureVerdict v;
    v.refusal = CString(refusal);
    v.rewriteKeepsEnvelopes = keeps;
    v.elementSep = '*';
    return v;
}
// The counts agree with the segments: SE*3 covers ST, NM1 and SE, GE*1 the one transaction set and
// IEA*1 the one group.
const std::string kGoodBody = kGs + "ST*837*1~NM1*85*2*X~SE*3*1~GE*1*1~IEA*1*000000777~";
}  // namespace

// The rewrite asks the check for its verdict once the file is read: a
// refused file is neither given an id nor replaced, also when the rewrite
// fails as well; a passed one gets the id in the ISA13 it was written with.
TEST_F(BillValidTest, GatedRewriteDrawsAndCommitsOnlyAfterTheCheckPassed) {
    struct Case {
        const char* name;
        std::string text;
        const char* refusal;
        int code;
        const char* tracker;  // after
    };
    // The four characters of "NTE*" and the terminator take this segment past kMaxRawSegment, so
    // the rewrite fails by itself while the verdict is a refusal too.
    const std::string tooLong = kBlankIsa + kGs + "NTE*" + std::string(kMaxRawSegment, 'A') + "~";
    const Case cases[] = {
        {"refused, blank ISA13", kBlankIsa + kGoodBody, "refused", CPY_FAILED, "000000041\r\n"},
        {"refused, id in place", kIsa + kGoodBody, "refused", CPY_FAILED, "000000041\r\n"},
        {"refused and the rewrite fails", tooLong, "refused", CPY_FAILED, "000000041\r\n"},
        {"passed, blank ISA13", kBlankIsa + kGoodBody, "", CPY_NEW_TRANS_ID, "000000042\r\n"},
        {"passed, id in place", kIsa + kGoodBody, "", CPY_DONE, "000000041\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setTracker("000000041\r\n");
        std::string p = bill(c.text);
        int asked = 0;
        const StructureVerdict v = verdictOf(c.refusal, true);
        // The return type is spelled out because a lambda would otherwise return a copy of the
        // verdict, and preProcess would get a reference to a temporary. The verdict must outlive
        // the call, which v does.
        int code = file.preProcess(CString(tracker), [&]() -> const StructureVerdict& {
            ++asked;
            // Asked only once the whole file is read, before anything is drawn.
            EXPECT_EQ(trackerText(), "000000041\r\n");
            return v;
        });
        EXPECT_EQ(code, c.code);
        // At least one call is required, also when the rewrite itself fails. An exact number is
        // left open, so preProcess may ask again.
        EXPECT_GE(asked, 1);
        EXPECT_EQ(trackerText(), c.tracker);
        EXPECT_EQ(strayFiles(), V{});
        EXPECT_FALSE(file.isOpen());
        if (c.code == CPY_FAILED) {
            EXPECT_EQ(vqtest::readFile(p), c.text);
            EXPECT_FALSE(file.openIsCheckedRewrite('*'));
            continue;
        }
        const std::string id = c.code == CPY_NEW_TRANS_ID ? "000000042" : "000000777";
        EXPECT_EQ(file.getTransID(), id);
        // Just the ISA13 takes the new id. The IEA keeps 000000777 even when 000000042 was drawn,
        // so header and trailer of a rewritten file can differ.
        EXPECT_EQ(vqtest::readFile(p), withIsa13(kIsa, id) + "\r\n" + kGs +
                                           "\r\nST*837*1~\r\nNM1*85*2*X~\r\nSE*3*1~\r\nGE*1*1~\r\nIEA*1*000000777~\r\n");
    }
}

// The run reads the check's verdict of the rewrite only for the very file
// the last rewrite committed from a file the check accepted; any change or
// other file after it, another separator, or a verdict that does not cover
// the rewrite, and the file is checked again.
TEST_F(BillValidTest, OnlyTheFileARewriteCommittedCountsAsChecked) {
    struct Case {
        const char* name;
        bool keeps;
        std::function<void(const std::string&)> after;
        char separator;
        bool checked;
    };
    // The bytes end up the same, but the atomic write puts a new file in their place. What counts
    // is which file it is, not whether the text matches.
    auto rewriteSameText = [](const std::string& p) {
        std::string text = vqtest::readFile(p);
        ASSERT_TRUE(vq::writeFileAtomic(p, text));
    };
    auto appendByte = [](const std::string& p) {
        std::FILE* f = std::fopen(p.c_str(), "ab");
        std::fputc('\n', f);
        std::fclose(f);
    };
    auto sameSizeLater = [](const std::string& p) {
        // An edit of the same size: the times tell it apart.
        std::string text = vqtest::readFile(p);
        // Turns "SE*3" into "XE*3", which changes the content but not the length.
        text[text.find("SE*3")] = 'X';
        struct timespec t[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
        ::usleep(20000);
        // Opening with "r+b" overwrites in place, so the file's identity and size stay the same
        // and the times are the only trace of the edit.
        std::FILE* f = std::fopen(p.c_str(), "r+b");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        ::utimensat(AT_FDCWD, p.c_str(), t, 0);
    };
    // The last two cases mark the border. A later preProcess without a verdict replaces the file
    // and ends its checked state, while makeCpy writes elsewhere and leaves that state alone.
    const Case cases[] = {
        {"as committed", true, nullptr, '*', true},
        {"another element separator", true, nullptr, '|', false},
        {"a verdict that does not cover the rewrite", false, nullptr, '*', false},
        {"the same text written again", true, rewriteSameText, '*', false},
        {"a byte appended", true, appendByte, '*', false},
        {"a same-size edit", true, sameSizeLater, '*', false},
        {"a later rewrite without the check", true, [this](const std::string& p) {
             EXPECT_EQ(file.open(CString(p)), BILL_FILE_VALID);
             EXPECT_EQ(file.preProcess(CString(tracker)), CPY_DONE);
         }, '*', false},
        {"a copy made after it", true, [this](const std::string&) {
             EXPECT_EQ(file.makeCpy(CString(dir.file("bill.cpy")), CString(tracker)), CPY_DONE);
         }, '*', true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string p = bill(kIsa + kGoodBody);
        const StructureVerdict v = verdictOf("", c.keeps);
        ASSERT_EQ(file.preProcess(CString(tracker), [&]() -> const StructureVerdict& { return v; }), CPY_DONE);
        if (c.after) c.after(p);
        // preProcess leaves the reader closed, and the question is about the file now open, so the
        // file is opened again first.
        ASSERT_EQ(file.open(CString(p)), BILL_FILE_VALID);
        EXPECT_EQ(file.openIsCheckedRewrite(c.separator), c.checked);
        file.close();
        EXPECT_FALSE(file.openIsCheckedRewrite('*'));  // nothing open
    }
}

// Files the check accepts although its rewrite moves a segment it did not
// take for an envelope, or joins interchanges of two component separators:
// its verdict does not cover the rewrite, which is then checked again.
TEST_F(BillValidTest, VerdictCoversTheRewriteOnlyWhenItKeepsTheEnvelopes) {
    // This second interchange declares ">" as its component separator. The rewrite drops its ISA,
    // so its "1:2", a plain value under ">", would be read as two components under the ":" of the
    // first ISA. That is why its verdict cannot cover the rewrite.
    std::string otherCs = withIsa13(kIsa, "000000778");
    otherCs[104] = '>';
    struct Case {
        const char* name;
        std::string text;
        bool keeps;
    };
    const std::string body1 = kGs + "ST*837*1~SE*2*1~GE*1*1~";
    const Case cases[] = {
        {"one interchange", kIsa + body1 + "IEA*1*000000777~", true},
        {"two of one component separator", kIsa + body1 + "IEA*1*000000777~" + withIsa13(kIsa, "000000778") + body1 + "IEA*1*000000778~", true},
        {"marked runs and variables after the trailer", kIsa + body1 + "IEA*1*000000777~1A~X~2B~<V>*1~", true},
        {"two of two component separators", kIsa + body1 + "IEA*1*000000777~" + otherCs + kGs + "ST*837*1:2~SE*2*1:2~GE*1*1~IEA*1*000000778~", false},
        {"an IEA in a marked run after the trailer", kIsa + body1 + "IEA*1*000000777~1A~IEA*1*1:2~2B~", false},
        {"an ISA in a marked run", kIsa + kGs + "ST*837*1~1A~" + kIsa + "2B~SE*2*1~GE*1*1~IEA*1*000000777~", false},
        {"an IEA trailer after a blank", kIsa + body1 + " IEA*1*000000777~", false},
    };
    // A segment whose tag begins with ISA or IEA, which the rewrite would
    // take for an envelope, is no segment id: the check refuses it.
    for (const char* tag : {"ISAX", "IEAX"}) {
        std::string p = dir.write("shape.txt", kIsa + kGs + "ST*837*1~" + tag + "*1~SE*2*1~GE*1*1~IEA*1*000000777~");
        // The odd tag comes after ISA, GS and ST, which makes it segment 4 in the message.
        StructureVerdict v = checkX12Structure(CString(p), "billing file", '*');
        EXPECT_NE(v.refusal.str().find("segment 4, \"" + std::string(tag) + "*1~\": a segment whose tag"), std::string::npos)
            << v.refusal;
        EXPECT_FALSE(v.rewriteKeepsEnvelopes);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string p = dir.write("shape.txt", c.text);
        StructureVerdict v = checkX12Structure(CString(p), "billing file", '*');
        ASSERT_EQ(v.refusal, "");
        EXPECT_EQ(v.rewriteKeepsEnvelopes, c.keeps);
        // When covered, the rewrite is accepted indeed.
        if (!c.keeps) continue;
        ASSERT_EQ(file.open(CString(p)), BILL_FILE_VALID);
        // These files carry their ids already, so the rewrite draws nothing and needs no tracker,
        // which this test does not set up.
        ASSERT_NE(file.preProcess(CString(tracker), [&]() -> const StructureVerdict& { return v; }), CPY_FAILED);
        EXPECT_EQ(checkX12Structure(CString(p), "billing file", '*').refusal, "") << vqtest::readFile(p);
    }
    // A component separator that is a letter is one in either case, on one
    // line or across lines.
    std::string letter = kIsa;
    letter[104] = 'q';
    // The first ten characters of kGs are "GS*HC*SEND", so the inserted letter lands inside the
    // sender's name: "SENDQER" in upper case, and "SENDq", a line break and "ER" in the other
    // text. With "q" as the component separator both must be refused for it.
    for (const std::string& gs : {kGs.substr(0, 10) + "Q" + kGs.substr(10), kGs.substr(0, 10) + "q\r\n" + kGs.substr(10)}) {
        SCOPED_TRACE(gs);
        std::string p = dir.write("letter.txt", letter + gs + "ST*837*1~SE*2*1~GE*1*1~IEA*1*000000777~");
        EXPECT_NE(checkX12Structure(CString(p), "billing file", '*').refusal.Find("component separator"), -1);
    }
}

namespace {
// The files the check is known to accept: the public 837 samples and the
// demo billing files.
V acceptedInputs() {
    V names;
    for (const std::string& folder :
         {std::string(VQ_SAMPLES_DIR) + "/X222A1", std::string(VQ_SOURCE_DIR) + "/data/demo"}) {
        // A folder that is absent is passed over. The caller asks for at least three names, so a
        // run that finds next to nothing still fails.
        if (!vqtest::exists(folder)) continue;
        for (auto& e : std::filesystem::directory_iterator(folder))
            if (e.path().extension() == ".edi" || e.path().extension() == ".txt") names.push_back(e.path().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}
}  // namespace

// Whenever the check accepts a file it accepts its rewrite: run on every
// sample and demo file as "Process" runs it, with the check beside the
// rewrite, the rewrite is accepted when read again and is the file the run
// takes as checked.
TEST_F(BillValidTest, CheckAcceptsTheRewriteOfEveryFileItAccepts) {
    V names = acceptedInputs();
    ASSERT_GE(names.size(), 3u);
    setTracker("000000041\r\n");
    std::size_t accepted = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::string text = vqtest::readFile(name);
        // replace changes text itself, so the comparison for a refused file further down is with
        // the blanked version that was written, not with the sample as read.
        std::string p = bill(text.replace(90, 9, "         "), "sample.txt");
        // The check is created for the path while the original is still there, because preProcess
        // puts another file in its place. The same object is asked again afterwards for the
        // verdict it gave the rewrite.
        StructureCheck check{CString(p)};
        int code = file.preProcess(CString(tracker), [&]() -> const StructureVerdict& { return check.verdict(); });
        if (!check.verdict().refusal.IsEmpty()) {
            // A demo file of a broken envelope: refused, left as it was.
            EXPECT_EQ(code, CPY_FAILED);
            EXPECT_EQ(vqtest::readFile(p), text);
            continue;
        }
        ++accepted;
        ASSERT_EQ(code, CPY_NEW_TRANS_ID);
        EXPECT_TRUE(check.verdict().rewriteKeepsEnvelopes);
        // A new check reads the path again and so sees the rewritten text. It must accept that
        // too, and must find that a further rewrite would keep the envelopes.
        StructureVerdict again = checkX12Structure(CString(p), "billing file", '*');
        EXPECT_EQ(again.refusal, "") << vqtest::readFile(p);
        EXPECT_TRUE(again.rewriteKeepsEnvelopes);
        ASSERT_EQ(file.open(CString(p)), BILL_FILE_VALID);
        EXPECT_TRUE(file.openIsCheckedRewrite('*'));
        file.close();
    }
    // Allows for one refused file at most, so a check that began to refuse good files would not
    // pass by way of the early continue.
    EXPECT_GE(accepted + 1, names.size());
}

// The run takes its check's verdict from the rewrite only for the file the
// rewrite left: the demo file broken after its rewrite is refused with no
// claim file, as the same file is that was never rewritten.
TEST_F(BillValidTest, ARunChecksAFileChangedAfterItsRewrite) {
    std::string segIds = vqtest::readFile(std::string(VQ_SOURCE_DIR) + "/data/SegmentID.ctl");
    vqtest::loadParams({{"RECNAME_GS03", "NCHK", "c"}});
    vqtest::EngineRun run(segIds);
    clearRptCtlTbl();
    std::string track = run.dir.write("data/LastTransmissionIDUsed.bin", "000000500\r\n");
    const std::string demo = vqtest::readFile(std::string(VQ_SOURCE_DIR) + "/data/demo/demo837.txt");
    for (bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "broken after the rewrite" : "as rewritten");
        std::string p = run.dir.write("in/bill.txt", demo);
        ASSERT_EQ(CCurBillFile.open(CString(p)), BILL_FILE_VALID);
        ASSERT_EQ(CCurBillFile.isValid(), BILL_FILE_VALID);
        StructureCheck check{CString(p)};
        // CPY_DONE means the demo file already has an id in ISA13, so the tracker written above is
        // not drawn from.
        ASSERT_EQ(CCurBillFile.preProcess(CString(track), [&]() -> const StructureVerdict& { return check.verdict(); }),
                  CPY_DONE);
        if (broken) {
            // The last SE goes: the file is one the check refuses.
            std::string text = vqtest::readFile(p);
            std::size_t se = text.rfind("SE*");
            ASSERT_NE(se, std::string::npos);
            // "wb" empties and refills the same file instead of replacing it. This is a change
            // made behind the reader's back, after the rewrite was committed as checked.
            std::FILE* f = std::fopen(p.c_str(), "wb");
            // The count runs from the start of the segment through its terminator, so the whole SE
            // goes and the line break after it stays as an empty line.
            text.erase(se, text.find('~', se) + 1 - se);
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
        sCurBillFilename = CString(p);
        // The first round leaves a claim file under this name. It has to go, or the broken round
        // would find it and its absence could not be tested.
        std::filesystem::remove(run.stem + ".clm");
        vq::NullAppServices app;
        CString result = ProcessBillFile(&app);
        if (broken) {
            EXPECT_NE(result.Find("cannot be processed"), -1) << result;
            EXPECT_FALSE(vqtest::exists(run.stem + ".clm"));
        } else {
            EXPECT_EQ(result.Left(13), "Valid Claims:") << result;
            EXPECT_TRUE(vqtest::exists(run.stem + ".clm"));
        }
    }
}
