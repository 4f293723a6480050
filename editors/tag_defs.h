// Tag definitions and the configuration lists of the editors.
//
// Maintenance::Tag holds the definition of every configuration tag (maximum
// length, required and free-form flags, settings-form tab, prompt, group and
// the list of valid values), read from viewconfigwithgroups and validvalues
// into one table shared by the whole program. Maintenance::LoadConfig holds
// the lists of levels, insurances, practices and configured
// practice-insurance pairs that fill the forms' choice lists.
//
// Failures: a connection that cannot be opened is kept for the caller
// (takeConnectionFailure, config/vqsql.h) and the lists or the table stay as
// they were; an error of a query itself throws vq::db::DbError after the
// connection is closed, and the list or table being built is not replaced.
// Nothing here shows anything. UI thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/cfgparam.h"
#include "config/vqsql.h"
#include "platform/CString.h"

class ValidValue {
public:
    ValidValue() = default;
    ValidValue(std::string value, std::string humanValue)
        : value_(std::move(value)), humanReadableValue_(std::move(humanValue)) {}
    const std::string& getValue() const { return value_; }
    // "Yes (Y)": the description, a blank and the value in parentheses.
    const std::string& getHumanReadableValue() const { return humanReadableValue_; }

private:
    std::string value_, humanReadableValue_;
};

namespace Maintenance {

class Tag {
public:
    // A free-form tag with a maximum length.
    Tag(std::string name, bool required, std::string category, std::string prompt, std::string group,
        int maxLength);
    // A list tag; its list comes with setValidValues.
    Tag(std::string name, bool required, std::string category, std::string prompt, std::string group);
    // A list tag with its list.
    Tag(std::string name, bool required, std::string category, std::string prompt, std::string group,
        std::vector<ValidValue> validValues);

    // Every definition from the view, without lists of values; nullopt when
    // the database cannot be reached. Throws vq::db::DbError on a query
    // error or a length that is not a decimal number.
    static std::optional<std::vector<Tag>> getTags();
    // Reads every definition and the list of every list tag, then replaces
    // the shared table. Leaves it unchanged when the database cannot be
    // reached; throws vq::db::DbError as getTags does.
    static void loadTagParameters();
    // The first definition named exactly name (case counts); otherwise the
    // placeholder "NULL" (a list tag, not required, empty texts and list).
    static Tag getTagParameters(const std::string& name);
    // The required tags whose value in config is empty, the last found first.
    static std::vector<Tag> checkRequiredValueTags(const ConfigParam::CCfgParam* config);
    // Replaces the shared table (the loader's last step; tests set it too).
    static void setTags(std::vector<Tag> tags);
    static bool tagsLoaded();

    const std::string& getName() const { return name_; }
    int getMaxLength() const { return maxLength_; }
    bool isFreeForm() const { return freeForm_; }
    bool isRequired() const { return required_; }
    const std::string& getCategory() const { return category_; }
    const std::string& getPrompt() const { return prompt_; }
    const std::string& getGroup() const { return group_; }
    const std::vector<ValidValue>& getValidValues() const { return validValues_; }
    void setValidValues(std::vector<ValidValue> values) { validValues_ = std::move(values); }

private:
    static std::vector<Tag> readTags(vq::db::Connection& c);

    std::string name_;
    int maxLength_ = 0;
    bool freeForm_ = false;
    std::vector<ValidValue> validValues_;
    bool required_ = false;
    std::string category_, prompt_, group_;
};

// One entry of a choice list.
struct KeyName {
    std::string key, name;
    bool operator==(const KeyName&) const = default;
};
struct PracticeIns {
    std::string practice, ins, insName;
    bool operator==(const PracticeIns&) const = default;
};

class LoadConfig {
public:
    LoadConfig() = default;
    LoadConfig(const LoadConfig&) = delete;
    LoadConfig& operator=(const LoadConfig&) = delete;

    // Makes the handler, connects, fills the four lists in order and
    // disconnects. A connection failure leaves every list as it was (kept
    // for the caller); a query error throws vq::db::DbError.
    void load();
    void loadLevels();
    void loadInsurances();
    void loadPractices();
    void loadInsforPractices();

    const std::vector<KeyName>& getLevels() const { return levels_; }
    const std::vector<KeyName>& getInsurances() const { return insurances_; }
    const std::vector<KeyName>& getPractices() const { return practices_; }
    const std::vector<PracticeIns>& getInsforPractices() const { return insforpractices_; }

    // Exact comparison, first match; "" when none.
    std::string getLevelKeyByName(const std::string& name) const { return keyByName(levels_, name); }
    std::string getInsuranceKeyByName(const std::string& name) const { return keyByName(insurances_, name); }
    std::string getPracticeKeyByName(const std::string& name) const { return keyByName(practices_, name); }
    std::string getLevelNameByKey(const std::string& key) const { return nameByKey(levels_, key); }
    std::string getInsuranceNameByKey(const std::string& key) const { return nameByKey(insurances_, key); }
    std::string getPracticeNameByKey(const std::string& key) const { return nameByKey(practices_, key); }

    // True when the database holds a configuration for the pair; false also
    // when it cannot be reached (kept for the caller). Throws on a query error.
    bool configExists(const CString& practice, const CString& insurance);
    // Records insurance as the last insurance of practice; true when exactly
    // one practice row changed. Throws on a query error.
    bool setLastIns(const CString& practice, const CString& insurance);

private:
    static std::string keyByName(const std::vector<KeyName>& list, const std::string& name);
    static std::string nameByKey(const std::vector<KeyName>& list, const std::string& key);
    // Connects the handler (made by load, or now when load never ran).
    bool connectHandler();
    std::vector<KeyName> readPairs(const std::string& sql);

    std::vector<KeyName> levels_, insurances_, practices_;
    std::vector<PracticeIns> insforpractices_;
    std::optional<VqSQLHandler> connection_;
};

}  // namespace Maintenance
