/*
 * Copies the global pay table stPayTbl into a grid of texts, lets the user change the texts, and
 * writes the grid back as a control file. InitializeParam loads the table and OnInitDialog then
 * builds the grid, in that order. Edits touch only cells_, and a change is found by comparing the
 * cells with stPayTbl, so both must come from the same load. Saving checks the cells, builds the
 * whole text in memory, writes it, and reloads table and grid from the new file.
 */
#include "editors/paytable_editor.h"

#include <ctime>

#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "tables/ctlfile.h"
#include "tables/globals.h"
#include "tables/reftables.h"

namespace {

// A cell written into a PAY_CTL line must read back as itself: the reader
// splits at "," (and the id at "-"), cuts at "//" and reads one line.
bool breaksLine(const std::string& s) {
    // "-" is not tested here because an amount may start with a minus sign; validateForSave
    // refuses it in id parts only. A single "/" passes.
    return s.find(',') != std::string::npos || s.find("//") != std::string::npos ||
           s.find_first_of("\r\n") != std::string::npos;
}

// An amount as decimal text: optional sign, digits, optional point and digits.
bool isAmountText(std::string s) {
    std::size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return true;  // empty amounts are allowed
    s = s.substr(a, s.find_last_not_of(' ') - a + 1);
    std::size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    bool digits = false, point = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9') digits = true;
        else if (s[i] == '.' && !point) point = true;
        else return false;
    }
    // At least one digit is required: "-12.50", ".5" and "5." pass, while "-" or "." alone fails
    // here. "1.2.3" has already failed at its second point.
    return digits;
}

std::string cellName(int row, int col) {
    static const char* const kCol[] = {"", "id part 1", "id part 2", "id part 3", "id part 4", "id part 5",
                                       "allowed amount", "paid amount"};
    return "Row " + std::to_string(row) + ", " + kCol[col];
}

}  // namespace

CString joinPayID(const std::array<CString, 5>& parts) {
    int last = 0;
    // For the parts A, empty, C, empty, empty, last becomes 2 and the result is A--C: the gap
    // keeps C in third place, and the trailing empty parts add no dashes.
    for (int k = 0; k < 5; ++k)
        if (!parts[static_cast<std::size_t>(k)].IsEmpty()) last = k;
    CString id = parts[0];
    for (int k = 1; k <= last; ++k) id += "-" + parts[static_cast<std::size_t>(k)];
    return id;
}

void CEditPay::InitializeParam(const CString& file, const std::array<CString, 5>& matchHeaders) {
    loadPayTbl(file);
    headers_ = matchHeaders;
    fileName_ = file;
}

void CEditPay::OnInitDialog() {
    title_ = "Change Pay Table - " + fileName_;
    cancelled_ = false;
    loadScreenFromPayTable();
}

bool CEditPay::loadScreenFromPayTable() {
    // A table of 3 entries gives 23 rows: the header, rows 1 to 3 for the entries and 19 empty
    // ones. The grid is rebuilt from scratch, so unsaved edits are lost and the marker colours are
    // reset.
    cells_.assign(static_cast<std::size_t>(stPayTbl.count + kExtraRows), {});
    colours_.assign(cells_.size(), {});
    auto& h = cells_[0];
    h[0] = "ID ";
    for (int k = 0; k < 5; ++k) {
        const CString& m = headers_[static_cast<std::size_t>(k)];
        h[static_cast<std::size_t>(k + 1)] = m.IsEmpty() ? CString("UNUSED") : m;
    }
    h[kAllowCol] = "ALLOW";
    h[kPayCol] = "PAY";
    for (int i = 0; i < stPayTbl.count; ++i) {
        auto& r = cells_[static_cast<std::size_t>(i + 1)];
        const PayRow& p = stPayTbl[i];
        r[0] = CString(std::to_string(i + 1));
        for (int k = 0; k < 5; ++k) r[static_cast<std::size_t>(k + 1)] = p.sIDPart[k];
        r[kAllowCol] = p.sAllowed;
        r[kPayCol] = p.sPaid;
    }
    row_ = col_ = 1;
    return true;
}

bool CEditPay::changePayTable() const {
    for (int i = 0; i < stPayTbl.count; ++i) {
        // If the global table has grown since the grid was filled, this stops a read past the
        // grid's end and counts as a change.
        if (i + 1 >= Rows()) return true;
        const auto& r = cells_[static_cast<std::size_t>(i + 1)];
        const PayRow& p = stPayTbl[i];
        for (int k = 0; k < 5; ++k)
            if (r[static_cast<std::size_t>(k + 1)] != p.sIDPart[k]) return true;
        if (r[kAllowCol] != p.sAllowed || r[kPayCol] != p.sPaid) return true;
    }
    // Anything typed into the rows after the table is a change too: a new
    // row with only its code filled would otherwise be lost without a word.
    for (int row = stPayTbl.count + 1; row < Rows(); ++row)
        for (int c = 1; c < kCols; ++c)
            if (!cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)].IsEmpty()) return true;
    return false;
}

