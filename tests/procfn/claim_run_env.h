// Runs of whole bills through the engine with the demo practice and its
// database, and what each run wrote split into its bills, so that a bill's
// output can be compared alone and next to others.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/lytecsql.h"
#include "config/practice.h"
#include "config/vqsql.h"
#include "engine/practice_db.h"
#include "platform/settings.h"
#include "support/engine_env.h"
#include "tables/connection_info.h"

namespace vqtest {

inline const char* const kClaimRunIsa =
    "ISA*00*          *00*          *ZZ*SUBMITTER01    *ZZ*RECEIVER01     *261221*1200*^*00501*000000777*0*T*:~"
    "GS*HC*S*R*20261221*1200*777*X*005010X222A1~";
inline const char* const kClaimRunTrailer = "GE*1*777~IEA*1*000000777~";

inline std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> out;
    std::size_t s = 0;
    for (std::size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == sep) {
            out.push_back(text.substr(s, i - s));
            s = i + 1;
        }
    return out;
}

// Hands each public 837 sample of professional claims to take, with its
// file name, in name order; none when the samples are missing.
inline void forEachSample837(const std::function<void(const std::string& name, const std::string& text)>& take) {
    namespace fs = std::filesystem;
    std::string samples = VQ_SAMPLES_DIR "/X222A1";
    if (!fs::is_directory(samples)) return;
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(samples))
        if (e.path().extension() == ".edi") files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    for (const std::string& f : files) take(fs::path(f).filename().string(), readFile(f));
}

// The bills (ST..SE) of a file, line ends dropped, each with the "<V>" lines
// before its ST that are not envelope segments.
inline std::vector<std::string> billsOf(const std::string& fileText) {
    std::string flat;
    for (char c : fileText)
        if (c != '\r' && c != '\n') flat += c;
    std::vector<std::string> out;
    std::string cur, pending;
    bool in = false;
    for (const std::string& seg : split(flat, '~')) {
        if (seg.empty()) continue;
        if (seg.rfind("ST*", 0) == 0) {
            in = true;
            cur = pending;
            pending.clear();
        }
        if (in) cur += seg + "~";
        else if (seg.rfind("<V>", 0) == 0) pending += seg + "~";
        if (in && seg.rfind("SE*", 0) == 0) {
            out.push_back(cur);
            in = false;
        }
    }
    return out;
}

// What a run wrote for each bill, apart from control and HL numbers: its
// index lines from its ST to its SE (the errors included), and its segments
// in the claim file from its BHT on (the claim file holds the bills in one
// transaction set).
struct Written {
    std::vector<std::string> index, claim;
};
struct RunOutput {
    std::vector<Written> bills;
    std::vector<std::vector<std::string>> claimBills;
};

// Whether the SE's segment count is compared (ST01 never varies).
enum class SegmentCount { Compared, Ignored };

inline std::string normalSegment(const std::string& seg, SegmentCount count) {
    std::vector<std::string> e = split(seg, '*');
    auto blank = [&](std::size_t i) {
        if (i < e.size()) e[i] = "#";
    };
    if (e[0] == "HL") blank(1), blank(2);
    if ((e[0] == "ST" || e[0] == "SE") && count == SegmentCount::Ignored) blank(1);
    if (e[0] == "ST" || e[0] == "SE") blank(2);
    if (e[0] == "BHT") blank(3);
    std::string out;
    for (std::size_t i = 0; i < e.size(); ++i) out += (i ? "*" : "") + e[i];
    return out;
}

