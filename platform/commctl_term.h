// The terminal of the communication control: a VT100 screen of 80 columns
// by 24 rows over libvterm, with 200 rows of scroll-back, and the keys the
// user types turned into the bytes a VT100 sends.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>

struct VTerm;
struct VTermScreen;

namespace vq {

class TerminalScreen {
public:
    static constexpr int kRows = 24, kCols = 80, kScrollBack = 200;
    // Keys other than text the terminal knows.
    enum class Key { Up, Down, Left, Right, Home, End, PageUp, PageDown, Insert, Delete, Backspace, Tab, Enter, F1, F2, F3, F4 };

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
    // without trailing blanks.
    int lineCount() const { return static_cast<int>(scroll_.size()) + kRows; }
    std::string line(int i) const;
    // Every line joined by "\n", blank lines at the end dropped.
    std::string text() const;
    int cursorRow() const;
    int cursorCol() const;
    // Counts every change, so a view knows when to repaint.
    unsigned long generation() const { return gen_; }

    // libvterm's callback for a row scrolled off the top.
    static int pushLine(int cols, const void* cells, void* user);

private:
    std::string screenRow(int row) const;

    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    std::deque<std::string> scroll_;
    std::function<void(const std::string&)> out_;
    unsigned long gen_ = 0;
};

}  // namespace vq
