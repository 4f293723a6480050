/*
 * Turns the chosen level, insurance and practice into one working configuration, config_param,
 * which is loaded, copied, checked and saved here. The choices are indices into the lists
 * DbFormLists reads, and the level key decides whether a full configuration, insurance overrides
 * or system overrides are loaded. takeSnapshot keeps a copy to compare with, and
 * cancelSoChangesNotLost uses it before a new load or the closing. A connection failure noted by a
 * lower call is shown afterwards, so loading, copying and saving first discard one left from
 * earlier.
 */
#include "editors/settings_form.h"

#include "config/vqsql.h"
#include "platform/app_services.h"
#include "platform/db.h"

namespace Maintenance {

bool bMaintOpen = false;

bool beginMaintenance(FormPrompter& prompter) {
    if (bMaintOpen) {
        prompter.tell("Maintenance Screen is already open", "Maintenance Screen Message");
        return false;
    }
    bMaintOpen = true;
    return true;
}

// ---- lists from the configuration database ------------------------------

namespace {

std::string trimmed(const std::string& s) { return vq::trimmed(s); }

// Takes column 0 as the key and column 1 as the name, both trimmed because Form1 compares keys
// exactly. Row order is kept, as the form's indices count into these lists.
std::vector<KeyName> keyNames(vq::db::Connection& c, const char* sql) {
    std::vector<KeyName> out;
    for (const auto& row : vq::db::query(c, sql))
        if (row.size() >= 2) out.push_back({trimmed(row[0]), trimmed(row[1])});
    return out;
}

}  // namespace

// Each list is replaced only after its query has returned. If the insurance query throws, the
// levels are new while insurances and practices keep their old entries.
void DbFormLists::load() {
    VqSQLHandler h = VqSQLHandler::getHandler();
    h.connect();
    levels_ = keyNames(h.getConnection(), "SELECT configLevel, descr FROM ConfigLevel");
    insurances_ = keyNames(h.getConnection(), "SELECT Ins, Description FROM VqINS ORDER BY Description");
    practices_ = keyNames(h.getConnection(), "SELECT Practice, Description FROM Practice ORDER BY Description");
}

void DbFormLists::loadTagParameters() {
    VqSQLHandler h = VqSQLHandler::getHandler();
    h.connect();
    std::vector<RequiredTag> req;
    for (const auto& row : vq::db::query(h.getConnection(),
                                         "SELECT tag, length, valkey, mandatory, categorydescr, prompt, groupdescr "
                                         "FROM viewconfigwithgroups")) {
        // The mandatory column is compared as the text True, case included. Columns 0, 5, 4 and 6
        // become name, prompt, category and group, so a change to the SELECT order must be
        // repeated here.
        if (row.size() < 7 || row[3] != "True") continue;
        req.push_back({row[0], row[5], row[4], row[6]});
    }
    required_ = std::move(req);
    // The definitions the property grid reads: lists of values, free-form
    // flags and maximum lengths.
    Tag::loadTagParameters();
}

// False stands alike for no such row, no connection and a failed query. A connection failure is
// noted instead of thrown, and Form1 picks it up with takeConnectionFailure. The values are bound
// in the order of the SQL, insurance first, which is the reverse of the arguments.
bool DbFormLists::configExists(const CString& practice, const CString& insurance) {
    VqSQLHandler h = VqSQLHandler::getHandler();
    if (!connectOrNote(h)) return false;
    try {
        auto& c = h.getConnection();
        return !vq::db::query(c, c.dialect().firstRowOnly("SELECT Practice FROM configvalues WHERE Ins = ? AND Practice = ?"),
                              {insurance.str(), practice.str()})
                    .empty();
    } catch (const vq::db::DbError&) {
        return false;
    }
}

// Walks the required tags backwards: with A, B and C required and A and C empty, the result is C,
// A.
std::vector<RequiredTag> DbFormLists::checkRequiredValueTags(const ConfigParam::CCfgParam& config) const {
    std::vector<RequiredTag> out;
    for (auto it = required_.rbegin(); it != required_.rend(); ++it)
        if (config.getVal(it->name.c_str()).IsEmpty()) out.push_back(*it);
    return out;
}

// ---- the form ------------------------------------------------------------

namespace {

const char* const kLoadCaption = "Load Parameters";
const char* const kCopyCaption = "Copy From another configuration";
const char* const kSaveCaption = "Configuration Save";
const char* const kNoData = "There is no data currently available.";

// With noCopyFirst each name sits one place later than its key in the list. copyInsuranceKey and
// copyPracticeKey undo this by subtracting 1, so combo index 1 is entry 0 and index 0 gives an
// empty key.
std::vector<std::string> names(const std::vector<KeyName>& list, bool noCopyFirst) {
    std::vector<std::string> out;
    if (noCopyFirst) out.push_back(Form1::kNoCopy);
    for (const auto& e : list) out.push_back(e.name);
    return out;
}

std::string keyAt(const std::vector<KeyName>& list, int index) {
    return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(index)].key
                                                               : std::string();
}

// The database's connection message, when an operation just failed to connect.
void showConnectionFailure(FormPrompter& p) {
    std::string box;
    if (takeConnectionFailure(box)) p.tell(box, kConnectionErrorCaption);
}

}  // namespace

