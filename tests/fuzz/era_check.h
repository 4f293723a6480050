// A reader of ERA parts of its own, for the fuzz target and the tests: reads
// each transaction set of a remittance and of the parts made of it, and
// checks that the parts are the remittance cut between claims. Amounts are
// read here as whole ten-thousandths, without the program's money type.
//
// What a sound split is: every part one sound interchange (envelope_check.h);
// every transaction set of every part holds one BPR ahead of its claims, at
// least one claim, and each header segment its remittance's set had ahead of
// its first claim (TRN, the payer and payee N1, an LX); the parts' sets, in
// order, are pieces of the remittance's sets in order, holding its claims in
// order; each piece but the last of a set pays exactly its claims (BPR02 is
// the sum of its CLP04) and the pieces' BPR02 add up to the set's, so the
// last piece keeps whatever the set pays beyond its claims (provider
// adjustments).
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/envelope_check.h"

namespace vqtest {

struct EraSet {
    std::string st02;
    long long bpr = 0;        // BPR02, ten-thousandths
    long long claimSum = 0;   // the sum of the CLP04
    std::vector<std::string> claims;  // the CLP04 texts, in order
    int bprCount = 0;
    bool trn = false, payer = false, payee = false, lx = false;  // each ahead of the first claim
};

// An X12 decimal as ten-thousandths: false when it is none (or has more
// than four decimals, or is too large for the count).
inline bool eraAmount(const std::string& t, long long& out) {
    std::size_t i = t.size() > 0 && t[0] == '-' ? 1 : 0;
    long long v = 0;
    int decimals = -1, digits = 0;
    for (; i < t.size(); ++i) {
        if (t[i] == '.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        if (t[i] < '0' || t[i] > '9' || digits > 15) return false;
        v = v * 10 + (t[i] - '0');
        ++digits;
        if (decimals >= 0 && ++decimals > 4) return false;
    }
    if (digits == 0) return false;
    for (int d = decimals < 0 ? 0 : decimals; d < 4; ++d) v *= 10;
    out = t[0] == '-' ? -v : v;
    return true;
}

// The transaction sets of one interchange's text; "" or what is wrong.
// Segments are read without case, as the program's reader reads them.
inline std::string readEraSets(const std::string& text, std::vector<EraSet>& sets) {
    sets.clear();
    std::vector<X12Seg> segs;
    std::string why;
    if (!splitX12(text, segs, why)) return why;
    for (X12Seg& s : segs)
        for (std::string& e : s.el)
            for (char& c : e)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    EraSet* cur = nullptr;
    for (const X12Seg& s : segs) {
        const std::string& tag = s.at(0);
        if (tag == "ST") {
            sets.emplace_back();
            cur = &sets.back();
            cur->st02 = s.at(2);
            continue;
        }
        if (!cur) continue;
        const bool ahead = cur->claims.empty();
        if (tag == "SE") {
            cur = nullptr;
        } else if (tag == "BPR") {
            ++cur->bprCount;
            if (!ahead) return "ST " + cur->st02 + ": a BPR after a claim";
            if (!eraAmount(s.at(2), cur->bpr)) return "ST " + cur->st02 + ": BPR02 " + s.at(2) + " is not an amount";
        } else if (tag == "CLP") {
            if (cur->bprCount == 0) return "ST " + cur->st02 + ": a claim before the BPR";
            long long paid = 0;
            if (!eraAmount(s.at(4), paid)) return "ST " + cur->st02 + ": CLP04 " + s.at(4) + " is not an amount";
            cur->claimSum += paid;
            cur->claims.push_back(s.at(4));
        } else if (ahead) {
            if (tag == "TRN") cur->trn = true;
            if (tag == "N1" && s.at(1) == "PR") cur->payer = true;
            if (tag == "N1" && s.at(1) == "PE") cur->payee = true;
            if (tag == "LX") cur->lx = true;
        }
    }
    return "";
}

// A file as the readers take it: a UTF-8 byte-order mark and blanks or line
// breaks before the ISA are no part of it.
inline std::string fromIsa(const std::string& file) {
    std::size_t start = file.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    return file.substr(std::min(file.size(), file.find_first_not_of(" \t\r\n", start)));
}

// The text as the program's reader takes it: every CR and LF dropped (the
// reader drops them wherever they stand, so a file wrapped at a fixed width,
// even inside an element, reads as if it were one line), and the runs of
// segments marked "1" .. "2" and "3" .. "4" (notes of the office kept in the
// file) dropped.
inline std::string dropMarkedRuns(const std::string& file) {
    std::string text = fromIsa(file);
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }), text.end());
    if (text.size() < 106) return text;
    const char term = text[105];
    std::string out, cur;
    char endMark = 0;
    auto take = [&](bool last) {
        std::size_t b = cur.find_first_not_of("\r\n");
        const char first = b == std::string::npos ? term : cur[b];
        if (endMark) {
            if (first == endMark) endMark = 0;
        } else if (first == '1' || first == '3') {
            endMark = first == '1' ? '2' : '4';
        } else {
            out += cur;
            if (!last) out += term;
        }
        cur.clear();
    };
    for (char c : text) {
        if (c == term) take(false);
        else cur += c;
    }
    if (!cur.empty()) take(true);
    return out;
}

