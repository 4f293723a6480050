// Reads one file with two billing-file readers, one synchronous and one
// reading ahead, through the same script of reads and look-aheads, and says
// where they first differ: a result, a segment, a line number, a raw
// segment, a read position, an error or a logged message.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "config/cfgparam.h"
#include "engine/billfile.h"
#include "tables/ctlfile.h"

namespace vqtest {

// What one call of a reader gave.
struct ReaderStep {
    int result = 0;
    std::string segment;  // the segment as parsed, every field and component
    std::string raw;      // lastRaw() when a segment was given
    long readPtr = 0;
    std::string error;
    std::vector<std::string> logged;
    bool operator==(const ReaderStep&) const = default;
};

inline std::string describeSegment(const Segment& s, bool withLine) {
    std::string out = s.sSegTag.str() + " id " + std::to_string(s.iSegID) + " last " + std::to_string(s.iLastField) +
                      (s.bRawIsText ? " raw" : " parsed");
    if (withLine) out += " line " + std::to_string(s.iLineNo);
    for (int e = 0; e <= kMaxElements; ++e) {
        const Field& f = s[e];
        out += " |" + std::to_string(f.iLastSubField);
        for (int c = 0; c <= kMaxComponents; ++c)
            if (!f[c].IsEmpty()) out += " " + std::to_string(c) + "=" + f[c].str();
    }
    return out;
}

// Which operation the script makes next.
enum class ReaderOp { Get, Peek, PeekAsRead, SaveSeg, Reset, SetNm1, SetContext, Restore };

inline const char* opName(ReaderOp op) {
    switch (op) {
        case ReaderOp::Get: return "getNxtSeg";
        case ReaderOp::Peek: return "peekNxtSeg";
        case ReaderOp::PeekAsRead: return "peekAsRead";
        case ReaderOp::SaveSeg: return "saveSeg";
        case ReaderOp::Reset: return "resetReadPtr";
        case ReaderOp::SetNm1: return "setLstNm1";
        case ReaderOp::SetContext: return "a context setter";
        case ReaderOp::Restore: return "restoreSeg";
    }
    return "?";
}

// One of the context setters the processing functions call, chosen by n,
// with a value the files hold, another, or none.
inline void setContext(CBillFile& f, int n) {
    static const char* const kValues[] = {"", "41", "85", "1", "2", "PR", "Q9", "X"};
    const CString v(kValues[(n / 13) % 8]);
    switch (n % 12) {
        case 0: f.setLstNm1(v); break;
        case 1: f.clearLstNm1(); break;
        case 2: f.setLstLevel(v); break;
        case 3: f.clearLstLevel(); break;
        case 4: f.setLstClaim(v); break;
        case 5: f.clearLstClaim(); break;
        case 6: f.setLstLine(v); break;
        case 7: f.clearLstLine(); break;
        case 8: f.setPayor(v); break;
        case 9: f.clearLstPayor(); break;
        case 10: f.setSbr(v); break;
        default: f.clearSbr(); break;
    }
}

// Both readers over path (with the segment-id table named by
// sDfltSegIDTblName, and the parameters cfg when given), through a script
// drawn from seed: reads, and now and then a look-ahead of a few segments
// as the processing functions make them (saveSeg, peeks, resetReadPtr;
// sometimes no reset, so that reading goes on after the peeks). The reader
// reading ahead does so on a thread when onThread. beforeOp, when given,
// runs before operation n on both readers' parameters (a change of the
// separators, say). Returns "" when every step gave the same, else the first
// difference; segments counts the segments getNxtSeg gave. Leaves no system
// error hook.
// openAhead, when given, opens the reader reading ahead instead of path
// (a file read as it is written, say); it answers whether it opened.
template <class BeforeOp>
std::string compareReaders(const std::string& path, ConfigParam::CCfgParam* cfg, std::uint32_t seed, bool onThread,
                           BeforeOp beforeOp, int* segments = nullptr,
                           const std::function<bool(CBillFile&)>& openAhead = {}) {
    struct Restore {
        bool was = vq::billReadAheadThread();
        ~Restore() { vq::setBillReadAheadThread(was); }
    } restore;
    vq::setBillReadAheadThread(onThread);
    std::vector<std::string> log;
    vq::setSystemErrorHook([&](const std::string& m) { log.push_back(m); });
    struct Unhook {
        ~Unhook() { vq::setSystemErrorHook(nullptr); }
    } unhook;

    CBillFile sync, ahead;
    for (CBillFile* f : {&sync, &ahead}) {
        f->reset();
        if (cfg) f->assocCfgParam(cfg);
        if (f == &ahead && openAhead) {
            if (!openAhead(*f)) return "the reader reading ahead did not open";
        } else if (f->open(CString(path)) != BILL_FILE_VALID) {
            return "cannot open " + path;
        }
    }
    if (!ahead.startReadAhead() || !ahead.readingAhead()) return "the read-ahead did not start";

    std::uint32_t state = seed * 2654435761u + 1;
    auto draw = [&](std::uint32_t n) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % n;
    };
    auto step = [&](CBillFile& f, ReaderOp op, int n) {
        ReaderStep s;
        log.clear();
        Segment seg;
        switch (op) {
            case ReaderOp::Get: s.result = f.getNxtSeg(seg, 0); break;
            case ReaderOp::Peek: s.result = f.peekNxtSeg(seg, 0); break;
            case ReaderOp::PeekAsRead: s.result = f.peekAsRead(seg); break;
            case ReaderOp::SaveSeg: f.saveSeg(); break;
            case ReaderOp::Reset: f.resetReadPtr(); break;
            case ReaderOp::SetNm1: f.setLstNm1(CString(std::to_string(n % 3 == 0 ? 41 : 85))); break;
            case ReaderOp::SetContext: setContext(f, n); break;
            case ReaderOp::Restore: f.restoreSeg(); break;
        }
        if (s.result > 0) {
            s.segment = describeSegment(seg, op == ReaderOp::Get);
            s.raw = std::string(f.lastRaw());
        }
        s.readPtr = f.getReadPtr();
        s.error = f.readError();
        s.logged = log;
        return s;
    };
    auto show = [](const ReaderStep& s) {
        std::string out = "result " + std::to_string(s.result) + ", read position " + std::to_string(s.readPtr) +
                          ", segment [" + s.segment + "], raw [" + s.raw + "], error [" + s.error + "], logged";
        for (const auto& l : s.logged) out += " [" + l + "]";
        return out;
    };

