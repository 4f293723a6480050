// A reader of X12 envelopes of its own, for the fuzz targets and the
// malformed-input corpus: splits an interchange at the terminator ISA
// declares and checks ISA..IEA, GS..GE and ST..SE with their counts and
// control numbers. "" when sound, else what is wrong.
#pragma once

#include <string>
#include <vector>

namespace vqtest {

struct X12Seg {
    std::vector<std::string> el;  // el[0] is the tag
    const std::string& at(std::size_t i) const {
        static const std::string none;
        return i < el.size() ? el[i] : none;
    }
};

// Splits text into segments; false when it has no ISA of 106 characters.
inline bool splitX12(const std::string& text, std::vector<X12Seg>& out, std::string& why) {
    out.clear();
    if (text.size() < 106 || text.compare(0, 3, "ISA") != 0) {
        why = "no ISA of 106 characters";
        return false;
    }
    const char es = text[3], term = text[105];
    std::string cur;
    auto flush = [&] {
        std::size_t b = cur.find_first_not_of("\r\n"), e = cur.find_last_not_of("\r\n");
        std::string s = b == std::string::npos ? std::string() : cur.substr(b, e - b + 1);
        cur.clear();
        if (s.empty()) return;
        X12Seg seg;
        std::size_t p = 0;
        for (;;) {
            std::size_t q = s.find(es, p);
            seg.el.push_back(s.substr(p, q == std::string::npos ? std::string::npos : q - p));
            if (q == std::string::npos) break;
            p = q + 1;
        }
        out.push_back(std::move(seg));
    };
    for (char c : text) {
        if (c == term) flush();
        else cur += c;
    }
    if (cur.find_first_not_of("\r\n") != std::string::npos) {
        why = "text after the last segment terminator";
        return false;
    }
    return true;
}

// Checks one interchange: ISA, one or more GS..GE each of one or more
// ST..SE, IEA, nothing outside; SE01, SE02, GE01, GE02, IEA01, IEA02.
// With oneSet, exactly one group of one transaction set (a claim file).
inline std::string checkInterchange(const std::string& text, bool oneSet) {
    std::vector<X12Seg> s;
    std::string why;
    if (!splitX12(text, s, why)) return why;
    auto trim = [](std::string v) {
        std::size_t b = v.find_first_not_of(' '), e = v.find_last_not_of(' ');
        return b == std::string::npos ? std::string() : v.substr(b, e - b + 1);
    };
    auto num = [&](const std::string& v, long& n) {
        std::string t = trim(v);
        if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos) return false;
        n = std::stol(t);
        return true;
    };
    std::size_t i = 0;
    if (s.empty() || s[0].at(0) != "ISA" || s[0].el.size() != 17) return "ISA does not have 16 elements";
    ++i;
    long groups = 0;
    while (i < s.size() && s[i].at(0) == "GS") {
        const X12Seg& gs = s[i++];
        long sets = 0;
        while (i < s.size() && s[i].at(0) == "ST") {
            const X12Seg& st = s[i];
            std::size_t first = i++;
            while (i < s.size() && s[i].at(0) != "SE") {
                const std::string& t = s[i].at(0);
                if (t == "ST" || t == "GS" || t == "GE" || t == "ISA" || t == "IEA") return t + " inside ST " + st.at(2);
                ++i;
            }
            if (i == s.size()) return "ST " + st.at(2) + " has no SE";
            const X12Seg& se = s[i++];
            long n = 0;
            if (!num(se.at(1), n) || n != static_cast<long>(i - first))
                return "SE01 " + se.at(1) + " but " + std::to_string(i - first) + " segments";
            if (trim(se.at(2)) != trim(st.at(2))) return "SE02 " + se.at(2) + " != ST02 " + st.at(2);
            ++sets;
        }
        if (sets == 0) return "GS " + gs.at(6) + " holds no ST";
        if (i == s.size() || s[i].at(0) != "GE") return "GS " + gs.at(6) + " has no GE";
        const X12Seg& ge = s[i++];
        long n = 0;
        if (!num(ge.at(1), n) || n != sets) return "GE01 " + ge.at(1) + " but " + std::to_string(sets) + " sets";
        if (trim(ge.at(2)) != trim(gs.at(6))) return "GE02 " + ge.at(2) + " != GS06 " + gs.at(6);
        if (oneSet && sets != 1) return std::to_string(sets) + " transaction sets";
        ++groups;
    }
    if (groups == 0) return "no GS after ISA";
    if (oneSet && groups != 1) return std::to_string(groups) + " functional groups";
    if (i == s.size() || s[i].at(0) != "IEA") return "no IEA after the last GE (found " + (i < s.size() ? s[i].at(0) : std::string("end")) + ")";
    const X12Seg& iea = s[i++];
    long n = 0;
    if (!num(iea.at(1), n) || n != groups) return "IEA01 " + iea.at(1) + " but " + std::to_string(groups) + " groups";
    if (trim(iea.at(2)) != trim(s[0].at(13))) return "IEA02 " + iea.at(2) + " != ISA13 " + s[0].at(13);
    if (i != s.size()) return s[i].at(0) + " after IEA";
    return "";
}

}  // namespace vqtest
