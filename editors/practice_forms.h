// Models of the practice selection form and the practice editing grid.
//
// SelectPractice: the choice of the practice and insurance in force. It
// reads the lists through a Maintenance::LoadConfig, keeps the keys the
// form's text boxes show, and stores the choice in sSelectedPractice and
// sSelectedInsurance only on OK (or on Yes to the cancel question).
//
// EditPractice: the rows of table Practice in a GridTable, with the choice
// lists of its three combo columns. Its connection is made by each load and
// kept until the next one or the model's end; Apply and OK write through it
// in one transaction. Nothing here shows anything: failures come back as
// results or vq::db::DbError for the view to show.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/vqsql.h"
#include "editors/grid_table.h"
#include "editors/tag_defs.h"

namespace Varnoquiste {

class SelectPractice {
public:
    static constexpr const char* kTitle = "Select Practice and Insurance";
    static constexpr const char* kCancelCaption = "Exit Without Saving";
    static constexpr const char* kCancelQuestion =
        "You chose a new practice or insurance. Do you want to save first?";

    SelectPractice() = default;

    // Loads the lists and selects the practice and insurance in force.
    // Throws vq::db::DbError on a query error (the lists stay as they were).
    void SelectPractice_Load();
    // The practice list's entry i was chosen.
    void practSelectedIndexChanged(int i);
    // The insurance list's entry i was chosen.
    void insSelectedIndexChanged(int i);
    void fillInsDropDown(const std::string& practice, const std::string& insurance);

    static constexpr const char* kNoInsurance =
        "Please choose an insurance: the practice has no configuration for the insurance shown.";

    // Stores the choice and records the last insurance (its result unused).
    // False, storing nothing, while no configured insurance of the chosen
    // practice is chosen: the view shows kNoInsurance and stays open.
    bool OKButton_Click();
    // True when the choice differs from the keys in force, so the view asks
    // kCancelQuestion (Yes: OKButton_Click; No: close as Cancel).
    bool cancelNeedsQuestion() const { return practName != curPract || insName != curIns; }

    const std::string& getPractice() const { return practName; }
    const std::string& getInsurance() const { return insName; }
    const std::string& getCurrentPractice() const { return curPract; }
    const std::string& getCurrentInsurance() const { return curIns; }
    const std::vector<std::string>& practiceEntries() const { return practiceList; }
    const std::vector<std::string>& insuranceEntries() const { return insList; }
    int practiceSelection() const { return practiceSel; }  // -1: none
    int insuranceSelection() const { return insSel; }       // -1: none
    Maintenance::LoadConfig& config() { return loadConfig; }

private:
    std::string practName, insName, curPract, curIns;
    std::vector<std::string> practiceList, insList;
    int practiceSel = -1, insSel = -1;
    Maintenance::LoadConfig loadConfig;
};

class EditPractice {
public:
    static constexpr const char* kTitle = "EditPractice";

    EditPractice();

    // Makes a fresh connection and loads the grid and its choices. False
    // when the connection cannot be opened: the grid is then empty and
    // connectionBox/connectionError hold the two texts the view shows.
    // Throws vq::db::DbError on a query error (the connection is closed).
    bool EditPractice_Load();
    bool reload() { return EditPractice_Load(); }
    // Apply; OK is the same followed by closing. Throws vq::db::DbError
    // (the grid keeps its edits) or VqConnectionError when not connected.
    void savePractice();

    GridTable& grid() { return table; }
    // Grid columns in order and their headers.
    static const std::vector<std::string>& headers();
    const std::vector<Choice>& sqlCatalogChoices() const { return catalogs; }
    const std::vector<Choice>& yesNoChoices() const { return yesNo; }
    // The text a cell shows: combo columns map values to their choices.
    std::string displayText(std::size_t row, std::size_t col) const;

    const std::string& connectionBox() const { return connBox; }
    const std::string& connectionError() const { return connError; }

private:
    std::optional<VqSQLHandler> connection;
    GridTable table;
    std::vector<Choice> catalogs, yesNo;
    std::string connBox, connError;
};

}  // namespace Varnoquiste
