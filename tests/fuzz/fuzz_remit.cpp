// The remittance reader: the ERA conversion and the download report on a
// fuzzed 835, with the demo tables and a claim limit of 2, so that inputs of
// a few claims are cut, and the exempt sender EXEMPT001. What must hold: a conversion that succeeds renames
// the remittance to ".proc" unchanged, one that fails leaves it as it was;
// a sound interchange gives parts that are each a sound interchange and,
// read per transaction set, a sound split of it (era_check.h): every claim
// the reader reads (runs marked "1".."2" and "3".."4" are dropped by design)
// in its place, each cut piece paying exactly its claims; every file lands
// in the download folder and no temporary file stays behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "engine/remit.h"
#include "engine/state.h"
#include "fuzz/envelope_check.h"
#include "fuzz/era_check.h"
#include "fuzz/fuzz_env.h"
#include "tables/globals.h"

namespace {

std::set<std::string> entries(const std::string& dir) {
    std::set<std::string> out;
    for (const auto& e : vqfuzz::fs::recursive_directory_iterator(dir)) out.insert(e.path().string());
    return out;
}

// The claims of an interchange: its CLP segments, their tags read as the
// remittance reader reads them (line breaks dropped, blanks around the tag
// trimmed, letters upper-cased), so "CLp" is a claim too; a marked run (from
// a segment beginning with "1" or "3" to one beginning with "2" or "4") is
// skipped by the reader by design, and its claims are none.
int countClp(const std::string& text) {
    std::vector<vqtest::X12Seg> segs;
    std::string why;
    if (!vqtest::splitX12(text, segs, why)) return -1;
    int n = 0;
    char runEnd = 0;
    for (const auto& s : segs) {
        const char first = s.at(0).empty() ? '\0' : s.at(0)[0];
        if (runEnd) {
            if (first == runEnd) runEnd = 0;
            continue;
        }
        if (first == '1' || first == '3') {
            runEnd = static_cast<char>(first + 1);
            continue;
        }
        std::string tag;
        for (char c : s.at(0))
            if (c != '\r' && c != '\n') tag += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        std::size_t b = tag.find_first_not_of(' '), e = tag.find_last_not_of(' ');
        n += b != std::string::npos && tag.substr(b, e - b + 1) == "CLP";
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vqfuzz::setUpDemoRun();
    // The demo limit of 200 claims a part would take inputs of some 70 KB
    // to reach the cut.
    const std::string table = vqfuzz::scratch().data + "/REMIT.835.ctl";
    std::string ctl = vqfuzz::slurp(table);
    const std::size_t at = ctl.find("\n200\n");
    if (at == std::string::npos) vqfuzz::fail("the demo remittance control table has no claim limit of 200");
    vqfuzz::spill(table, ctl.replace(at + 1, 3, "002"));
    setRemitPracticeHooks({nullptr, [](const CString&) { return CString("N"); }});
    // Inputs from this sender keep a group's transaction sets in one part.
    remitSettings().exemptSender = "EXEMPT001";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vqfuzz;
    Scratch& s = scratch();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string dl = s.root + "/dl", remit = dl + "/remit.835";
    fs::remove_all(dl);
    fs::create_directories(dl);
    spill(remit, input);
    std::set<std::string> before = entries(s.root);

    sSavedRemitOption = "NEW";
    int r = ProcessRemitFileToEra(nullptr, CString(remit));
    if (r == 0) {
        if (fs::exists(remit) || slurp(remit + ".proc") != input) fail("a converted remittance was not renamed whole");
    } else if (fs::exists(remit + ".proc") || slurp(remit) != input) {
        fail("a remittance that failed to convert was changed");
    }
    int claims = 0;
    // The remittance as the reader takes it: a marked run is no part of it.
    const std::string asRead = vqtest::dropMarkedRuns(input);
    bool soundInput = vqtest::checkInterchange(asRead, false).empty();
    std::map<long, std::string> parts;
    for (const auto& e : fs::directory_iterator(dl)) {
        std::string name = e.path().filename().string();
        if (name.find(".tmp") != std::string::npos) fail("a temporary file was left behind: " + name);
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".era") != 0) continue;
        std::string part = slurp(e.path().string());
        if (soundInput && r == 0) {
            std::string why = vqtest::checkInterchange(part, false);
            if (!why.empty()) fail("ERA part " + name + " is not a sound interchange: " + why);
            claims += countClp(part);
            parts[std::strtol(name.c_str() + 9, nullptr, 10)] = part;  // "remit.835" + part number
        }
    }
    if (soundInput && r == 0) {
        if (claims != countClp(asRead)) fail("the ERA parts do not hold every claim");
        std::vector<std::string> texts;
        for (auto& [no, text] : parts) texts.push_back(text);
        std::string why = vqtest::checkEraSplit(asRead, texts);
        if (!why.empty()) fail("the ERA parts are no sound split of the remittance: " + why);
    }

    // The download report of the same remittance.
    std::string again = dl + "/again.835";
    spill(again, input);
    ProcessRemitFile(CString(again));

    for (const std::string& p : entries(s.root))
        if (!before.count(p) && p.compare(0, dl.size() + 1, dl + "/") != 0) fail("a file was written outside the download folder: " + p);
    return 0;
}
