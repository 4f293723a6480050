/*
 * Keeps three copies of one parameter set and moves values between them and the per-control
 * display state. Loading fills asLoaded_, then working_ gets the defaults and baseline_ is copied
 * from it; user events write to working_ alone, and comparing it with baseline_ decides whether
 * there is anything to save. Every event finds its row in controls() by id, stores through that
 * row's tag, and then redraws that control from working_, so the view shows what the set really
 * holds. InitializeParam has to run before OnInitDialog, which builds the title and fills the
 * display from what was loaded.
 */
#include "editors/param_editor.h"

#include <algorithm>
#include <filesystem>

#include "config/vqsql.h"
#include "platform/paths.h"
#include "tables/globals.h"

namespace {
using K = CEditCfg::Kind;
}  // namespace

// The position of a row matters as well as its contents: shown_ and checked_ are indexed by it,
// and the index is computed from the row's address within this one static vector. Rows can be
// added or moved freely, but ids must stay unique because lookups return the first match. A row
// with maxChars 0 is ignored by OnKillFocus, so a text field needs a limit above zero.
const std::vector<CEditCfg::Control>& CEditCfg::controls() {
    static const std::vector<Control> v = {
        {1045, "Configuration:", "NAME", K::Edit, 15, 0, false},
        {1032, "Filename", "INS_PAYOR_NAME", K::Edit, 30, 0, false},
        {1094, "Report Name:", "RPTNAME", K::Edit, 100, 0, false},
        {1036, "Lytec Data Dir:", "BILLFILEDIR", K::Edit, 256, 1079, true},
        {1033, "Submitter Name:", "SUBMITTER_NAME", K::Edit, 35, 0, false},
        {1041, "Electronic Submitter ID:", "SENDID_ISA06", K::Edit, 15, 0, false},
        {1013, "Contact: Name:", "CONTACTNAME", K::Edit, 25, 0, false},
        {1014, "Phone:", "CONTACTPHONE", K::Edit, 40, 0, false},
        {1071, "Test Flag", "TEST", K::CheckTestFlag, 0, 0, false},
        {1037, "Lytec Practice Name (in Settings / Practice):", "PRACTICENAME", K::Edit, 100, 0, false},
        {1039, "Output Claims Filename:", "CLAIMSFILENAME", K::Edit, 256, 0, false},
        {1056, "Claims Sent By Varnoquiste:", "SENTBYVARNOQUISTE", K::CheckYesNo, 0, 0, false},
        {1089, "Download Dir:", "DOWNLOADDIR", K::Edit, 256, 1090, true},
        {1025, "Pay Rate:", "INSPAYRATE", K::Edit, 4, 0, false},
        {1077, "Use This Payor ID:", "USEPRIMPAYORID", K::CheckYesNo, 0, 0, false},
        {1051, "-> Prim Payor ID:", "PRIMPAYORID", K::Edit, 15, 0, false},
        {1019, "Locator POS table:", "FACTBL", K::Edit, 50, 1092, false},
        {1035, "LOC Default:", "LOC", K::Edit, 3, 0, false},
        {1034, "POS Default:", "POS", K::Edit, 2, 0, false},
        {1053, "Revenue Code:", "REVENUECODE", K::Edit, 4, 0, false},
        {1054, "Only Rate:", "ONLYRATE", K::Edit, 4, 0, false},
        {1055, "Only Proc:", "ONLYPROC", K::Edit, 4, 0, false},
        {1052, "Procedure Table File:", "PROCTBL", K::Edit, 50, 1091, false},
        {1101, "MATCH1:", "RATEMATCH1", K::Combo, 50, 0, false},
        {1102, "MATCH2:", "RATEMATCH2", K::Combo, 50, 0, false},
        {1103, "MATCH3:", "RATEMATCH3", K::Combo, 50, 0, false},
        {1104, "MATCH4:", "RATEMATCH4", K::Combo, 50, 0, false},
        {1105, "MATCH5:", "RATEMATCH5", K::Combo, 50, 0, false},
        {1078, "Can Primary have no contract?", "PRIMWOCONTYN", K::CheckYesNo, 0, 0, false},
        {1057, "-> Patient Type:", "PRIMWOCONTPTTYPE", K::Edit, 20, 0, false},
    };
    return v;
}

const CEditCfg::Control* CEditCfg::control(int id) {
    for (const auto& c : controls())
        if (c.id == id) return &c;
    return nullptr;
}