inline std::string eraCents(long long v) {
    std::string s = std::to_string(v < 0 ? -v : v);
    while (s.size() < 5) s = "0" + s;
    return (v < 0 ? "-" : "") + s.substr(0, s.size() - 4) + "." + s.substr(s.size() - 4);
}

// Checks the parts (their texts, in part order) against the remittance's
// text; "" when they are a sound split of it.
inline std::string checkEraSplit(const std::string& remittance, const std::vector<std::string>& parts) {
    std::vector<EraSet> in;
    std::string why = readEraSets(fromIsa(remittance), in);
    if (!why.empty()) return "the remittance: " + why;
    std::size_t set = 0, claim = 0;  // where in the remittance the next piece starts
    long long paidBefore = 0;        // BPR02 of the set's pieces so far
    for (std::size_t p = 0; p < parts.size(); ++p) {
        const std::string name = "part " + std::to_string(p + 1) + ": ";
        why = checkInterchange(parts[p], false);
        if (!why.empty()) return name + why;
        std::vector<EraSet> sets;
        why = readEraSets(parts[p], sets);
        if (!why.empty()) return name + why;
        for (const EraSet& piece : sets) {
            const std::string at = name + "ST " + piece.st02 + ": ";
            if (set == in.size()) return at + "a transaction set the remittance does not hold";
            const EraSet& from = in[set];
            if (piece.bprCount != 1) return at + std::to_string(piece.bprCount) + " BPR segments";
            if (piece.claims.empty()) return at + "no claim";
            if (piece.st02 != from.st02) return at + "a piece of ST " + from.st02 + " expected";
            if ((from.trn && !piece.trn) || (from.payer && !piece.payer) || (from.payee && !piece.payee))
                return at + "a TRN or N1 loop of its transaction set is missing ahead of its claims";
            if (from.lx && !piece.lx) return at + "no LX before its first claim";
            for (const std::string& c : piece.claims) {
                if (claim == from.claims.size() || from.claims[claim] != c)
                    return at + "claim " + std::to_string(claim + 1) + " of the set is not the remittance's";
                ++claim;
            }
            if (claim < from.claims.size()) {
                // A piece cut at the claim limit pays exactly its claims.
                if (piece.bpr != piece.claimSum)
                    return at + "BPR02 " + eraCents(piece.bpr) + " but its claims pay " + eraCents(piece.claimSum);
                paidBefore += piece.bpr;
            } else {
                if (paidBefore + piece.bpr != from.bpr)
                    return at + "the pieces pay " + eraCents(paidBefore + piece.bpr) + ", the remittance's set " +
                           eraCents(from.bpr);
                ++set;
                claim = 0;
                paidBefore = 0;
            }
        }
    }
    if (set != in.size()) return "the parts hold " + std::to_string(set) + " of the remittance's " + std::to_string(in.size()) + " transaction sets";
    return "";
}

}  // namespace vqtest