// Splits a run's index and claim file into the bills, in file order.
inline RunOutput writtenBills(const std::string& index, const std::string& claim,
                              SegmentCount count = SegmentCount::Compared) {
    RunOutput r;
    bool in = false;
    for (const std::string& line : split(index, '\n')) {
        std::string l = line;
        if (!l.empty() && l.back() == '\r') l.pop_back();
        // Thirteen fields of the index's own bookkeeping (source line, loop
        // markers as they stood, running count), then the segment (or "ERR"
        // and the error line).
        std::vector<std::string> f = split(l, '*');
        if (f.size() < 14) continue;
        std::string text;
        for (std::size_t i = 13; i < f.size(); ++i) text += (i > 13 ? "*" : "") + f[i];
        if (text.rfind("ST*", 0) == 0) {
            r.bills.emplace_back();
            in = true;
        }
        if (!in) continue;
        r.bills.back().index.push_back(normalSegment(text, count));
        if (text.rfind("SE*", 0) == 0) in = false;
    }
    // Each bill that reached the claim file begins with its BHT and runs to
    // the next BHT or the SE.
    in = false;
    for (const std::string& seg : split(claim, '~')) {
        std::string s = seg;
        while (!s.empty() && (s[0] == '\r' || s[0] == '\n')) s.erase(0, 1);
        if (s.rfind("BHT*", 0) == 0) {
            r.claimBills.emplace_back();
            in = true;
        }
        if (s.rfind("SE*", 0) == 0) in = false;
        if (in) r.claimBills.back().push_back(normalSegment(s, count));
    }
    return r;
}

// The first segment where two lists differ, or "".
inline std::string firstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b,
                                   const char* what, const char* aName, const char* bName) {
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        std::string x = i < a.size() ? a[i] : "(nothing)", y = i < b.size() ? b[i] : "(nothing)";
        if (x != y)
            return std::string(what) + " segment " + std::to_string(i + 1) + ":\n  " + aName + " " + x + "\n  " +
                   bName + " " + y;
    }
    return {};
}

// The first segment where a bill's output alone and next to another bill
// differ, or "".
inline std::string firstDifference(const Written& alone, const Written& paired) {
    std::string d = firstDifference(alone.index, paired.index, "index", "alone ", "paired");
    return d.empty() ? firstDifference(alone.claim, paired.claim, "claim file", "alone ", "paired") : d;
}

// A run folder with the demo practice selected and its database in the
// run's data folder, filled with the demo practice's rows.
class ClaimRunTest : public ::testing::Test {
protected:
    void openRun(const std::vector<ConfigParam::CfgRecord>& params, const std::string& segmentIds) {
        vq::resetSettings();
        loadParams(params);
        ensureNameTables();
        run = std::make_unique<EngineRun>(segmentIds);
        stSQLConnectionInfoValues = {"SQLITE", "config.db", "", ""};
        VqSQLHandler h = VqSQLHandler::getHandler();
        h.connect();
        vq::db::execute(h.getConnection(),
                        "INSERT INTO Practice (Practice, sqlCatalog) VALUES ('DEMO', 'DemoPractice.db')");
        h.disconnect();
        ASSERT_TRUE(CCurPracticeTbl.loadFromFile());
        sSelectedPractice = "DEMO";
        installPracticeDbHooks();
        vq::db::SqliteOptions o;
        o.create = true;
        vq::db::openSqlite(run->dir.file("data/DemoPractice.db"), o)
            ->execScript(readFile(VQ_SOURCE_DIR "/config/sql/practice/practice_tables.sql") +
                         readFile(VQ_SOURCE_DIR "/data/demo/DemoPractice.sql"));
    }
    void TearDown() override {
        setPracticeDbHooks({});
        closeSQL();
        CConfigParam.reset();
        sSelectedPractice.Empty();
        vq::resetSettings();
    }
    RunOutput process(const std::string& bills) {
        // Each run on its own: a run that writes no claim file keeps the
        // outputs of an earlier one of the same id in place.
        std::filesystem::remove(run->stem + ".clm");
        run->run(kClaimRunIsa + bills + kClaimRunTrailer);
        return writtenBills(run->index(), run->hasClaim() ? run->claim() : "", segmentCount);
    }
    std::unique_ptr<EngineRun> run;
    SegmentCount segmentCount = SegmentCount::Compared;
};

}  // namespace vqtest
