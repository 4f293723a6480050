// The insurance-defaults dialog without its window: the system version and
// the three NPI settings per insurance kept in "insDefault.ctl". The wx view
// forwards its control events here and shows the fields this model exposes.
#pragma once

#include <string>
#include <vector>

#include "config/insdefault.h"
#include "platform/CString.h"

class EditInsDefaults {
public:
    // Control ids of dialog 103.
    enum : int {
        IDC_MESSAGE = 1124, IDC_CURVERSION = 1122, IDC_CHOOSEINS = 1117, IDC_NM109 = 1120, IDC_NPIREF = 1119,
        IDC_VERSION = 1121, IDC_NPI = 1114, IDC_SAVE = 1115, IDC_RESET = 4
    };
    static constexpr int kMaxChars = 70;
    // Fixed entries of the three drop-downs, "key: description".
    static const std::vector<std::string>& insuranceEntries();
    static const std::vector<std::string>& npiRefEntries();
    static const std::vector<std::string>& versionEntries();

    EditInsDefaults() = default;

    // Loads the file into the as-loaded table and copies it to the working one.
    void InitializeParam(const CString& file);
    void OnInitDialog();

    // Insurance chosen: entryText is the chosen drop-down entry.
    void OnSelchangeChooseIns(const CString& entryText);
    // Focus enters the insurance drop-down. True when the view must move
    // the focus to the version drop-down (unsaved changes of an insurance).
    bool OnSetfocusChooseIns();
    void OnNpi();
    void OnNm109();
    void OnSelchangeNpiref(const CString& entryText);
    // Focus leaves the version drop-down; entryIndex is the chosen entry of
    // versionEntries(), -1 when none is chosen.
    void OnKillfocusVersion(int entryIndex);
    void OnSave() { SaveCfgParam(); }
    void OnReturnToOrigParam();
    void OnCancel() { cancelled_ = true; }

    // The closing question, or "" when the dialog closes without one.
    std::string closingQuestion() const;
    // The dialog closes; saveAnswer is the answer to closingQuestion().
    // False when the asked-for save failed: the view keeps the dialog open
    // (the message line says why) instead of dropping the changes.
    bool DestroyWindow(bool saveAnswer);

    // True when the file was written; on failure the as-loaded table stays
    // as it was, so the changes still count as unsaved.
    bool SaveCfgParam();
    void ResetToOrigParam();
    void LoadInsValues(const CString& insID);
    static int getTagID(const CString& line, CString& id);

    // What the view shows.
    const CString& title() const { return title_; }
    const CString& messageLine() const { return message_; }
    const CString& currentVersion() const { return currentVersion_; }
    int versionSelection() const { return versionSel_; }  // entry index, -1 none
    const CString& insuranceText() const { return insText_; }
    bool npiChecked() const { return npi_; }
    bool nm109Checked() const { return nm109_; }
    const CString& npiRefText() const { return npiRef_; }
    const CString& chosenInsurance() const { return chosenIns_; }
    bool changed() const { return working_ != asLoaded_; }
    const CCfgInsDefault& working() const { return working_; }
    const CCfgInsDefault& asLoaded() const { return asLoaded_; }
    bool cancelled() const { return cancelled_; }

    // Tooltips: the dialog, the NPI check box and the version drop-down.
    static const char* tooltip(int id);

private:
    // Toggles "Y"/"N" of (chosen insurance, tag); answers the shown state.
    bool toggle(const CString& tag, bool shown);
    static int versionEntryOf(const CString& code);

    bool cancelled_ = false;
    CString fileName_;
    CCfgInsDefault working_, asLoaded_;
    CString systemKey_ = "SYSTEM", versionTag_ = "VERSIONSETTING";
    CString chosenIns_;
    CString title_, message_, currentVersion_, insText_, npiRef_;
    int versionSel_ = -1;
    bool npi_ = false, nm109_ = false;
};