    // The script: mostly reads; a look-ahead now and then; now and then a
    // context value set as the processing functions set them, or the saved
    // context put back; a few calls more once reading has stopped, which
    // must keep saying so.
    int given = 0, afterEnd = 0, n = 0;
    std::vector<ReaderOp> pending;
    while (afterEnd < 4) {
        ReaderOp op = ReaderOp::Get;
        if (!pending.empty()) {
            op = pending.front();
            pending.erase(pending.begin());
        } else if (draw(8) == 0) {
            pending.push_back(ReaderOp::SaveSeg);
            const std::uint32_t peeks = 1 + draw(draw(4) == 0 ? 40 : 6);
            for (std::uint32_t k = 0; k < peeks; ++k) {
                pending.push_back(draw(3) == 0 ? ReaderOp::PeekAsRead : ReaderOp::Peek);
                if (draw(5) == 0) pending.push_back(ReaderOp::SetNm1);
            }
            if (draw(10) != 0) pending.push_back(ReaderOp::Reset);
            continue;
        } else if (draw(16) == 0) {
            op = draw(6) == 0 ? ReaderOp::Restore : ReaderOp::SetContext;
        }
        beforeOp(n);
        const ReaderStep a = step(sync, op, n), b = step(ahead, op, n);
        if (!(a == b))
            return std::string("operation ") + std::to_string(n) + " (" + opName(op) + ", after " +
                   std::to_string(given) + " segments): the synchronous reader gave " + show(a) +
                   "; the read-ahead gave " + show(b);
        if (op == ReaderOp::Get) {
            if (a.result > 0) ++given;
            else ++afterEnd;
        }
        ++n;
    }
    if (segments) *segments = given;
    ahead.close();
    if (ahead.readingAhead()) return "close() left the read-ahead running";
    return "";
}

inline std::string compareReaders(const std::string& path, ConfigParam::CCfgParam* cfg, std::uint32_t seed,
                                  bool onThread, int* segments = nullptr) {
    return compareReaders(path, cfg, seed, onThread, [](int) {}, segments);
}

}  // namespace vqtest
