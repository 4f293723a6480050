/*
 * Keeps the dialog's state in two tables: asLoaded_ stands for the file and working_ takes the
 * edits. Comparing the two tells whether anything is unsaved; a successful save copies working_
 * over asLoaded_, and a return to the original copies the other way. InitializeParam has to run
 * before OnInitDialog, which takes the version and the title from what it stored. The insurance
 * settings cannot be edited until an insurance is chosen.
 */
#include "editors/insdefault_dialog.h"

namespace {
const CString kNpi("NPI");
const CString kNm109("NPINM109");
const CString kNpiRef("NPIREF");
}  // namespace

// The text before the colon becomes the insurance id: "BS803: NY Blue Cross" stands for BS803.
const std::vector<std::string>& EditInsDefaults::insuranceEntries() {
    static const std::vector<std::string> v = {
        "MMISNYDOH: NY Medicaid",       "13202: NY Empire Medicare",   "13292: NY GHI Medicare",
        "BS803: NY Blue Cross",         "00805: NJ Medicare before J12", "12402: NJ Medicare after J12",
        "610515: NJ Medicaid",          "00865: PA Medicare before J12", "12502: PA Medicare after J12",
        "CARECORE: CareCore",           "FMIXED: Thin"};
    return v;
}

// Only the first character of an entry is stored, so each entry needs its own leading letter.
const std::vector<std::string>& EditInsDefaults::npiRefEntries() {
    static const std::vector<std::string> v = {"I: Legacy Only", "A: NPI, Legacy and Tax ID", "B: NPI and Legacy",
                                               "T: NPI and Tax ID - no Legacy ", "O: NPI Only"};
    return v;
}

// OnKillfocusVersion stores the first five characters, so a new entry must begin with a code of
// exactly that length.
const std::vector<std::string>& EditInsDefaults::versionEntries() {
    static const std::vector<std::string> v = {
        "SET11: 2010 or greater",
        "SET10: 2007 and  2006 no custom",
        "SET09:  XE, 2004 & 2005 prov cust 1 for group NPI",
        "SET08: 2001 ",
        "SET07:  XE, 2004 & 2005 using ins cust1 for group NPI",
        "SET06: 2007 and  2006 with prov custom1 for group NPI",
        "SET05: 2007 and  2006 with ins custom1 for group NPI"};
    return v;
}

const char* EditInsDefaults::tooltip(int id) {
    switch (id) {
        case 0: return "Edit Configuration";
        case IDC_NPI: return "Check this if  this insurance is NPI compliant.  ";
        case IDC_VERSION: return "Set the version for the entire system.";
        default: return "";
    }
}

void EditInsDefaults::InitializeParam(const CString& file) {
    asLoaded_.loadFromFile(file);
    working_ = asLoaded_;
    fileName_ = file;
}

void EditInsDefaults::OnInitDialog() {
    systemKey_ = "SYSTEM";
    versionTag_ = "VERSIONSETTING";
    chosenIns_.Empty();
    ResetToOrigParam();
    title_ = "Insurance Default Parameter File - " + fileName_;
    cancelled_ = false;
}

// Finds the first entry that begins with the code: "SET07" gives 4, "SET12" gives -1. The empty
// code is turned away first, because it would match entry 0.
int EditInsDefaults::versionEntryOf(const CString& code) {
    if (code.IsEmpty()) return -1;
    const auto& entries = versionEntries();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].compare(0, code.str().size(), code.str()) == 0) return static_cast<int>(i);
    return -1;
}

// Reads the version from asLoaded_ and leaves working_ alone; dropping the edits themselves takes
// OnReturnToOrigParam, which restores working_ before calling this.
void EditInsDefaults::ResetToOrigParam() {
    currentVersion_ = asLoaded_.getVal(systemKey_, versionTag_);
    versionSel_ = versionEntryOf(currentVersion_);
    insText_.Empty();
}

// Returns the colon's position, 5 for "13202: NY Empire Medicare". Without a colon id is left
// untouched, so typed text that has none chooses no insurance.
int EditInsDefaults::getTagID(const CString& line, CString& id) {
    int colon = line.Find(':');
    if (colon < 0) return -1;
    id = line.Left(colon);
    return colon;
}

