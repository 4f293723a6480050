/*
 * Keeps the state behind two practice screens: the choice of practice and insurance, and a grid
 * over table Practice. In the first, choosing a practice narrows the insurance list to the pairs
 * configured for it, and only OKButton_Click copies the chosen keys to the shared selection. In
 * the second, EditPractice_Load opens the connection that savePractice later writes through, so a
 * save needs a successful load before it.
 */
#include "editors/practice_forms.h"

#include "tables/globals.h"

namespace Varnoquiste {

namespace {
std::string trimmed(const std::string& s) { return vq::trimmed(s); }
bool equalsNoCase(const std::string& a, const std::string& b) { return vq::upper(a) == vq::upper(b); }
}  // namespace

// ---- SelectPractice ------------------------------------------------------

void SelectPractice::SelectPractice_Load() {
    loadConfig.load();
    // Set before the loop, since practSelectedIndexChanged hands insName to fillInsDropDown as the
    // insurance to select.
    insName = curIns = sSelectedInsurance.str();
    practName = curPract = sSelectedPractice.str();
    practiceList.clear();
    practiceSel = -1;
    const auto& practices = loadConfig.getPractices();
    for (std::size_t i = 0; i < practices.size(); ++i) {
        practiceList.push_back(practices[i].name);
        // The name is pushed first because the handler rejects an index not below
        // practiceList.size(): entry 2 is accepted only once three names are in.
        if (trimmed(practices[i].key) == sSelectedPractice.str()) practSelectedIndexChanged(static_cast<int>(i));
    }
    // Runs even when no practice matched, so the insurance list is not left over from an earlier
    // load.
    fillInsDropDown(sSelectedPractice.str(), sSelectedInsurance.str());
}

void SelectPractice::practSelectedIndexChanged(int i) {
    if (i < 0 || i >= static_cast<int>(practiceList.size())) return;
    practiceSel = i;
    practName = loadConfig.getPracticeKeyByName(practiceList[static_cast<std::size_t>(i)]);
    fillInsDropDown(practName, insName);
}

void SelectPractice::insSelectedIndexChanged(int i) {
    if (i < 0 || i >= static_cast<int>(insList.size())) return;
    insSel = i;
    insName = loadConfig.getInsuranceKeyByName(insList[static_cast<std::size_t>(i)]);
}

// Lists the insurances configured for one practice and selects the one whose key matches, ignoring
// case. With no match insSel stays -1 while insName keeps its old key, which is the state
// OKButton_Click refuses.
void SelectPractice::fillInsDropDown(const std::string& practice, const std::string& insurance) {
    insList.clear();
    insSel = -1;
    for (const auto& t : loadConfig.getInsforPractices()) {
        if (!equalsNoCase(trimmed(t.practice), practice)) continue;
        insList.push_back(t.insName);
        if (equalsNoCase(trimmed(t.ins), insurance)) insSelectedIndexChanged(static_cast<int>(insList.size()) - 1);
    }
}

bool SelectPractice::OKButton_Click() {
    // A practice with no configuration for the insurance shown is no pair
    // the program can work with. (Empty lists: the database could not be
    // read, and the pair in force stays.)
    if (!practiceList.empty() && insSel < 0) return false;
    sSelectedInsurance = CString(insName);
    sSelectedPractice = CString(practName);
    curIns = insName;
    curPract = practName;
    try {
        loadConfig.setLastIns(CString(practName), CString(insName));
    } catch (const vq::db::DbError&) {
        // Recording the last insurance is a convenience; the choice stands.
    }
    return true;
}

// ---- EditPractice --------------------------------------------------------

EditPractice::EditPractice()
    : table("Practice", {"Practice", "Description", "practiceFolder", "npi", "sqlCatalog", "noCrossover", "defaultPractice"},
            0) {
    // The lengths the Practice columns take on every database.
    table.setColumnRules(headers(), {50, 100, 255, 50, 128, 1, 1});
}

const std::vector<std::string>& EditPractice::headers() {
    static const std::vector<std::string> h = {"Practice",    "Description",       "Folder",  "practice npi",
                                               "SQL Catalog", "supress ERA xover", "Default?"};
    return h;
}

// Clears everything before connecting, so a failed attempt leaves no rows, choices or messages of
// the previous load. A query error drops the connection and passes on to the caller; savePractice
// then throws until a load succeeds.
bool EditPractice::EditPractice_Load() {
    connection.reset();
    table.clear();
    catalogs.clear();
    yesNo.clear();
    connBox.clear();
    connError.clear();
    connection = VqSQLHandler::getHandler();
    try {
        connection->connect();
    } catch (const VqConnectionError& e) {
        connBox = e.boxText();
        connError = e.what();
        connection.reset();
        return false;
    }
    try {
        auto& c = connection->getConnection();
        table.load(c);
        std::vector<Choice> cat;
        for (auto& r : vq::db::query(c, "SELECT practice_source FROM view_practices_used_and_available ORDER BY practice_source"))
            cat.push_back({r.at(0), r.at(0)});
        catalogs = std::move(cat);
        yesNo = validValueChoices(c, "YN");
    } catch (...) {
        connection.reset();
        throw;
    }
    return true;
}

void EditPractice::savePractice() {
    if (!connection || !connection->connected())
        throw VqConnectionError("", "the practice table is not connected; reload it first");
    table.save(connection->getConnection());
}

std::string EditPractice::displayText(std::size_t row, std::size_t col) const {
    const std::string& v = table.cell(row, col);
    // Columns count from 0 as in headers(): 4 is the SQL Catalog, 5 and 6 are the two Y/N columns.
    switch (col) {
        case 4: return comboDisplay(catalogs, v, "");
        case 5:
        case 6: return comboDisplay(yesNo, v, "N");
        default: return v;
    }
}

}  // namespace Varnoquiste
