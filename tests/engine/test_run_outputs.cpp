// The outputs of a run as a set: written under temporary names and put in
// place together, never written through a link planted under their names,
// a failed write of any of them failing the run, and an earlier run's set
// left whole by a run that writes no claim file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>

#include "engine/report.h"
#include "engine/state.h"
#include "support/engine_env.h"
#include "tests/support/size_limit.h"

namespace {

T_ERR_CODE rejectBadOrCrit(CString v) {
    if (v.Left(3) == "BAD") {
        ++iMinErr;
        return MIN_ERR;
    }
    if (v.Left(4) == "CRIT") {
        ++iCritErr;
        return CRIT_ERR;
    }
    return NO_ERR;
}

struct Env : vqtest::EngineRun {
    Env()
        : EngineRun((addOnce(), vqtest::segmentIdFile(vqtest::kStdProcs, "19:1:0:REJECTOUTS:Bad claim\n"))) {}
    ~Env() { clearRptCtlTbl(); }
    static void addOnce() {
        static bool done = false;
        if (done) return;
        done = true;
        static const ErrFnEntry checks[] = {{"REJECTOUTS", rejectBadOrCrit}};
        addErrFnNames(checks, 1);
    }
    // The names in the output folder, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> n;
        for (auto& e : std::filesystem::directory_iterator(dir.file("out"))) n.push_back(e.path().filename());
        std::sort(n.begin(), n.end());
        return n;
    }
    // A report row that prints a long line at every claim: the reports then
    // outgrow the index file.
    void bigReports() {
        dir.write("data/RPT.ctl", "<START_RPT_CTL>\n19~X|" + std::string(3000, 'R') + " %s|19~1~0~0\n<END_RPT_CTL>\n");
        loadRptCtlTbl(CString(dir.file("data/RPT.ctl")));
    }
};

const std::vector<std::string> kExts = {".cli", ".clm", ".err.html", ".rpt.html"};

// An interchange of one group holding the given bills.
std::string file(const std::vector<std::string>& bills) {
    std::string t = std::string(vqtest::kIsa) + "GS*HC*S*R*20261221*1200*1*X*005010X222A1~";
    for (const auto& b : bills) t += b;
    return t + "GE*" + std::to_string(bills.size()) + "*1~IEA*1*000000777~";
}
std::vector<std::string> bills(const std::string& prefix, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(vqtest::bill(prefix + std::to_string(i)));
    return out;
}
// A transaction set without a claim: the header loops and nothing else.
std::string claimless(const std::string& id) {
    return "ST*837*" + id + "*005010X222A1~BHT*0019*00*" + id +
           "*20261221*1200*CH~NM1*41*2*SUBMITTER~PER*IC*ME~NM1*40*2*RECEIVER~SE*6*" + id + "~";
}

std::string noteFor(const Env& env) {
    return "The claim file " + env.stem + ".clm of an earlier run of this transmission id is still there";
}

}  // namespace

