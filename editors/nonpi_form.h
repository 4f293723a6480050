// Models of the NoNPI grid and of the new-parameter-file-name dialog.
//
// EditNoNPI: the rows of table no_npi in a GridTable, with the schedule
// choices, built like the practice grid (editors/practice_forms.h): one
// connection per load, writes in one transaction, failures handed back.
//
// CNewParameterName: the name typed for a new parameter or table file, its
// length limit, how it is completed with the template's extension and where
// the new file goes. The copy itself belongs to the command that shows it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/vqsql.h"
#include "editors/grid_table.h"
#include "platform/CString.h"

namespace Varnoquiste {

class EditNoNPI {
public:
    static constexpr const char* kTitle = "EditNoNPI";
    static constexpr const char* kConnectionCaption = "Connection Error";

    EditNoNPI();

    // Makes a fresh connection and loads the grid and the schedule choices.
    // False when the connection cannot be opened: the grid is empty, and
    // connectionBox and connectionMessage hold the two texts the view shows.
    // Throws vq::db::DbError on a query error (the connection is closed).
    bool EditFile_Load();
    bool reload() { return EditFile_Load(); }
    // Apply (OK applies, then closes). Throws vq::db::DbError (the grid
    // keeps its edits) or VqConnectionError when not connected.
    void saveFile();

    GridTable& grid() { return table; }
    static const std::vector<std::string>& headers();
    const std::vector<Choice>& scheduleChoices() const { return schedules; }
    std::string displayText(std::size_t row, std::size_t col) const;

    const std::string& connectionBox() const { return connBox; }
    // "There was an error of <error>connecting to VQSQL. Please try again"
    const std::string& connectionMessage() const { return connMessage; }

private:
    std::optional<VqSQLHandler> connection;
    GridTable table;
    std::vector<Choice> schedules;
    std::string connBox, connMessage;
};

class CNewParameterName {
public:
    static constexpr int kDialogId = 130;
    static constexpr int kNameControlId = 1000;
    // The edit box takes at most this many characters.
    static constexpr std::size_t kMaxNameLength = 56;
    static constexpr const char* kCaption = "New Parameter File Name";
    static constexpr const char* kPrompt = "Please enter a new parameter  file name.";
    static constexpr const char* kExistsCaption = "Varnoquiste - New/Copy Parameter File";

    CNewParameterName() = default;
    explicit CNewParameterName(CString preset) : m_name(std::move(preset)) {}

    // The OK exchange: false (the dialog stays open) for a text longer than
    // kMaxNameLength; otherwise the text becomes the name.
    bool takeName(const CString& text);
    const CString& name() const { return m_name; }

private:
    CString m_name;
};

// The name completed with the template's extension: "." and extension are
// appended when the name has no "." or is shorter than the extension.
CString completeParameterFileName(const CString& name, const CString& templateExtension);

// Where a new parameter file named name goes in folder, or why it cannot.
struct NewParameterFileTarget {
    bool ok = false;
    std::string path;     // when ok
    std::string message;  // when not: the text to show (kExistsCaption for an existing file)
};
// Refuses a name that is not a plain file name (separators, a ".." name,
// control characters) and one whose file exists already in the folder.
NewParameterFileTarget newParameterFileTarget(const std::string& folder, const CString& name);

}  // namespace Varnoquiste
