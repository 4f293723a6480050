// The segment-id lookup gives what the table's rule says, for every tag and
// qualifier of the table and many contexts: the first row of the tag, in
// file order, whose qualifier is "-" or the segment's, and whose NM1, HL,
// CLM, LX and SVD columns each are "-", "X" with a value there, or the value
// there ("0" read as empty); the table's default otherwise. The SBR column
// is not looked at.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/billfile.h"
#include "support/testenv.h"
#include "tables/globals.h"

namespace {

// The context a lookup sees, by column.
struct Ctx {
    std::string nm1, hl, clm, sbr, lx, svd;
};

int ruleId(const SegIDTbl& t, int dflt, const std::string& tag, const std::string& qual, const Ctx& c) {
    auto col = [](const CString& v, const std::string& ctx) {
        if (v == "-") return true;
        if (v == "X" && !ctx.empty()) return true;
        return v.str() == ctx;
    };
    for (const SegmentID& r : t.rows) {
        if (r.tag.str() != tag) continue;
        if (!(r.qualifier == "-" || r.qualifier.str() == qual)) continue;
        if (col(r.nm1, c.nm1) && col(r.hl, c.hl) && col(r.clm, c.clm) && col(r.lx, c.lx) && col(r.svd, c.svd))
            return r.id;
    }
    return dflt;
}

void setContext(CBillFile& f, const Ctx& c) {
    f.setLstNm1(CString(c.nm1));
    f.setLstLevel(CString(c.hl));
    f.setLstClaim(CString(c.clm));
    f.setSbr(CString(c.sbr));
    f.setLstLine(CString(c.lx));
    f.setPayor(CString(c.svd));
}

// Every value a column of the table holds, and some it does not.
std::vector<std::string> valuesOf(const SegIDTbl& t, CString SegmentID::*column) {
    std::set<std::string> v = {"", "X", "Q9", "-"};
    for (const SegmentID& r : t.rows) v.insert((r.*column).str());
    return {v.begin(), v.end()};
}

// Compares lookupSegID with the rule on every tag and qualifier of the
// table (and some not in it) under every context drawn from the columns'
// values; returns the number of lookups, and the first difference in diff.
long compareWithRule(CBillFile& f, std::string& diff) {
    const SegIDTbl& t = f.segTable();
    std::set<std::string> tags = {"", "ZZZ", "NM", "NM1X", "LONGERTAGNAME"}, quals = {"", "ZZ", "-", "X"};
    for (const SegmentID& r : t.rows) {
        tags.insert(r.tag.str());
        quals.insert(r.qualifier.str());
    }
    const auto nm1 = valuesOf(t, &SegmentID::nm1), hl = valuesOf(t, &SegmentID::hl), clm = valuesOf(t, &SegmentID::clm),
               lx = valuesOf(t, &SegmentID::lx), svd = valuesOf(t, &SegmentID::svd), sbr = valuesOf(t, &SegmentID::sbr);
    long n = 0;
    Segment seg;
    for (const std::string& a : nm1)
        for (const std::string& b : hl)
            for (const std::string& c : clm)
                for (const std::string& d : lx)
                    for (const std::string& e : svd) {
                        const Ctx ctx{a, b, c, sbr[static_cast<std::size_t>(n) % sbr.size()], d, e};
                        setContext(f, ctx);
                        for (const std::string& tag : tags)
                            for (const std::string& q : quals) {
                                seg.sSegTag = CString(tag);
                                // The qualifier as a simple value, or as the first component.
                                const bool composite = (n & 1) != 0;
                                seg[1].iLastSubField = composite ? 2 : 0;
                                seg[1][0] = CString(composite ? std::string() : q);
                                seg[1][1] = CString(composite ? q : std::string("Q")); 
                                f.lookupSegID(seg);
                                const int want = ruleId(t, f.defaultSegID(), tag, q, ctx);
                                ++n;
                                if (seg.iSegID != want && diff.empty())
                                    diff = "tag [" + tag + "] qualifier [" + q + "] NM1 [" + a + "] HL [" + b +
                                           "] CLM [" + c + "] LX [" + d + "] SVD [" + e + "]: id " +
                                           std::to_string(seg.iSegID) + ", the rule gives " + std::to_string(want);
                            }
                    }
    return n;
}

struct TableFolder {
    vqtest::TempDir dir;
    explicit TableFolder(const std::string& ctl) {
        dir.write("data/SegmentID.ctl", ctl);
        setDataFolder(CString(dir.file("data")));
    }
};

}  // namespace

TEST(SegmentIdLookup, TheShippedTableGivesWhatItsRuleSays) {
    TableFolder folder(vqtest::readFile(std::string(VQ_SOURCE_DIR) + "/data/SegmentID.ctl"));
    CBillFile f;
    f.reset();
    ASSERT_GT(f.segTable().count, 40);
    std::string diff;
    EXPECT_GT(compareWithRule(f, diff), 100000);
    EXPECT_EQ(diff, "");
}

// Tables of many shapes: long tags, tags that share their first bytes, many
// rows of a tag that test the context in every way, a table without a
// default, and rows of 300 tags (the index at its fullest).
TEST(SegmentIdLookup, TablesOfManyShapesGiveWhatTheirRuleSays) {
    std::vector<std::string> tables;
    tables.push_back(
        "1,NM1,85,-,-,-,-,-,-\n2,NM1,-,X,-,-,-,-,-\n3,NM1,-,0,X,-,-,-,-\n4,NM1,-,-,-,X,X,-,-\n5,NM1,-,-,-,-,-,X,0\n"
        "6,NM1,X,-,-,-,-,-,X\n7,NM1,-,85,2,1,P,3,Q9\n8,LONGERTAGNAME,-,X,-,-,-,-,-\n9,LONGERTAGNAMF,-,-,-,-,-,-,-\n"
        "10,NM,-,-,-,-,-,-,-\n11,NM1X,41,-,-,-,-,-,-\n12,N,-,-,-,-,-,-,-\n13,DEFAULT,-,-,-,-,-,-,-\n"
        "14,NM1,-,-,-,-,-,-,-\n");
    tables.push_back("1,HL,1,-,-,-,-,-,-\n2,HL,-,-,X,-,-,-,-\n3,SV1,-,-,-,-,-,-,-\n");  // no default
    std::string many;
    for (int k = 0; k < 299; ++k) {
        std::string tag = "T" + std::to_string(k * 7919 % 100000);
        if (k % 9 == 0) tag += "LONGER";
        many += std::to_string(k) + "," + tag + "," + (k % 3 ? "-" : "A") + "," + (k % 5 ? "-" : "X") + ",-,-,-,-,-\n";
    }
    tables.push_back(many + "299,DEFAULT,-,-,-,-,-,-,-\n");
    for (std::size_t k = 0; k < tables.size(); ++k) {
        TableFolder folder("<START_SEG_ID_TABLE>\n" + tables[k] + "<END_SEG_ID_TABLE>\n");
        CBillFile f;
        f.reset();
        std::string diff;
        EXPECT_GT(compareWithRule(f, diff), 1000) << "table " << k;
        EXPECT_EQ(diff, "") << "table " << k;
    }
}
