/*
 * Feeds line bytes to libvterm, which keeps the 24 screen rows, and collects the rows it scrolls
 * off the top in a deque of its own. Readers see both as one numbered list, scroll-back first, and
 * read the screen part from libvterm on each call. Keys take the other way: libvterm encodes them
 * and hands the bytes to the output function, leaving the screen as it is until the line echoes
 * something.
 */
#include "platform/commctl_term.h"

#include <vterm.h>

namespace vq {

namespace {

// A place never written reads as a blank; a box character such as U+2500 is beyond 255 and becomes
// "?".
char byteOf(uint32_t c) { return c == 0 ? ' ' : c < 256 ? static_cast<char>(c) : '?'; }

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

TerminalScreen::Cell cellOf(const VTermScreenCell& c) {
    TerminalScreen::Cell out;
    // Only the cell's first code point is kept; combining marks after it are dropped.
    out.ch = c.chars[0];
    out.bold = c.attrs.bold;
    out.underline = c.attrs.underline != 0;
    out.reverse = c.attrs.reverse;
    return out;
}

std::string textOf(const std::vector<TerminalScreen::Cell>& cells) {
    std::string s;
    for (const auto& c : cells) s += byteOf(c.ch);
    return rtrim(s);
}

int onPushLine(int cols, const VTermScreenCell* cells, void* user);

// The entries go by position: the seventh is libvterm's hook for a row pushed to the scroll-back.
const VTermScreenCallbacks kCallbacks = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, onPushLine, nullptr,
};

int onPushLine(int cols, const VTermScreenCell* cells, void* user) {
    return TerminalScreen::pushLine(cols, cells, user);
}

}  // namespace

// Runs inside vterm_input_write, while write is still under way. The stored row is always kCols
// wide, whatever cols says, and past 200 rows the oldest goes.
int TerminalScreen::pushLine(int cols, const void* cellsV, void* user) {
    auto* self = static_cast<TerminalScreen*>(user);
    auto* cells = static_cast<const VTermScreenCell*>(cellsV);
    std::vector<Cell> row(static_cast<std::size_t>(kCols));
    for (int c = 0; c < cols && c < kCols; ++c) row[static_cast<std::size_t>(c)] = cellOf(cells[c]);
    self->scroll_.push_back(std::move(row));
    while (self->scroll_.size() > static_cast<std::size_t>(kScrollBack)) self->scroll_.pop_front();
    return 1;
}

TerminalScreen::TerminalScreen() {
    vt_ = vterm_new(kRows, kCols);
    vterm_set_utf8(vt_, 0);  // 8-bit text, as the line carries it
    // Besides typed keys, libvterm sends its answers to the host's queries here, so write can also
    // call the output function. Without one set, the bytes are dropped.
    vterm_output_set_callback(
        vt_,
        [](const char* s, size_t len, void* user) {
            auto* self = static_cast<TerminalScreen*>(user);
            if (self->out_) self->out_(std::string(s, len));
        },
        this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(screen_, &kCallbacks, this);
    // The hard reset brings the new screen into a defined state before anything is written to it.
    vterm_screen_reset(screen_, 1);
}

// Frees the screen too, which belongs to the terminal object.
TerminalScreen::~TerminalScreen() { vterm_free(vt_); }

void TerminalScreen::write(const std::string& bytes) {
    if (bytes.empty()) return;
    vterm_input_write(vt_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
    ++gen_;
}

void TerminalScreen::clear() {
    scroll_.clear();
    vterm_screen_reset(screen_, 1);
    ++gen_;
}

void TerminalScreen::typeChar(unsigned c) {
    vterm_keyboard_unichar(vt_, c, VTERM_MOD_NONE);
}

void TerminalScreen::typeKey(Key k) {
    VTermKey v = VTERM_KEY_NONE;
    switch (k) {
        case Key::Up: v = VTERM_KEY_UP; break;
        case Key::Down: v = VTERM_KEY_DOWN; break;
        case Key::Left: v = VTERM_KEY_LEFT; break;
        case Key::Right: v = VTERM_KEY_RIGHT; break;
        case Key::Home: v = VTERM_KEY_HOME; break;
        case Key::End: v = VTERM_KEY_END; break;
        case Key::PageUp: v = VTERM_KEY_PAGEUP; break;
        case Key::PageDown: v = VTERM_KEY_PAGEDOWN; break;
        case Key::Insert: v = VTERM_KEY_INS; break;
        case Key::Delete: v = VTERM_KEY_DEL; break;
        case Key::Backspace: v = VTERM_KEY_BACKSPACE; break;
        case Key::Tab: v = VTERM_KEY_TAB; break;
        case Key::Enter: v = VTERM_KEY_ENTER; break;
        case Key::F1: v = static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)); break;
        case Key::F2: v = static_cast<VTermKey>(VTERM_KEY_FUNCTION(2)); break;
        case Key::F3: v = static_cast<VTermKey>(VTERM_KEY_FUNCTION(3)); break;
        case Key::F4: v = static_cast<VTermKey>(VTERM_KEY_FUNCTION(4)); break;
    }
    // The bytes depend on the mode the host has set: Up is ESC [ A normally and ESC O A with
    // application cursor keys.
    vterm_keyboard_key(vt_, v, VTERM_MOD_NONE);
}

std::vector<TerminalScreen::Cell> TerminalScreen::screenRow(int row) const {
    std::vector<Cell> out(static_cast<std::size_t>(kCols));
    for (int c = 0; c < kCols; ++c) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row, c}, &cell);
        out[static_cast<std::size_t>(c)] = cellOf(cell);
    }
    return out;
}

// With 50 rows of scroll-back, row 49 is the newest one scrolled off and row 60 is screen row 10.
// A number out of range gives a blank row.
std::vector<TerminalScreen::Cell> TerminalScreen::cells(int i) const {
    int sb = static_cast<int>(scroll_.size());
    if (i < 0 || i >= lineCount()) return std::vector<Cell>(static_cast<std::size_t>(kCols));
    return i < sb ? scroll_[static_cast<std::size_t>(i)] : screenRow(i - sb);
}

std::string TerminalScreen::line(int i) const {
    if (i < 0 || i >= lineCount()) return "";
    return textOf(cells(i));
}

std::string TerminalScreen::text() const {
    std::string all;
    // Blank lines between others stay; an entirely blank terminal takes last to -1 and gives "".
    int last = lineCount() - 1;
    while (last >= 0 && line(last).empty()) --last;
    for (int i = 0; i <= last; ++i) {
        if (i) all += '\n';
        all += line(i);
    }
    return all;
}

// Counted from 0 at the top of the screen; add the number of scroll-back rows to get the index
// that line and cells use.
int TerminalScreen::cursorRow() const {
    VTermPos p;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return p.row;
}

int TerminalScreen::cursorCol() const {
    VTermPos p;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return p.col;
}

}  // namespace vq
