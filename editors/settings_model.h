// The model behind the settings form's property grid: the configuration tags
// of each tab as properties (group heading, display name, description and
// editor mark), the writability rule by configuration level, the display
// text of a stored value and the way a chosen or typed value reaches the
// parameter set; the drop-down entries of list properties; and the bare
// file name a table-file picker answers.
//
// Every model object works on a parameter set it does not own (the settings
// form's working set), which must outlive it. Messages are not shown here:
// setValue answers the texts the view shows, captioned kSetValueCaption.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/cfgparam.h"

namespace Maintenance {

// How the grid edits a property.
enum class PropertyMark { Text, List, TableFile, File, Folder, Masked };

struct PropertyInfo {
    const char* name;         // the tag, spelt as the tag definitions spell it
    const char* group;        // group heading, trailing blanks included
    const char* displayName;  // " *" at the end marks a required parameter
    const char* description;
    PropertyMark mark;
};

constexpr const char* kSetValueCaption = "Set Value";
constexpr const char* kSetValueError =
    "There was an error setting this value. Please contact your system administrator.";
constexpr const char* kMaxLengthMessage = "The maximum value length for this tag is ";
constexpr const char* kOverriddenEntry = "This value has been overridden. See help for details.";

// What a setValue did, and the messages (in order) the view shows.
struct SetValueResult {
    bool stored = false;
    std::vector<std::string> messages;
};

// The editor the grid gives a property: a list property whose definition is
// free-form gets a text editor, since its drop-down would offer only the
// empty entry and no value could be entered.
PropertyMark effectiveMark(const PropertyInfo& p);

// Whether a set loaded at its current level may change tag.
bool isWritableIn(const ConfigParam::CCfgParam* cfg, const std::string& tag);

class Category {
public:
    explicit Category(ConfigParam::CCfgParam* cfg) : cfg(cfg) {}
    virtual ~Category() = default;
    Category(const Category&) = delete;
    Category& operator=(const Category&) = delete;

    // The tab this category fills, and its properties in declaration order.
    virtual const char* tabName() const = 0;
    virtual const std::vector<PropertyInfo>& properties() const = 0;
    const PropertyInfo* property(const std::string& name) const;

    bool isWritable(const std::string& tag) const { return isWritableIn(cfg, tag); }
    // The stored value, or its display text when the tag's list has it; with
    // "(Insurance) " or "(System) " before it when the level may not change it.
    std::string getValue(const std::string& tag) const;
    // Applies a value chosen or typed in the grid. A tag that is not
    // writable is left alone silently (stored false, no message).
    SetValueResult setValue(const std::string& tag, std::string value);

protected:
    ConfigParam::CCfgParam* cfg;
};

class CategoryPractice : public Category {
public:
    using Category::Category;
    const char* tabName() const override { return "Practice"; }
    const std::vector<PropertyInfo>& properties() const override;
};
class CategoryOptional : public Category {
public:
    using Category::Category;
    const char* tabName() const override { return "Optional"; }
    const std::vector<PropertyInfo>& properties() const override;
};
class CategoryStandard : public Category {
public:
    using Category::Category;
    const char* tabName() const override { return "Standard"; }
    const std::vector<PropertyInfo>& properties() const override;
};
class CategoryTest : public Category {
public:
    using Category::Category;
    const char* tabName() const override { return "Test"; }
    const std::vector<PropertyInfo>& properties() const override;
};

// The drop-down of a list property: the tag's display texts and an empty
// entry when config_param may change the tag, otherwise only the
// kOverriddenEntry text.
class ValueConverter {
public:
    static ConfigParam::CCfgParam* config_param;  // the settings form's working set
    static bool GetStandardValuesSupported() { return true; }
    static bool GetStandardValuesExclusive() { return true; }
    static std::vector<std::string> GetStandardValues(const std::string& tag);
    static bool isWritable(const std::string& tag) { return isWritableIn(config_param, tag); }
};

}  // namespace Maintenance

namespace FileNameEditorNamespace {
// The table-file picker: its filter, and the value it answers (the chosen
// file's name without its folder, or the old value when cancelled).
constexpr const char* kTableFileFilter = "TBL Files (*.tbl)|*.tbl|All files(*.*)|*.*";
struct FileNameEditorOverride {
    static std::string EditValue(const std::optional<std::string>& chosenPath, const std::string& value);
};
}  // namespace FileNameEditorNamespace
