// The terminal of the communication control: a VT100 screen of 80 columns
// by 24 rows over libvterm, with 200 rows of scroll-back, and the keys the
// user types turned into the bytes a VT100 sends. Each cell keeps its
// character and the attributes a view draws (bold, underline, reverse);
// the VT100 line-drawing set arrives as the Unicode box characters.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace vq {

class TerminalScreen {
public:
    static constexpr int kRows = 24, kCols = 80, kScrollBack = 200;
    // Keys other than text the terminal knows.
    enum class Key { Up, Down, Left, Right, Home, End, PageUp, PageDown, Insert, Delete, Backspace, Tab, Enter, F1, F2, F3, F4 };

    // One character place of the screen.
    struct Cell {
        char32_t ch = 0;  // Unicode; 0 for a place never written
        bool bold = false, underline = false, reverse = false;
        bool operator==(const Cell&) const = default;
    };

    TerminalScreen();
    ~TerminalScreen();
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    // Bytes from the line (or written by the program) shown on the screen.
    void write(const std::string& bytes);
    // Empties the screen and the scroll-back; the cursor goes home.
    void clear();

    // What a key sends to the line goes to this function.
    void setOutput(std::function<void(const std::string&)> out) { out_ = std::move(out); }
    void typeChar(unsigned c);
    void typeKey(Key k);

    // The scroll-back rows (oldest first) and then the screen rows, each
    // without trailing blanks; a character outside 8-bit text shows as "?".
    int lineCount() const { return static_cast<int>(scroll_.size()) + kRows; }
    std::string line(int i) const;
    // The kCols cells of row i, numbered as line numbers them.
    std::vector<Cell> cells(int i) const;
    // Every line joined by "\n", blank lines at the end dropped.
    std::string text() const;
    int cursorRow() const;
    int cursorCol() const;
    // Counts every change, so a view knows when to repaint.
    unsigned long generation() const { return gen_; }

    // libvterm's callback for a row scrolled off the top.
    static int pushLine(int cols, const void* cells, void* user);

private:
    std::vector<Cell> screenRow(int row) const;

    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    std::deque<std::vector<Cell>> scroll_;
    std::function<void(const std::string&)> out_;
    unsigned long gen_ = 0;
};

}  // namespace vq
