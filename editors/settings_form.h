// The settings form ("Maintenance") without its window: which configuration
// is loaded at which level, copying a full configuration onto another
// practice and insurance, the unsaved-changes rules and saving. The property
// grid that shows and edits the working set is a model of its own; the wx
// view owns both and forwards its control events here.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "config/cfgparam.h"
#include "editors/tag_defs.h"
#include "platform/CString.h"

namespace Maintenance {

// KeyName (one entry of a choice list) is shared with the tag definitions.

// A required tag as the saving rules report it.
struct RequiredTag {
    std::string name, prompt, category, group;
};

// What the form needs of the configuration lists and tag definitions.
class FormLists {
public:
    virtual ~FormLists() = default;
    // Fill the lists / the tag definitions. Throw VqConnectionError when the
    // database cannot be reached and vq::db::DbError when a query fails; a
    // list whose query fails keeps its previous contents.
    virtual void load() = 0;
    virtual void loadTagParameters() = 0;
    virtual const std::vector<KeyName>& getLevels() const = 0;
    virtual const std::vector<KeyName>& getInsurances() const = 0;
    virtual const std::vector<KeyName>& getPractices() const = 0;
    // False also when the database cannot be reached.
    virtual bool configExists(const CString& practice, const CString& insurance) = 0;
    // The required tags whose value in config is empty, the last definition first.
    virtual std::vector<RequiredTag> checkRequiredValueTags(const ConfigParam::CCfgParam& config) const = 0;
};

// FormLists over the configuration database: ConfigLevel, VqINS and
// Practice for the lists, configvalues for configExists and
// viewconfigwithgroups for the required tags.
class DbFormLists : public FormLists {
public:
    void load() override;
    void loadTagParameters() override;
    const std::vector<KeyName>& getLevels() const override { return levels_; }
    const std::vector<KeyName>& getInsurances() const override { return insurances_; }
    const std::vector<KeyName>& getPractices() const override { return practices_; }
    bool configExists(const CString& practice, const CString& insurance) override;
    std::vector<RequiredTag> checkRequiredValueTags(const ConfigParam::CCfgParam& config) const override;

private:
    std::vector<KeyName> levels_, insurances_, practices_;
    std::vector<RequiredTag> required_;  // required definitions in view order
};

// The message boxes the form shows. Answers ANSWER_OK / ANSWER_YES /
// ANSWER_NO / ANSWER_CANCEL (platform/app_services.h).
class FormPrompter {
public:
    enum Buttons { OkOnly, YesNo, YesNoCancel };
    virtual ~FormPrompter() = default;
    // Question boxes carry the question icon and right-aligned text; plain
    // messages (OkOnly) carry no icon.
    virtual int ask(const std::string& text, const std::string& caption, Buttons buttons, int defaultAnswer) = 0;
    void tell(const std::string& text, const std::string& caption) { ask(text, caption, OkOnly, 1); }
};

class Form1 {
public:
    static constexpr const char* kNoCopy = "no copy";
    enum Tab { TabPractice, TabOptional, TabStandard, TabTest };

    Form1(FormLists& lists, FormPrompter& prompter) : loadConfig(lists), prompter_(prompter) {}

    // Fills the lists, selects level "C" and the selected pair, and loads.
    void Form1_Load(const CString& selectedPractice, const CString& selectedInsurance);

    // Combo choices by index into the names they show (-1: nothing chosen).
    // The copy-from combos show "no copy" at index 0.
    void comboBox1_SelectedIndexChanged(int levelIndex);
    void selectInsurance(int index) { ins_ = index; }
    void selectPractice(int index) { prac_ = index; }
    void selectCopyInsurance(int index) { copyIns_ = index; }
    void selectCopyPractice(int index) { copyPrac_ = index; }
    int levelIndex() const { return level_; }
    int insuranceIndex() const { return ins_; }
    int practiceIndex() const { return prac_; }
    int copyInsuranceIndex() const { return copyIns_; }
    int copyPracticeIndex() const { return copyPrac_; }
    std::vector<std::string> levelNames() const;
    std::vector<std::string> insuranceNames() const;
    std::vector<std::string> practiceNames() const;
    std::vector<std::string> copyInsuranceNames() const;
    std::vector<std::string> copyPracticeNames() const;
    bool insuranceEnabled() const { return insEnabled_; }
    bool practiceEnabled() const { return pracEnabled_; }
    bool copyInsuranceEnabled() const { return copyInsEnabled_; }
    bool copyPracticeEnabled() const { return copyPracEnabled_; }

    // The tab's category name ("Practice", "Optional", "Standard", "Test").
    static const char* tabCategory(int tab);

    void loadButton_Click() { loadPropertyGrid(); }
    void saveButton_Click() { saveAction(); }
    // The closing event: true when the form may close.
    bool closingTheForm() { return !cancelSoChangesNotLost(); }

    bool cancelSoChangesNotLost();
    void loadPropertyGrid();
    bool saveAction();
    bool copyAction();

    // The working set the grid edits, and the reference for unsaved changes.
    ConfigParam::CCfgParam config_param;
    const ConfigParam::CCfgParam* configAtLoad() const { return config_param_at_load.get(); }
    bool unsaved() const { return config_param_at_load && !config_param.configMatch(config_param_at_load.get()); }
    // Bumped whenever the grid must show the working set anew.
    int gridRefreshes() const { return refreshes_; }

private:
    std::string levelKey() const;
    std::string insuranceKey() const;
    std::string practiceKey() const;
    std::string copyInsuranceKey() const;
    std::string copyPracticeKey() const;
    static std::string nameByKey(const std::vector<KeyName>& list, const std::string& key);
    void takeSnapshot();

    std::unique_ptr<ConfigParam::CCfgParam> config_param_at_load;
    FormLists& loadConfig;
    FormPrompter& prompter_;
    int level_ = -1, ins_ = -1, prac_ = -1, copyIns_ = 0, copyPrac_ = 0;
    bool insEnabled_ = true, pracEnabled_ = true, copyInsEnabled_ = true, copyPracEnabled_ = true;
    int refreshes_ = 0;
};

// True while a settings form is open: the menu command opens no second one.
extern bool bMaintOpen;
// The menu command's guard: false (after "Maintenance Screen is already
// open") while a form is open, else sets bMaintOpen and answers true; the
// command clears it when the form has closed.
bool beginMaintenance(FormPrompter& prompter);
inline void endMaintenance() { bMaintOpen = false; }

}  // namespace Maintenance
