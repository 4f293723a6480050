// The practice table: an in-memory copy of table Practice of the
// configuration database, looked up by practice key and by billing NPI, and
// two direct database operations (the default practice, a practice's last
// insurance). Each database operation opens and closes its own connection;
// a connection failure is kept for the caller (takeConnectionFailure).
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/CString.h"

// The default practice as read from the configuration database.
struct PracticeStruct {
    bool bQuerySucceeded = true;  // false only when the query itself failed
    bool bFound = true;           // a default practice exists
    CString sMsg;                 // why not
    CString sPractice, sDescription, sFolder, sLastIns;
};

namespace ConfigPractice {

// The table's capacity; rows beyond it are left out and logged.
constexpr int kMaxPracticeRows = 500;

class CPractice {
public:
    CPractice() = default;
    void reset();
    // Loads table Practice; true when at least one row was loaded. On any
    // failure the table is empty.
    bool loadFromFile();
    int getCount() const { return static_cast<int>(rows_.size()); }

    // Practice keys match whatever their case, as the database compares them.
    CString getSQLCatalog(const CString& practice) const;
    CString getFolder(const CString& practice) const;
    // The crossover flag of the first row whose NPI pattern ("*" any run)
    // matches the billing NPI; "N" when none does.
    CString getRemoveCrossoverFlagfromNPI(const CString& billNPI) const;

    PracticeStruct getDefaultPractice();
    // True when exactly one row changed.
    bool setLastIns(const CString& practice, const CString& lastIns);

private:
    struct Row {
        CString practice, description, folder, col4, col5, catalog, npi, noCrossover;
    };
    const Row* find(const CString& practice) const;

    std::vector<Row> rows_;
    std::unordered_map<std::string, std::size_t> first_;  // first row of each upper-cased key
};

}  // namespace ConfigPractice

extern ConfigPractice::CPractice CCurPracticeTbl;