const char* Form1::tabCategory(int tab) {
    switch (tab) {
        case TabPractice: return "Practice";
        case TabOptional: return "Optional";
        case TabStandard: return "Standard";
        case TabTest: return "Test";
        default: return "";
    }
}

std::vector<std::string> Form1::levelNames() const { return names(loadConfig.getLevels(), false); }
std::vector<std::string> Form1::insuranceNames() const { return names(loadConfig.getInsurances(), false); }
std::vector<std::string> Form1::practiceNames() const { return names(loadConfig.getPractices(), false); }
std::vector<std::string> Form1::copyInsuranceNames() const { return names(loadConfig.getInsurances(), true); }
std::vector<std::string> Form1::copyPracticeNames() const { return names(loadConfig.getPractices(), true); }

std::string Form1::levelKey() const { return keyAt(loadConfig.getLevels(), level_); }
std::string Form1::insuranceKey() const { return keyAt(loadConfig.getInsurances(), ins_); }
std::string Form1::practiceKey() const { return keyAt(loadConfig.getPractices(), prac_); }
std::string Form1::copyInsuranceKey() const { return keyAt(loadConfig.getInsurances(), copyIns_ - 1); }
std::string Form1::copyPracticeKey() const { return keyAt(loadConfig.getPractices(), copyPrac_ - 1); }

std::string Form1::nameByKey(const std::vector<KeyName>& list, const std::string& key) {
    for (const auto& e : list)
        if (e.key == key) return e.name;
    return {};
}

// Makes the present working set the reference for unsaved changes. It has to follow a load, copy
// or save; taken earlier, the freshly loaded values would count as edits.
void Form1::takeSnapshot() {
    config_param_at_load = config_param.makeCopy();
    ++refreshes_;
}

void Form1::Form1_Load(const CString& selectedPractice, const CString& selectedInsurance) {
    // The lists and the tag definitions each show their own failure once.
    for (int step = 0; step < 2; ++step) {
        try {
            if (step == 0) loadConfig.load();
            else loadConfig.loadTagParameters();
        } catch (const VqConnectionError& e) {
            prompter_.tell(e.boxText(), kConnectionErrorCaption);
        } catch (const vq::db::DbError& e) {
            prompter_.tell(e.what(), "");
        }
    }
    const auto& levels = loadConfig.getLevels();
    level_ = -1;
    for (std::size_t i = 0; i < levels.size(); ++i)
        if (levels[i].key == "c" || levels[i].key == "C") level_ = static_cast<int>(i);
    if (level_ >= 0) comboBox1_SelectedIndexChanged(level_);

    copyIns_ = 0;
    ins_ = -1;
    const auto& ins = loadConfig.getInsurances();
    for (std::size_t i = 0; i < ins.size() && ins_ < 0; ++i)
        if (ins[i].key == selectedInsurance.str()) ins_ = static_cast<int>(i);
    copyPrac_ = 0;
    // A practice that is not listed leaves -1 here, and loadPropertyGrid then asks for one; the
    // insurance above works the same way.
    prac_ = -1;
    const auto& pr = loadConfig.getPractices();
    for (std::size_t i = 0; i < pr.size() && prac_ < 0; ++i)
        if (pr[i].key == selectedPractice.str()) prac_ = static_cast<int>(i);

    // Comes last because it reads the indices set above; with both copy indices at 0 it loads
    // instead of copying.
    loadPropertyGrid();
}