// Most rows carry browseId 0, so without the test for 0 a lookup of 0 would return the first row
// that has no button.
const CEditCfg::Control* CEditCfg::controlOfBrowse(int browseId) {
    for (const auto& c : controls())
        if (browseId != 0 && c.browseId == browseId) return &c;
    return nullptr;
}

const std::vector<std::string>& CEditCfg::matchChoices() {
    static const std::vector<std::string> v = {"<CPT>",    "<SVCYEAR>",  "<SVCMONTH>", "<SVCDAY>", "<PTCODE>",
                                               "<PTTYPE>", "<FEESCHED>", "<FACCODE>",  "<UNITS>",  "<DETCUST5>",
                                               "<PINSCODE>", "<MOD1>",   "<MOD2>",     "<MOD3>",   "<MOD4>"};
    return v;
}

const char* CEditCfg::groupCaption(int id) {
    switch (id) {
        case 1039: return "Only for Claims Sent Through Internet:";
        case 1025: return "Only for Secondary Claims:";
        case 1019: return "Only for Medicaid Claims:";
        case 1034: return "Only for Medicaid Clinic:";
        default: return nullptr;
    }
}

const char* CEditCfg::hint(int id) { return id == 1051 ? "(Empire MCare: 13202; GHI MCare: 13292)" : nullptr; }

// Unlike hint and groupCaption, this answers an empty string rather than a null pointer for an
// unknown id. It also covers ids that have no row in controls(), such as the browse buttons 1079
// and 1089 to 1092's button entries, and the dialog itself.
const char* CEditCfg::tooltip(int id) {
    static const char* const kMatch =
        "For a clinic Medicaid insurance, choose the set of codes you will match to find the rate and proc in the "
        "rate code table listed above .";
    switch (id) {
        case 0: return "Edit Configuration";
        case 3: return "Save Button";
        case 4: return "To be done return orig.";
        case 1045:
            return "Enter 15 characters to identify both the practice and insurance to appear at the top of the "
                   "screen.";
        case 1037:
            return "Enter a portion of the Lytec Practice Name to make Varnoquiste match the practice name. Leave "
                   "this blank to not match.";
        case 1054:
            return "For a clinic Medicaid insurance, if you only have one rate code, enter it here; otherwise leave "
                   "it blank.";
        case 1055:
            return "For a clinic Medicaid insurance, if you only have one Medicaid Procedure, enter it here; "
                   "otherwise leave it blank.";
        case 1101: case 1102: case 1103: case 1104: case 1105: return kMatch;
        case 1090: return "Search for the download folder.";
        case 1089: return "Indicate a folder for downloaded files if you don't want the system to control it.";
        case 1092: return "Search for a the facility table.";
        case 1091: return "Search for the procedure table.";
        case 1039: return "Full path and filename of the claim file you want Varnoquiste to build.";
        case 1094: return "Name to print at the top of Varnoquiste Reports.";
        case 1079: return "Search for the folder to which Lytec prints the claim.";
        case 1053: return "Revenue code for all claims using this configuration.";
        case 1052: return "Enter the table that holds all the rate codes";
        case 1077:
            return "Check this when all secondary claims are from the same primary. Also fill in the prim payor ID.";
        case 1051:
            return "Enter this when all secondary claims are from this payor ID, and check the box next to it.";
        case 1056:
            return "Check this if you want Varnoquiste to dial and send these claims. Usually, you wont change this.";
        // Two tooltips are registered for this field; the first is shown.
        case 1036: return "Lytec prints claims for this insurance to this folder.";
        case 1033: return "Name of the Submitter to send to the insurance company.";
        case 1032: return "Usually do not change. This is the name of the claims file that Lytec creates.";
        case 1071: return "Indicates whether this insurance is currently in test status.";
        case 1041: return "Submitter ID assigned by the insurance company";
        case 1034: return "Clinic place of service default.";
        case 1035: return "Locator default.";
        case 1025: return "Normal percentage that primary pays. This is often 80%";
        case 1019: return "Table that cross references claim values to a locator code.";
        case 1014: return "Phone number insurance company should call if they have questions.";
        case 1013: return "Person insurance company should call if they have questions..";
        case 1078:
            return "Check this when any secondary claim might have a primary that wont pay so adj reason should be "
                   "38. Also fill in the patient type.";
        case 1057:
            return "Enter this when you checked \"primary can have no contract\". Enter patient types that have no "
                   "contract and should have adj reason 38.";
        default: return "";
    }
}