bool CEditPay::validateForSave() {
    error_.clear();
    int written = 0;
    for (int row = 1; row < Rows(); ++row) {
        const auto& r = cells_[static_cast<std::size_t>(row)];
        // An empty first id part drops the row from the file, so its other cells are not checked
        // and it does not count towards the row limit. saveToFile skips rows by the same test, and
        // the two must stay alike.
        if (r[1].IsEmpty()) continue;
        ++written;
        for (int c = 1; c < kCols; ++c) {
            const std::string& s = r[static_cast<std::size_t>(c)].str();
            if (breaksLine(s)) {
                error_ = cellName(row, c) + ": \",\", \"//\" and line breaks cannot be stored in a pay table.";
                return false;
            }
            if (c <= 5 && s.find('-') != std::string::npos) {
                error_ = cellName(row, c) + ": an id part cannot hold \"-\" (it separates the parts).";
                return false;
            }
            if (c >= kAllowCol && !isAmountText(s)) {
                error_ = cellName(row, c) + ": \"" + s + "\" is not an amount.";
                return false;
            }
        }
    }
    if (written > kMaxPayRows) {
        error_ = "The pay table holds at most " + std::to_string(kMaxPayRows) + " rows; this grid has " +
                 std::to_string(written) + ".";
        return false;
    }
    return true;
}

bool CEditPay::saveToFile(const CString& file) {
    if (!validateForSave()) return false;
    std::tm tm = vq::localTime(vq::now());
    char stamp[64];
    ::asctime_r(&tm, stamp);
    std::string when(stamp);
    // asctime_r ends its text with a newline, which would split the "//" heading line in two.
    if (!when.empty() && when.back() == '\n') when.pop_back();
    std::string text = "// Varnoquiste - Pay Table Written on: " + when + "\r\n\r\n<START_PAY_CTL>\r\n";
    for (int row = 1; row < Rows(); ++row) {
        const auto& r = cells_[static_cast<std::size_t>(row)];
        if (r[1].IsEmpty()) continue;
        std::array<CString, 5> parts;
        for (int k = 0; k < 5; ++k) parts[static_cast<std::size_t>(k)] = r[static_cast<std::size_t>(k + 1)];
        std::string line = joinPayID(parts).str() + "," + r[kAllowCol].str() + "," + r[kPayCol].str();
        // The length is taken without the line ending. The text is still only in memory, so a
        // refusal here leaves the existing file as it was.
        if (line.size() > 4094) {
            error_ = "Row " + std::to_string(row) + " is longer than a control-file line may be.";
            return false;
        }
        text += line + "\r\n";
    }
    text += "<END_PAY_CTL>\r\n";
    std::string path = vq::resolvePath(file.str());
    if (!vq::writeFileAtomic(path, text)) {
        outputSystemError("Cannot open config param file: " + file + "for save.");
        error_ = "Cannot write the pay table " + file.str() + ".";
        return false;
    }
    // Later comparisons and the next run use the rows as saved; the grid
    // shows them as the loader reads them.
    loadPayTbl(CString(path));
    // Has to follow the reload, since it copies stPayTbl; it also gives the grid a fresh set of
    // empty rows.
    loadScreenFromPayTable();
    return true;
}

std::string CEditPay::closingQuestion() const {
    if (cancelled_ || !changePayTable()) return {};
    return "Some of the values have changed since last save to file.\nWould you like to save to file before exit?";
}

bool CEditPay::DestroyWindow(bool saveAnswer) {
    if (closingQuestion().empty() || !saveAnswer) return true;
    return saveToFile(sEditPayTableFilename);
}

CString CEditPay::TextMatrix(int row, int col) const {
    if (row < 0 || row >= Rows() || col < 0 || col >= kCols) return CString();
    return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

bool CEditPay::SetTextMatrix(int row, int col, const CString& text) {
    if (row < 1 || row >= Rows() || col < 1 || col >= kCols) return false;
    cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = text;
    return true;
}

void CEditPay::SetRowCol(int row, int col) {
    if (row >= 0 && row < Rows()) row_ = row;
    if (col >= 0 && col < kCols) col_ = col;
}

CEditPay::CellColour CEditPay::cellColour(int row, int col) const {
    if (row < 0 || row >= Rows() || col < 0 || col >= kCols) return {};
    return colours_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

void CEditPay::moveMarker(int delta) {
    // From row 2 a step up marks row 1, where further grid keys do nothing until SetRowCol moves
    // to row 2 or beyond. On the last row a step down stays there and marks it again.
    if (row_ < 2) return;
    colours_[static_cast<std::size_t>(row_)][1] = {kPlainFore, kPlainBack};
    int next = row_ + delta;
    if (next < Rows()) row_ = next;
    col_ = 1;
    colours_[static_cast<std::size_t>(row_)][1] = {kMarkFore, kMarkBack};
}

void CEditPay::ShowEditBox() {
    editText_ = TextMatrix(row_, col_);
    editing_ = true;
}

void CEditPay::HideEditBox(const CString& typed) {
    // The text goes to the cell that is current now, so the editor has to be closed before
    // SetRowCol moves on, or the text lands in another cell.
    SetTextMatrix(row_, col_, typed);  // fixed cells are left alone
    editing_ = false;
    editText_.Empty();
}