void Form1::comboBox1_SelectedIndexChanged(int levelIndex) {
    level_ = levelIndex;
    std::string key = levelKey();
    if (key == "C") {
        insEnabled_ = pracEnabled_ = copyInsEnabled_ = copyPracEnabled_ = true;
    } else if (key == "I") {
        insEnabled_ = true;
        pracEnabled_ = copyInsEnabled_ = copyPracEnabled_ = false;
    } else if (key == "S") {
        insEnabled_ = pracEnabled_ = copyInsEnabled_ = copyPracEnabled_ = false;
    }
}

// True tells the caller to stop. Before the first snapshot, or with nothing changed, no question
// is asked. Yes goes on only if saveAction returns true, No goes on without saving, and another
// answer stops.
bool Form1::cancelSoChangesNotLost() {
    if (!config_param_at_load) return false;
    if (config_param.configMatch(config_param_at_load.get())) return false;
    int a = prompter_.ask("You have made changes Do you want to save your changes first? \n",
                          "Changes made but not saved", FormPrompter::YesNoCancel, vq::ANSWER_YES);
    if (a == vq::ANSWER_YES) return !saveAction();
    if (a == vq::ANSWER_NO) return false;
    return true;
}

void Form1::loadPropertyGrid() {
    if (cancelSoChangesNotLost()) return;
    std::string key = levelKey();
    // One copy index above 0 is enough to choose copying. With the target pair chosen, copyIns_ 2
    // and copyPrac_ 0 make copyAction ask for the practice to copy from.
    if (key == "C" && (copyIns_ > 0 || copyPrac_ > 0)) {
        if (!copyAction()) return;
        takeSnapshot();
        return;
    }
    if (level_ < 0) {
        prompter_.tell("Please select a level.", kLoadCaption);
        return;
    }
    int rc = -1;
    std::string ignored;
    // Empties a failure noted earlier, so the connection message shown below can only stem from
    // this load.
    takeConnectionFailure(ignored);
    if (key == "C") {
        if (ins_ < 0) return prompter_.tell("Please select an insurance.", kLoadCaption);
        if (prac_ < 0) return prompter_.tell("Please select a practice.", kLoadCaption);
        // A missing connection also makes configExists false, so its message is shown before the
        // one about a new combination.
        if (!loadConfig.configExists(practiceKey(), insuranceKey())) {
            showConnectionFailure(prompter_);
            return prompter_.tell(
                "This is a new practice ins combination. Please enter an insurance and practice to copy from",
                kLoadCaption);
        }
        rc = config_param.loadFromFile(practiceKey(), insuranceKey());
    } else if (key == "I") {
        if (ins_ < 0) return prompter_.tell("Please select an insurance.", kLoadCaption);
        rc = config_param.loadInsOverrides(insuranceKey());
    } else if (key == "S") {
        rc = config_param.loadSystemOverrides();
    } else {
        return;
    }
    showConnectionFailure(prompter_);
    if (rc == -1) prompter_.tell(kNoData, kLoadCaption);
    takeSnapshot();
}

