// Generates a realistic 837 professional billing file for the benchmark:
//   gen837 BILLS [SEED [EVERY]] > file
// Every bill is its own ST..SE with one claim and 1 to 6 service lines; the
// same seed gives the same file. With EVERY, every EVERY-th bill has a claim
// charge that is not the sum of its lines (the demo checks leave it out of
// the claim file) and every bill after one of those a service line of zero
// units (kept with a warning), so the reports list errors too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Rng {
    std::uint64_t s;
    std::uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
};

const char* kLast[] = {"SMITH", "JOHNSON", "WILLIAMS", "BROWN", "JONES", "GARCIA", "MILLER", "DAVIS", "RODRIGUEZ",
                       "MARTINEZ", "HERNANDEZ", "LOPEZ", "GONZALEZ", "WILSON", "ANDERSON", "THOMAS"};
const char* kFirst[] = {"JAMES", "MARY", "ROBERT", "PATRICIA", "JOHN", "JENNIFER", "MICHAEL", "LINDA", "DAVID",
                        "ELIZABETH", "WILLIAM", "BARBARA", "RICHARD", "SUSAN", "JOSEPH", "JESSICA"};
const char* kStreet[] = {"MAIN ST", "OAK AVE", "PINE RD", "MAPLE DR", "CEDAR LN", "ELM ST", "PARK BLVD", "LAKE RD"};
const char* kCity[] = {"MIAMI", "ORLANDO", "TAMPA", "JACKSONVILLE", "TALLAHASSEE", "GAINESVILLE"};
const char* kProc[] = {"99213", "99214", "99215", "87070", "86663", "93000", "36415", "81002", "90471", "99203"};
const char* kDiag[] = {"J209", "I10", "E119", "M545", "R0602", "Z0000", "K219", "F419", "N390", "J069"};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: gen837 BILLS [SEED [EVERY]]\n");
        return 2;
    }
    long bills = std::atol(argv[1]);
    long every = argc > 3 ? std::atol(argv[3]) : 0;
    Rng rng{argc > 2 ? std::strtoull(argv[2], nullptr, 10) | 1 : 12345};
    std::string out;
    out.reserve(1 << 20);
    auto flush = [&] {
        std::fwrite(out.data(), 1, out.size(), stdout);
        out.clear();
    };
    auto seg = [&](const std::string& s) {
        out += s;
        out += "~\n";
    };
    char buf[512];
    seg("ISA*00*          *00*          *ZZ*123456789012345*ZZ*123456789012346*261221*1705*^*00501*000000500*0*T*:");
    seg("GS*HC*1234567890*9876543210*20261221*1705*500*X*005010X222A1");
    for (long b = 1; b <= bills; ++b) {
        int segs = 0;
        auto s = [&](const std::string& text) {
            seg(text);
            ++segs;
        };
        std::snprintf(buf, sizeof buf, "ST*837*%04ld*005010X222A1", b % 10000);
        s(buf);
        std::snprintf(buf, sizeof buf, "BHT*0019*00*%06ld*20261221*1023*CH", b);
        s(buf);
        s("NM1*41*2*DEMO BILLING SERVICE*****46*TGJ23");
        s("PER*IC*JERRY*TE*3055552222");
        s("NM1*40*2*KEY INSURANCE COMPANY*****46*66783JJT");
        s("HL*1**20*1");
        s("PRV*BI*PXC*203BF0100Y");
        s("NM1*85*2*DEMO FAMILY PRACTICE*****XX*9876543210");
        s("N3*234 SEAWAY ST");
        s("N4*MIAMI*FL*33111");
        s("REF*EI*587654321");
        s("HL*2*1*22*0");
        std::snprintf(buf, sizeof buf, "SBR*P*18*%04d-SJ******CI", rng.below(10000));
        s(buf);
        const char* last = kLast[rng.below(16)];
        const char* first = kFirst[rng.below(16)];
        std::snprintf(buf, sizeof buf, "NM1*IL*1*%s*%s****MI*JS%09ld", last, first, b);
        s(buf);
        // Draws are sequenced one statement each, last argument first: the
        // order of a call's arguments is the compiler's, and the files must
        // not depend on it.
        const char* street = kStreet[rng.below(8)];
        const int houseNo = 1 + rng.below(9999);
        std::snprintf(buf, sizeof buf, "N3*%d %s", houseNo, street);
        s(buf);
        const int zip = rng.below(1000);
        const char* city = kCity[rng.below(6)];
        std::snprintf(buf, sizeof buf, "N4*%s*FL*33%03d", city, zip);
        s(buf);
        const char sex = rng.below(2) ? 'F' : 'M';
        const int day = 1 + rng.below(28);
        const int month = 1 + rng.below(12);
        const int year = 30 + rng.below(70);
        std::snprintf(buf, sizeof buf, "DMG*D8*19%02d%02d%02d*%c", year, month, day, sex);
        s(buf);
        s("NM1*PR*2*KEY INSURANCE COMPANY*****PI*999996666");
        int lines = 1 + rng.below(6);
        int cents[6];
        long total = 0;
        for (int i = 0; i < lines; ++i) {
            cents[i] = 1500 + rng.below(30000);
            total += cents[i];
        }
        bool badTotal = every > 0 && b % every == 0;
        bool zeroUnits = every > 0 && b % every == 1 && b > 1;
        if (badTotal) total += 2000;
        std::snprintf(buf, sizeof buf, "CLM*%08ld*%ld.%02ld***11:B:1*Y*A*Y*I", 26000000 + b, total / 100, total % 100);
        s(buf);
        std::snprintf(buf, sizeof buf, "REF*D9*%017ld", 17312345600000000L + b);
        s(buf);
        const char* diag2 = kDiag[rng.below(10)];
        const char* diag1 = kDiag[rng.below(10)];
        std::snprintf(buf, sizeof buf, "HI*ABK:%s*ABF:%s", diag1, diag2);
        s(buf);
        for (int i = 0; i < lines; ++i) {
            std::snprintf(buf, sizeof buf, "LX*%d", i + 1);
            s(buf);
            std::snprintf(buf, sizeof buf, "SV1*HC:%s*%d.%02d*UN*%d***1", kProc[rng.below(10)], cents[i] / 100,
                          cents[i] % 100, zeroUnits && i == 0 ? 0 : 1);
            s(buf);
            std::snprintf(buf, sizeof buf, "DTP*472*D8*202612%02d", 1 + rng.below(20));
            s(buf);
        }
        std::snprintf(buf, sizeof buf, "SE*%d*%04ld", segs + 1, b % 10000);
        seg(buf);
        if (out.size() > (1 << 20)) flush();
    }
    std::snprintf(buf, sizeof buf, "GE*%ld*500", bills);
    seg(buf);
    seg("IEA*1*000000500");
    flush();
    return 0;
}
