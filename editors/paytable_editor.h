// The pay-table editor without its window: the grid of texts the user edits
// (one fixed header row, one fixed number column, five id-part columns and
// the allowed and paid amounts), change detection against the loaded pay
// table, and saving the grid back as a PAY_CTL file the table loader reads.
// The wx view draws the grid, runs the cell editor over it and forwards its
// events here.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/CString.h"

class CEditPay {
public:
    static constexpr int kCols = 8;
    static constexpr int kExtraRows = 20;  // the header row plus 19 empty rows for new entries
    static constexpr int kAllowCol = 6, kPayCol = 7;
    // Colours of the row marker moved by the grid keys (OLE colours).
    static constexpr unsigned long kMarkFore = 255, kMarkBack = 16777136;
    static constexpr unsigned long kPlainFore = 4194304, kPlainBack = 16777215;

    // Loads the pay table from file into the global pay table and keeps the
    // values of PAYMATCH1..PAYMATCH5 as the id-part headers.
    void InitializeParam(const CString& file, const std::array<CString, 5>& matchHeaders);
    void OnInitDialog();
    // Fills the grid from the global pay table; answers true.
    bool loadScreenFromPayTable();
    // True when the grid differs from the loaded table.
    bool changePayTable() const;
    // Writes the grid to file (replacing it atomically) and reloads the
    // global pay table from it. False, with nothing written, when a cell
    // cannot be stored (lastError says which) or the file cannot be written
    // (logged).
    bool saveToFile(const CString& file);
    const std::string& lastError() const { return error_; }

    void OnCancel() { cancelled_ = true; }
    // The closing question, or "" when the dialog closes without one.
    std::string closingQuestion() const;
    // The dialog closes; a Yes answer saves to the edited file name. False
    // when that save failed, so the view can keep the dialog open.
    bool DestroyWindow(bool saveAnswer);

    // The grid.
    int Rows() const { return static_cast<int>(cells_.size()); }
    int Cols() const { return kCols; }
    CString TextMatrix(int row, int col) const;
    // Writes a cell; fixed cells (row 0, column 0) and cells outside the
    // grid are left alone. Answers whether the cell was written.
    bool SetTextMatrix(int row, int col, const CString& text);
    int Row() const { return row_; }
    int Col() const { return col_; }
    void SetRowCol(int row, int col);

    // Grid keys: move the row marker one row down or up (from row 2 on).
    void OnKeyDownGrid() { moveMarker(+1); }
    void OnKeyUpGrid() { moveMarker(-1); }
    struct CellColour {
        unsigned long fore = 0, back = 0;  // 0: the grid's own colour
    };
    CellColour cellColour(int row, int col) const;

    // The cell editor: opened on the current cell with its text, closed
    // with the text typed, which goes into the cell unless it is fixed.
    void ShowEditBox();
    void HideEditBox(const CString& typed);
    bool editBoxVisible() const { return editing_; }
    const CString& editBoxText() const { return editText_; }

    const CString& title() const { return title_; }
    bool cancelled() const { return cancelled_; }

private:
    void moveMarker(int delta);
    // Checks every row that will be written; fills error_.
    bool validateForSave();

    bool cancelled_ = false;
    CString fileName_, title_;
    std::array<CString, 5> headers_;
    std::vector<std::array<CString, kCols>> cells_;
    std::vector<std::array<CellColour, kCols>> colours_;
    int row_ = 1, col_ = 1;
    bool editing_ = false;
    CString editText_;
    std::string error_;
};

// Pay id written for the five id parts: the parts joined with "-" up to the
// last filled one, empty parts between filled ones kept as empty parts.
CString joinPayID(const std::array<CString, 5>& parts);
