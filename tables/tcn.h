// The TCN table: the payer's claim control number (TCN) of a member and a
// date of service, used when a remittance is turned into adjustment claims.
// Read from section TCN_CTL of "TCN.tbl".
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/CString.h"

struct TCNRow {
    CString first;        // a row is kept only when this is not empty
    CString memberId;
    CString serviceDate;
    CString tcn;
    CString fifth, sixth, seventh;  // kept, not read
};

struct stTCNAdjustTbl {
    // Rows of one file; the historical table had 12000 slots.
    static constexpr int kCapacity = 12000;

    int count = 0;
    std::vector<TCNRow> rows;
    std::unordered_map<std::string, int> firstByMemberDate;

    void reset();
    // Index of the first row whose member id and date equal these exactly,
    // or -1.
    int find(const CString& memberId, const CString& serviceDate) const;
};

extern stTCNAdjustTbl stTCNTbl;

constexpr const char* kTCNFileName = "TCN.tbl";

// Empties the table and reads section TCN_CTL of the file.
void loadTCNCtlTbl(CString fileName);