// Each failing check shows its message and returns false through the comma operator. Target
// indices are valid from 0, source indices only from 1, since 0 is the "no copy" entry. On success
// config_param holds the source's values under the target's keys.
bool Form1::copyAction() {
    if (level_ < 0) return prompter_.tell("Please select a level.", kCopyCaption), false;
    if (levelKey() != "C") return prompter_.tell("Copy can only be made of full configuration.", kCopyCaption), false;
    if (ins_ < 0) return prompter_.tell("Please select a target insurance.", kCopyCaption), false;
    if (prac_ < 0) return prompter_.tell("Please select a target practice.", kCopyCaption), false;
    if (copyIns_ <= 0) return prompter_.tell("Please select an insurance to copy from.", kCopyCaption), false;
    if (copyPrac_ <= 0) return prompter_.tell("Please select a practice to copy from.", kCopyCaption), false;
    std::string ignored;
    takeConnectionFailure(ignored);
    if (!loadConfig.configExists(copyPracticeKey(), copyInsuranceKey())) {
        showConnectionFailure(prompter_);
        prompter_.tell("The practice and insurance being copied does not exist", kCopyCaption);
        return false;
    }
    // Asked only when the target already has a configuration. An answer other than Yes ends the
    // copy before config_param is touched.
    if (loadConfig.configExists(practiceKey(), insuranceKey()) &&
        prompter_.ask("This insurance and practice already exist. Do you want to replace it with a copy?",
                      "Configuration already exists", FormPrompter::YesNo, vq::ANSWER_NO) != vq::ANSWER_YES)
        return false;
    if (config_param.loadFromFile(copyPracticeKey(), copyInsuranceKey()) == -1) {
        showConnectionFailure(prompter_);
        prompter_.tell(kNoData, kCopyCaption);
        // True although nothing was loaded, so loadPropertyGrid still takes a snapshot and
        // refreshes the grid.
        return true;
    }
    // Stored under the target pair only by a later "Save".
    config_param.setCopiedToInsPract(practiceKey(), insuranceKey());
    return true;
}

// True means the caller may go on: the set was saved, or the user declined to save it. False means
// it stays unsaved, after a cancel, blank required tags or a failed write.
bool Form1::saveAction() {
    std::vector<RequiredTag> blank = loadConfig.checkRequiredValueTags(config_param);
    const std::string& lvl = config_param.getCurrentLevel();
    // The combos may have moved since the load. The question names the pair and level held in
    // config_param, not those now selected.
    if (!config_param.matchConfigControl(levelKey(), insuranceKey(), practiceKey())) {
        std::string insName = nameByKey(loadConfig.getInsurances(), config_param.getCurrentInsurance());
        std::string pracName = nameByKey(loadConfig.getPractices(), config_param.getCurrentPractice());
        std::string levelName = nameByKey(loadConfig.getLevels(), lvl);
        std::string text;
        if (lvl == "c")
            text = "You have changed your selected configuration, practice and insurance. \n Do you want to save your "
                   "changes to " + insName + " for " + pracName + " at " + levelName + " level?";
        else if (lvl == "i")
            text = "You have changed your selected configuration level or insurance. \n Do you want to save your "
                   "changes to " + insName + " at " + levelName + " level?";
        else
            text = "You have changed your selected configuration level. \n Do you want to save your system changes "
                   "first?";
        int a = prompter_.ask(text, "Changed selections", FormPrompter::YesNoCancel, vq::ANSWER_YES);
        if (a == vq::ANSWER_NO) return true;
        if (a != vq::ANSWER_YES) return false;
    }
    if (lvl == "c" && !blank.empty()) {
        std::string text = "The following tags are required but are blank:\n\n";
        for (const auto& t : blank)
            text += "- " + t.prompt + " \n\t(" + t.category + " Tab / " + t.group + " Group)\n\n";
        prompter_.tell(text, kSaveCaption);
        return false;
    }
    std::string ignored;
    takeConnectionFailure(ignored);
    if (!config_param.saveToFile()) {
        showConnectionFailure(prompter_);
        prompter_.tell("There was an error saving the configuration. Please contact your system administrator.",
                       kSaveCaption);
        return false;
    }
    prompter_.tell("Configuration successfully saved.", kSaveCaption);
    takeSnapshot();
    return true;
}

}  // namespace Maintenance
