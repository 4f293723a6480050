/*
 * Loads and saves the NoNPI grid and works out the name and path of a new parameter file.
 * EditFile_Load opens a fresh connection and keeps it for saveFile, which therefore needs a
 * successful load before it. The file-name functions do not touch the grid or the database; they
 * limit, complete and check a name, and they create no file.
 */
#include "editors/nonpi_form.h"

#include <filesystem>

#include "platform/paths.h"

namespace Varnoquiste {

namespace {
// A plain name in the folder: no separators, not "." or "..", no control
// characters. Dots inside the name are fine ("a..cfg" is a file here).
bool isPlainFileName(const std::string& n) {
    if (n.empty() || n == "." || n == "..") return false;
    // Read as unsigned so that bytes above 127, as in UTF-8 names, are not taken for control
    // characters.
    for (unsigned char c : n)
        if (c == '/' || c == '\\' || c < 32 || c == 127) return false;
    return true;
}
}  // namespace

EditNoNPI::EditNoNPI() : table("no_npi", {"schedule", "medicaid_id", "description"}, 1) {
    // Every cell is editable, the medicaid id of a loaded row too.
    table.setKeyEditable(true);
    // The limits follow the column order: 50 for schedule and medicaid_id, 100 for description.
    table.setColumnRules(headers(), {50, 50, 100});
}

const std::vector<std::string>& EditNoNPI::headers() {
    static const std::vector<std::string> h = {"schedule", "medicaid_id", "description"};
    return h;
}

bool EditNoNPI::EditFile_Load() {
    // Everything from the last load is dropped first, so a failed connection cannot leave old rows
    // or messages on view.
    connection.reset();
    table.clear();
    schedules.clear();
    connBox.clear();
    connMessage.clear();
    connection = VqSQLHandler::getHandler();
    try {
        connection->connect();
    } catch (const VqConnectionError& e) {
        connBox = e.boxText();
        connMessage = std::string("There was an error of ") + e.what() + "connecting to VQSQL. Please try again";
        connection.reset();
        return false;
    }
    try {
        auto& c = connection->getConnection();
        table.load(c);
        schedules = validValueChoices(c, "NONPISCHEDULE");
    } catch (...) {
        // The error may come after the rows are already in the grid; without a connection saveFile
        // refuses to write them.
        connection.reset();
        throw;
    }
    return true;
}

void EditNoNPI::saveFile() {
    if (!connection || !connection->connected())
        throw VqConnectionError("", "the NoNPI table is not connected; reload it first");
    table.save(connection->getConnection());
}

std::string EditNoNPI::displayText(std::size_t row, std::size_t col) const {
    const std::string& v = table.cell(row, col);
    // Only the display changes: an empty schedule reads DEFAULT while its cell stays empty.
    return col == 0 ? comboDisplay(schedules, v, "DEFAULT") : v;
}

bool CNewParameterName::takeName(const CString& text) {
    if (text.str().size() > kMaxNameLength) return false;
    m_name = text;
    return true;
}

CString completeParameterFileName(const CString& name, const CString& templateExtension) {
    const std::string& n = name.str();
    // With the extension "cfg", "north" becomes "north.cfg" and "a.b" stays; "x." has a dot but is
    // shorter than the extension, so it becomes "x..cfg".
    if (n.size() < templateExtension.str().size() || n.find('.') == std::string::npos)
        return CString(n + "." + templateExtension.str());
    return name;
}

NewParameterFileTarget newParameterFileTarget(const std::string& folder, const CString& name) {
    NewParameterFileTarget t;
    // Checked before the path is built, since a separator or ".." could lead out of the folder.
    if (!isPlainFileName(name.str())) {
        t.message = "\"" + name.str() + "\" is not a valid file name.";
        return t;
    }
    std::string path = vq::resolvePath(name.str(), folder);
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        t.message = "Parameter file: " + path +
                    " already exists.  You must first delete the file before creating a new one with the same name.";
        return t;
    }
    t.ok = true;
    t.path = path;
    return t;
}

}  // namespace Varnoquiste