void EditInsDefaults::OnSelchangeChooseIns(const CString& entryText) {
    // Cleared before the checks, so a refused id leaves no insurance chosen and later clicks
    // change nothing in the table.
    chosenIns_.Empty();
    insText_ = entryText;
    CString id;
    getTagID(entryText, id);
    // The drop-down takes typed text too. The file stores "id, TAG: value"
    // and its reader upper-cases every line, so the id is kept as it will
    // read back, and an id that would split the line is refused.
    id.Trim(' ');
    id.MakeUpper();
    bool breaks = id.Find(',') >= 0 || id.Find("//") >= 0;
    // The cast keeps bytes above 127 from turning negative where char is signed, which would make
    // accented letters count as control characters.
    for (char c : id.str()) breaks = breaks || static_cast<unsigned char>(c) < 32;
    if (breaks) {
        message_ = "An insurance id cannot hold \",\", \"//\" or control characters.";
        return;
    }
    chosenIns_ = id;
    if (!chosenIns_.IsEmpty()) LoadInsValues(chosenIns_);
}

// Reading asLoaded_ is enough here: OnSetfocusChooseIns holds the user back from another insurance
// while edits are pending. A value other than "Y", a missing one included, shows as unchecked.
void EditInsDefaults::LoadInsValues(const CString& insID) {
    npi_ = asLoaded_.getVal(insID, kNpi) == "Y";
    nm109_ = asLoaded_.getVal(insID, kNm109) == "Y";
    npiRef_ = asLoaded_.getVal(insID, kNpiRef);
}

// changed() covers the whole table, so an unsaved version also blocks the switch once an insurance
// is chosen. With none chosen the list stays open.
bool EditInsDefaults::OnSetfocusChooseIns() {
    if (!changed() || chosenIns_.IsEmpty()) return false;
    message_ = "You must save, reset or cancel first before changing the insurance.";
    return true;
}

bool EditInsDefaults::toggle(const CString& tag, bool shown) {
    if (chosenIns_.IsEmpty()) return shown;
    // Flips the stored value, not the shown one. Anything but "Y" counts as off, so the first
    // click on a tag without a value asks for "Y".
    CString next = working_.getVal(chosenIns_, tag) == "Y" ? "N" : "Y";
    working_.setVal(chosenIns_, tag, next);
    // A full table stores no new row: show what is stored, not the wish.
    CString stored = working_.getVal(chosenIns_, tag);
    if (stored != next) message_ = "The insurance defaults table is full: the value was not stored.";
    return stored == "Y";
}

void EditInsDefaults::OnNpi() { npi_ = toggle(kNpi, npi_); }
void EditInsDefaults::OnNm109() { nm109_ = toggle(kNm109, nm109_); }

void EditInsDefaults::OnSelchangeNpiref(const CString& entryText) {
    if (chosenIns_.IsEmpty() || entryText.IsEmpty()) return;
    // "B: NPI and Legacy" is stored as "B", then read back so the field shows what the table
    // really holds.
    working_.setVal(chosenIns_, kNpiRef, entryText.Left(1));
    npiRef_ = working_.getVal(chosenIns_, kNpiRef);
}

void EditInsDefaults::OnKillfocusVersion(int entryIndex) {
    // Leaving the list without a chosen entry keeps the stored version: a
    // version no entry names (such as SET12) is not wiped by a glance.
    const auto& entries = versionEntries();
    if (entryIndex < 0 || entryIndex >= static_cast<int>(entries.size())) return;
    // "SET07:  XE, 2004 & 2005 ..." is cut to "SET07". The current version shown does not follow
    // until a save or reset.
    CString code = CString(entries[static_cast<std::size_t>(entryIndex)]).Left(5);
    working_.setVal(systemKey_, versionTag_, code);
    versionSel_ = versionEntryOf(working_.getVal(systemKey_, versionTag_));
}

bool EditInsDefaults::SaveCfgParam() {
    bool ok = working_.saveToFile(fileName_);
    if (ok) {
        // Only a written file becomes the new baseline. After a failure the tables still differ,
        // so closingQuestion asks again.
        asLoaded_ = working_;
        message_.Empty();
    } else {
        message_ = "Cannot save the insurance defaults to " + fileName_ + ".";
    }
    currentVersion_ = working_.getVal(systemKey_, versionTag_);
    return ok;
}

void EditInsDefaults::OnReturnToOrigParam() {
    working_ = asLoaded_;
    ResetToOrigParam();
}

std::string EditInsDefaults::closingQuestion() const {
    if (cancelled_ || !changed()) return {};
    return "Some of the values have changed since last save to file.\r\nWould you like to save to file before exit?";
}

bool EditInsDefaults::DestroyWindow(bool saveAnswer) {
    // With nothing to ask, or the answer no, the dialog closes without writing; cancelling counts
    // as nothing to ask.
    if (closingQuestion().empty() || !saveAnswer) return true;
    return SaveCfgParam();
}