void CEditCfg::InitializeParam(const CString& fileName) {
    std::string ignored;
    // Takes out any failure left from earlier database work, so that the one taken after the load
    // belongs to this load.
    takeConnectionFailure(ignored);
    asLoaded_.loadFromFile(sSelectedPractice, sSelectedInsurance);
    takeConnectionFailure(connectionError_);
    working_ = asLoaded_;
    // Through setVal: only where the set has the record and the level allows.
    for (const char* tag : {"MEDICAIDID", "TEST", "SENTBYVARNOQUISTE", "USEINSPAYORID", "USEPRIMPAYORID",
                            "PRIMWOCONTYN", "NOGROUP"}) {
        // Only empty values get a default; a stored value, whatever it is, stays as loaded.
        if (!working_.getValue(tag).empty()) continue;
        // TEST uses the pair "T"/"P" where the other flags use "Y"/"N", so its unchecked default
        // is "P".
        working_.setVal(tag, std::string(tag) == "TEST" ? "P" : "N");
    }
    // The defaults are no change of the user's: they alone neither ask on
    // closing nor make "Save" write.
    baseline_ = working_;
    fileName_ = fileName;
}

// Clears cancelled_ as well, since a cancel from an earlier showing would otherwise suppress the
// closing question.
void CEditCfg::OnInitDialog() {
    ResetToOrigParam();
    title_ = "Configuration Parameter File - " + fileName_;
    cancelled_ = false;
}

void CEditCfg::show(const Control& c, const ConfigParam::CCfgParam& from) {
    // The subtraction is valid only for a reference to an element of controls() itself; passing a
    // copy of a Control would give a meaningless index.
    std::size_t i = static_cast<std::size_t>(&c - controls().data());
    shown_.resize(controls().size());
    checked_.resize(controls().size());
    CString v = from.getVal(c.tag);
    // A check box is checked only for its exact "on" value, so an empty or unexpected value shows
    // as unchecked. Check boxes leave their shown_ entry empty, and text controls leave checked_
    // false.
    switch (c.kind) {
        case K::CheckTestFlag: checked_[i] = v == "T"; break;
        case K::CheckYesNo: checked_[i] = v == "Y"; break;
        default: shown_[i] = v; break;
    }
}

// Draws from asLoaded_, which lacks the defaults. A flag that was empty there still looks the same
// as its default, because both empty and "N" or "P" show as unchecked.
void CEditCfg::ResetToOrigParam() {
    for (const auto& c : controls()) show(c, asLoaded_);
}

void CEditCfg::OnKillFocus(int id, const CString& text) {
    const Control* c = control(id);
    // Unknown ids and check boxes end here; check boxes change through OnClicked instead.
    if (!c || c->maxChars == 0) return;
    // A field left as it was shown stores nothing: otherwise a glance
    // would replace the stored value by its upper-cased form, or cut a
    // stored value longer than the box takes.
    const CString shown = shownText(id);
    if (text == shown) return;
    // The limit is on typing: a stored longer value may be shortened, never
    // lengthened.
    const int limit = std::max(c->maxChars, shown.GetLength());
    // With a limit of 4, typing "123456" over a shown "80" stores "1234". If the shown text
    // already had 6 characters, the limit becomes 6 and an edit of that length is kept whole.
    working_.setVal(c->tag, text.Left(limit));
    // Reads the value back instead of trusting the typed text, so the box shows the stored form,
    // or the old value if the set did not take the new one.
    show(*c, working_);
}

void CEditCfg::OnClicked(int id) {
    const Control* c = control(id);
    if (!c || (c->kind != K::CheckTestFlag && c->kind != K::CheckYesNo)) return;
    bool test = c->kind == K::CheckTestFlag;
    CString on = test ? "T" : "Y", off = test ? "P" : "N";
    // Anything other than the "on" value counts as off, so a click on a flag that is still empty
    // stores "Y" or "T".
    working_.setVal(c->tag, working_.getVal(c->tag) == on ? off : on);
    show(*c, working_);  // a refused value shows the stored state again
}