// One rule for every run that writes no claim file, whatever the reason:
// the earlier run's claim file, index file and reports stay as they were,
// the message says the claim file there is an earlier run's, and nothing of
// the run is left. A run that writes its claim file replaces the set.
TEST(RunOutputs, AnEarlierRunsSetStaysUnlessTheRunPutsItsWholeSetInPlace) {
    struct Case {
        const char* what;
        std::string text;
        bool replaced;     // the run puts its own set in place
        bool countsShown;  // the result is the counts, not an error
    };
    const std::string good = file({vqtest::bill("OK1"), vqtest::bill("OK2")});
    const std::string broken = std::string(vqtest::kIsa) + "GS*HC*S*R*20261221*1200*1*X*005010X222A1~REF*XX*1~" +
                               vqtest::bill("OK1") + "GE*1*1~IEA*1*000000777~";
    const Case cases[] = {
        {"a refused file", broken, false, false},
        {"a critical check", file({vqtest::bill("OK1"), vqtest::bill("CRIT1")}), false, false},
        {"every bill left out", file({vqtest::bill("BAD1"), vqtest::bill("BAD2")}), false, true},
        {"only a transaction set without a claim", file({claimless("N1")}), false, true},
        {"a good run", good, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Env env;
        for (const auto& e : kExts) env.dir.write("out/000000777" + e, "earlier " + e);
        CString r = env.run(c.text);
        EXPECT_EQ(env.names(), (std::vector<std::string>{"000000777.cli", "000000777.clm", "000000777.err.html",
                                                         "000000777.rpt.html"}))
            << "only the set, no temporary file";
        for (const auto& e : kExts) {
            std::string now = vqtest::readFile(env.stem + e);
            if (c.replaced) {
                EXPECT_NE(now, "earlier " + e) << e;
            } else {
                EXPECT_EQ(now, "earlier " + e) << e;
            }
        }
        EXPECT_EQ(lastRunOutcome().claimWritten, c.replaced);
        EXPECT_EQ(r.Left(13) == "Valid Claims:", c.countsShown) << r;
        if (c.replaced) {
            EXPECT_EQ(r.Find("earlier run"), -1) << r;
        } else {
            EXPECT_NE(r.Find(noteFor(env)), -1) << r;
            if (c.countsShown) {
                EXPECT_TRUE(r.str().ends_with("Press OK to continue or Cancel to stop.")) << r;
            }
        }
    }
}

// Without a claim file of an earlier run, a run whose every bill was left
// out puts its index file and reports in place (they say why), and no
// claim file.
TEST(RunOutputs, ARunWithoutAClaimKeepsItsReportsWhenNoEarlierClaimFileStands) {
    Env env;
    env.dir.write("out/000000777.err.html", "earlier");
    CString r = env.run(file({vqtest::bill("BAD1")}));
    ASSERT_EQ(r.Left(13), "Valid Claims:") << r;
    EXPECT_EQ(r.Find("earlier run"), -1) << r;
    EXPECT_EQ(env.names(), (std::vector<std::string>{"000000777.cli", "000000777.err.html", "000000777.rpt.html"}));
    EXPECT_NE(vqtest::readFile(env.stem + ".err.html").find("BAD CLAIM BAD1"), std::string::npos);
    EXPECT_TRUE(lastRunOutcome().outputsKept);
    EXPECT_FALSE(lastRunOutcome().claimWritten);
}

// A link planted under an output's name (a shared folder) is replaced by the
// output; its target is never written, /dev/full included.
TEST(RunOutputs, PlantedLinksAreReplacedAndTheirTargetsNeverWritten) {
    for (bool devFull : {false, true}) {
        SCOPED_TRACE(devFull ? "links to /dev/full" : "links to files outside the folder");
        Env env;
        for (const auto& e : kExts) {
            std::string target = devFull ? "/dev/full" : env.dir.write("elsewhere/victim" + e, "the user's " + e);
            ASSERT_EQ(::symlink(target.c_str(), (env.stem + e).c_str()), 0);
        }
        CString r = env.run(file({vqtest::bill("OK1")}));
        ASSERT_EQ(r.Left(13), "Valid Claims:") << r;
        for (const auto& e : kExts) {
            struct stat st;
            ASSERT_EQ(::lstat((env.stem + e).c_str(), &st), 0) << e;
            EXPECT_TRUE(S_ISREG(st.st_mode)) << e;
            EXPECT_GT(st.st_size, 0) << e;
            if (!devFull) {
                EXPECT_EQ(vqtest::readFile(env.dir.file("elsewhere/victim" + e)), "the user's " + e);
            }
        }
        EXPECT_TRUE(lastRunOutcome().claimWritten);
    }
}

// A write that fails on any of the four outputs fails the run: the message
// names each file whose write failed, no claim file is left, and nothing
// else of the run either. A file-size limit makes the largest outputs fail:
// it is set, for each output, just below that output's size and above the
// sizes of the smaller ones.
TEST(RunOutputs, AFailedWriteOfAnyOutputFailsTheRun) {
    struct Case {
        const char* ext;
        bool reports;   // the report row that makes the reports large
        bool rejected;  // every bill rejected: the error report grows, not the claim report
    };
    const Case cases[] = {
        {".clm", false, false},
        {".cli", false, false},
        {".rpt.html", true, false},
        {".err.html", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ext);
        const std::string text = file(bills(c.rejected ? "BAD" : "OK", 300));
        std::map<std::string, std::uintmax_t> size;
        {
            Env ref;
            if (c.reports) ref.bigReports();
            ASSERT_EQ(ref.run(text).Left(13), "Valid Claims:");
            for (const auto& e : kExts)
                size[e] = vqtest::exists(ref.stem + e) ? std::filesystem::file_size(ref.stem + e) : 0;
        }
        std::uintmax_t below = 0;
        for (const auto& [e, n] : size)
            if (n < size[c.ext]) below = std::max(below, n);
        ASSERT_LT(below + 2, size[c.ext]) << "the output is not the largest of its case";
        const std::uintmax_t limit = below + (size[c.ext] - below) / 2;

        Env env;
        if (c.reports) env.bigReports();
        // The billing file is written before the limit is set.
        sCurBillFilename = CString(env.dir.write("bill.txt", text));
        CString r;
        {
            vqtest::SizeLimit lim(static_cast<rlim_t>(limit));
            ASSERT_TRUE(lim.ok());
            vq::NullAppServices app;
            r = ProcessBillFile(&app);
        }
        EXPECT_EQ(r.Left(32), "System error while writing file ") << r;
        for (const auto& [e, n] : size) {
            const bool fails = n > limit;
            EXPECT_EQ(r.Find("System error while writing file " + env.stem + e + ".") != -1, fails) << e << ": " << r;
            if (e == c.ext) {
                EXPECT_TRUE(fails);
            }
        }
        EXPECT_NE(r.Find("System error while writing file " + env.stem + c.ext + "."), -1) << r;
        EXPECT_TRUE(env.names().empty()) << "left: " << ::testing::PrintToString(env.names());
        EXPECT_FALSE(lastRunOutcome().claimWritten);
    }
}

// A transaction set without a CLM is not a bill to send: it is left out,
// the error report says why, and a run left with no claim writes no claim
// file.
TEST(RunOutputs, ATransactionSetWithoutAClaimIsNotABillToSend) {
    {
        Env env;
        CString r = env.run(file({claimless("N1"), vqtest::bill("OK1"), claimless("N2")}));
        ASSERT_EQ(r.Left(13), "Valid Claims:") << r;
        ASSERT_TRUE(env.hasClaim());
        auto segs = vqtest::segments(env.claim());
        EXPECT_EQ(std::count_if(segs.begin(), segs.end(), [](auto& s) { return s.starts_with("ST*"); }), 1);
        EXPECT_EQ(std::count_if(segs.begin(), segs.end(), [](auto& s) { return s.starts_with("BHT*"); }), 1);
        EXPECT_EQ(std::count_if(segs.begin(), segs.end(), [](auto& s) { return s.starts_with("CLM*OK1*"); }), 1);
        EXPECT_TRUE(segs[segs.size() - 3].starts_with("SE*10*")) << env.claim();
        EXPECT_EQ(iTotValidBills, 1);
        EXPECT_EQ(iTotInvalidBills, 2);
        const std::string err = vqtest::readFile(env.stem + ".err.html");
        EXPECT_NE(err.find("Transaction set N1 holds no claim (no CLM segment): it is not a bill to send."),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find("Transaction set N2 holds no claim"), std::string::npos) << err;
    }
    {
        Env env;
        CString r = env.run(file({claimless("N1")}));
        ASSERT_EQ(r.Left(13), "Valid Claims:") << r;
        EXPECT_FALSE(env.hasClaim());
        EXPECT_FALSE(lastRunOutcome().claimWritten);
        EXPECT_EQ(iTotValidBills, 0);
    }
}

// An output that cannot be put in place (a folder stands under its name)
// fails the run with its name, and the claim file, put in place last, is not.
TEST(RunOutputs, AnOutputThatCannotBePutInPlaceFailsTheRunWithoutAClaimFile) {
    Env env;
    std::filesystem::create_directories(env.stem + ".rpt.html");
    CString r = env.run(file({vqtest::bill("OK1")}));
    EXPECT_EQ(r, "System error while create file " + env.stem +
                     ".rpt.html for processing.\r\nPlease contact technical support.");
    EXPECT_FALSE(env.hasClaim());
    EXPECT_FALSE(lastRunOutcome().claimWritten);
    for (const auto& n : env.names()) EXPECT_EQ(n.find(".tmp"), std::string::npos) << n;
}
