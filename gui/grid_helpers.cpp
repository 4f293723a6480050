#include "gui/grid_helpers.h"

#include "gui/window_helpers.h"

// Ends the cell edit under way and saves the grid's rows; a failed save is
// told under title and the edits stay on screen.
bool saveGridEdits(wxGrid* grid, const char* title, const std::function<void()>& save) {
    if (grid->IsCellEditControlEnabled()) grid->SaveEditControlValue();
    try {
        save();
    } catch (const std::exception& e) {
        tellFailure(e.what(), title);
        return false;
    }
    return true;
}

// What a combo cell stores for the text its editor ended with: only a
// choice made stores its value. What the cell showed already (an empty
// Yes/No cell shows "N"), or a text that is no choice (Enter on a cell whose
// shown text the list lacks), stores nothing.
bool comboChoice(const std::string& shown, const std::vector<Varnoquiste::Choice>& list, std::string& value) {
    if (value == shown) return false;
    for (const auto& ch : list)
        if (ch.display == value) {
            value = ch.value;
            return true;
        }
    return false;
}