CString CEditCfg::folderBrowseStart(int browseId, const CString& base) {
    const Control* c = controlOfBrowse(browseId);
    if (!c || !c->browseFolder) return CString();
    // The stored value, not the upper-cased text the box shows: a folder
    // the picker makes must carry the case the user gave it.
    CString folder = working_.getValNoCaseChange(c->tag);
    // An empty value is returned before resolving, so the picker gets no start folder rather than
    // one derived from base alone.
    if (folder.IsEmpty()) return folder;
    // Resolved once, so the picker shows and checks the folder it names.
    return CString(vq::resolvePath(folder.str(), base.str()));
}

void CEditCfg::OnFolderChosen(int browseId, const CString& folder) {
    const Control* c = controlOfBrowse(browseId);
    if (!c || !c->browseFolder) return;
    // The path is stored as chosen, without applying maxChars; OnKillFocus allows for a shown text
    // longer than the box's limit.
    working_.setVal(c->tag, folder);
    show(*c, working_);
}

CString CEditCfg::tableBrowseStart(int browseId, const CString& configDir) {
    const Control* c = controlOfBrowse(browseId);
    if (!c || c->browseFolder) return CString();
    std::error_code ec;
    std::string dir = vq::resolvePath(configDir.str());
    // The error code overload keeps a failure from throwing; the result is not checked, and the
    // initial path is still returned.
    std::filesystem::create_directories(dir, ec);
    CString name = working_.getValNoCaseChange(c->tag);
    // Two rows have a table-file button: an empty FACTBL starts at "FAC.TBL" and an empty PROCTBL
    // at "RATE.TBL". The name is only a suggestion and is not stored until a file is chosen.
    if (name.IsEmpty()) name = std::string(c->tag) == "FACTBL" ? "FAC.TBL" : "RATE.TBL";
    return CString((std::filesystem::path(dir) / name.str()).string());
}

void CEditCfg::OnTableFileChosen(int browseId, const CString& chosenPath) {
    const Control* c = controlOfBrowse(browseId);
    if (!c || c->browseFolder) return;
    // Keeps only the last path component, so choosing "tables/RATE.TBL" stores "RATE.TBL";
    // tableBrowseStart later joins it to the configuration folder again.
    working_.setVal(c->tag, CString(std::filesystem::path(chosenPath.str()).filename().string()));
    show(*c, working_);
}

void CEditCfg::OnReturnToOrigParam() {
    // Goes back to baseline_ and not asLoaded_, because a set without the defaults could differ
    // from baseline_ and count as a change.
    working_ = baseline_;
    ResetToOrigParam();
}

bool CEditCfg::changed() const { return working_ != baseline_; }

bool CEditCfg::SaveCfgParam() {
    // Both texts are cleared before the early return, so a save with nothing to write also removes
    // the message of an earlier failed load or save.
    saveError_.clear();
    connectionError_.clear();
    // Nothing changed: the database is left exactly as it is.
    if (!changed()) return true;
    std::string ignored;
    takeConnectionFailure(ignored);
    // working_ holds the defaults too, so they go along once a real change causes a save.
    if (!working_.saveToFile()) {
        takeConnectionFailure(connectionError_);
        saveError_ = "There was an error saving the configuration.";
        return false;
    }
    asLoaded_ = working_;
    // Both reference copies move together after a successful save: changed() turns false, and
    // returning to the original values now means the saved ones.
    baseline_ = working_;
    return true;
}

std::string CEditCfg::closingQuestion() const {
    if (cancelled_ || !changed()) return {};
    return "Some of the values have changed since last save to file.\r\nWould you like to save to file before exit?";
}

bool CEditCfg::DestroyWindow(bool saveAnswer) {
    // An empty question means cancelled or unchanged, and then saveAnswer is ignored and the
    // dialog may close. Answering No also closes it, leaving the edits unsaved.
    if (closingQuestion().empty() || !saveAnswer) return true;
    return SaveCfgParam();
}

CString CEditCfg::shownText(int id) const {
    const Control* c = control(id);
    if (!c) return CString();
    std::size_t i = static_cast<std::size_t>(c - controls().data());
    // shown_ has no entries until show has run once, so the bounds check makes an early call
    // answer an empty text; isChecked does the same with false.
    return i < shown_.size() ? shown_[i] : CString();
}

bool CEditCfg::isChecked(int id) const {
    const Control* c = control(id);
    if (!c) return false;
    std::size_t i = static_cast<std::size_t>(c - controls().data());
    return i < checked_.size() && checked_[i];
}
