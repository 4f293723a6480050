// The parameter editor dialog without its window: the most common
// parameters of the selected practice and insurance at level "c", edited in
// a working copy of the parameter set and saved to the configuration
// database. The wx view builds the controls from controls(), forwards their
// events by control id and shows shownText / isChecked.
#pragma once

#include <string>
#include <vector>

#include "config/cfgparam.h"
#include "platform/CString.h"

class CEditCfg {
public:
    enum class Kind { Edit, Combo, CheckTestFlag, CheckYesNo };
    struct Control {
        int id;
        const char* label;
        const char* tag;
        Kind kind;
        int maxChars;  // 0 for check boxes
        int browseId;  // the "Browse" button beside it, 0 when none
        bool browseFolder;
    };
    // The controls of dialog 141 in dialog order.
    static const std::vector<Control>& controls();
    static const Control* control(int id);
    static const Control* controlOfBrowse(int browseId);
    // The claim variables each match combo lists (sorted when shown).
    static const std::vector<std::string>& matchChoices();
    // The group caption shown above a control that starts a group, and the
    // hint beside a control; nullptr when none.
    static const char* groupCaption(int id);
    static const char* hint(int id);
    // Tooltip of a control id (0: the dialog itself); "" when none.
    static const char* tooltip(int id);
    static constexpr const char* kTableFilter = "Table Files(*.tbl) |*.tbl|All Files(*.*) |*.*||";

    // Loads the as-loaded set for sSelectedPractice / sSelectedInsurance,
    // copies it to the working set and applies the defaults to the copy.
    void InitializeParam(const CString& fileName);
    void OnInitDialog();
    void ResetToOrigParam();

    // Focus leaves an edit or combo box holding text.
    void OnKillFocus(int id, const CString& text);
    // A check box was clicked.
    void OnClicked(int id);
    // Folder browse: the folder the picker starts in, from the stored value
    // with its own case, a relative one taken from base (the folder the
    // picker takes relative names from). Nothing is created here: the picker
    // offers to create a missing folder. Then the folder chosen.
    CString folderBrowseStart(int browseId, const CString& base);
    void OnFolderChosen(int browseId, const CString& folder);
    // Table-file browse: configDir is the configuration folder (created
    // when missing); answers the initial file, inside configDir.
    CString tableBrowseStart(int browseId, const CString& configDir);
    void OnTableFileChosen(int browseId, const CString& chosenPath);

    void OnReturnToOrigParam();
    // "Save": true when stored. On failure the as-loaded set stays as it
    // was, so the changes still count as unsaved; saveError() tells why.
    // With no change since the load or the last save (the defaults applied
    // on loading do not count), nothing is written.
    bool OnSaveCfg() { return SaveCfgParam(); }
    bool SaveCfgParam();
    void OnCancel() { cancelled_ = true; }
    // True after a real change: a value typed, clicked or picked that
    // differs from the loaded one (the defaults do not count).
    bool changed() const;
    std::string closingQuestion() const;
    // False when the asked-for save failed: the view keeps the dialog open.
    bool DestroyWindow(bool saveAnswer);

    CString shownText(int id) const;
    bool isChecked(int id) const;
    const CString& title() const { return title_; }
    const std::string& saveError() const { return saveError_; }
    // The "Connection Error" text of a failed load or save ("" when none).
    const std::string& connectionError() const { return connectionError_; }
    const ConfigParam::CCfgParam& working() const { return working_; }
    const ConfigParam::CCfgParam& asLoaded() const { return asLoaded_; }
    bool cancelled() const { return cancelled_; }

private:
    void show(const Control& c, const ConfigParam::CCfgParam& from);

    bool cancelled_ = false;
    CString fileName_, title_;
    // baseline_: the as-loaded set with the defaults, the reference for
    // real changes.
    ConfigParam::CCfgParam working_, asLoaded_, baseline_;
    std::vector<CString> shown_;  // by index of controls()
    std::vector<bool> checked_;
    std::string saveError_, connectionError_;
};
