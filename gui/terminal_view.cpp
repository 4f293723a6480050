#include "gui/terminal_view.h"

#include <wx/dcbuffer.h>

#include "gui/window_helpers.h"

namespace {

const wxColour kNavy(0, 0, 128), kSilver(192, 192, 192);

}  // namespace

CTerminalView::CTerminalView(wxWindow* parent, vq::CommControl& control, std::function<void()> onEnter)
    : wxWindow(parent, 1008, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxVSCROLL | wxBORDER_SUNKEN),
      m_control(control), m_onEnter(std::move(onEnter)) {
    SetName("terminal");
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetFont(wxFont(wxFontInfo(11).Family(wxFONTFAMILY_TELETYPE)));
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    m_cell = wxSize(dc.GetCharWidth(), dc.GetCharHeight());
    SetMinClientSize(wxSize(m_cell.x * vq::TerminalScreen::kCols + 4, m_cell.y * vq::TerminalScreen::kRows + 4));
    Bind(wxEVT_PAINT, &CTerminalView::onPaint, this);
    Bind(wxEVT_KEY_DOWN, &CTerminalView::onKeyDown, this);
    Bind(wxEVT_CHAR, &CTerminalView::onChar, this);
    Bind(wxEVT_MOUSEWHEEL, &CTerminalView::onWheel, this);
    for (auto t : {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP, wxEVT_SCROLLWIN_LINEDOWN,
                   wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_THUMBTRACK,
                   wxEVT_SCROLLWIN_THUMBRELEASE})
        Bind(t, &CTerminalView::onScroll, this);
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
        SetFocus();
        e.Skip();
    });
    updateScrollbar();
}

void CTerminalView::refresh() {
    if (m_control.screen().generation() == m_seen) return;
    m_seen = m_control.screen().generation();
    updateScrollbar();
    Refresh(false);
}

void CTerminalView::updateScrollbar() {
    const auto& s = m_control.screen();
    int total = s.lineCount(), rows = vq::TerminalScreen::kRows;
    int top = m_top < 0 ? total - rows : m_top;
    SetScrollbar(wxVERTICAL, top, rows, total);
}

void CTerminalView::onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(kNavy));
    dc.Clear();
    const auto& s = m_control.screen();
    int rows = vq::TerminalScreen::kRows;
    int top = m_top < 0 ? s.lineCount() - rows : m_top;
    // Cell by cell with its attributes: reverse swaps the colours, bold and
    // underline choose the font; the line-drawing set comes as box
    // characters, which the fixed-pitch font draws.
    const wxFont plain = GetFont(), bold = plain.Bold(), underlined = plain.Underlined(),
                 boldUnderlined = plain.Bold().Underlined();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    for (int r = 0; r < rows; ++r) {
        const std::vector<vq::TerminalScreen::Cell> cells = s.cells(top + r);
        const int y = 2 + r * m_cell.y;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const vq::TerminalScreen::Cell& cell = cells[c];
            const int x = 2 + static_cast<int>(c) * m_cell.x;
            if (cell.reverse) {
                dc.SetBrush(wxBrush(kSilver));
                dc.DrawRectangle(x, y, m_cell.x, m_cell.y);
            }
            const bool blank = cell.ch == 0 || cell.ch == U' ';
            if (blank && !cell.underline) continue;
            dc.SetFont(cell.bold ? (cell.underline ? boldUnderlined : bold) : (cell.underline ? underlined : plain));
            dc.SetTextForeground(cell.reverse ? kNavy : kSilver);
            dc.DrawText(blank ? wxString(" ") : wxString(wxUniChar(static_cast<unsigned>(cell.ch))), x, y);
        }
    }
    // The cursor, where the screen is shown and the terminal takes keys.
    if (m_top < 0 && m_control.TerminalActive) {
        dc.SetBrush(wxBrush(kSilver));
        dc.SetPen(*wxTRANSPARENT_PEN);
        int cy = 2 + s.cursorRow() * m_cell.y + m_cell.y - 2;
        dc.DrawRectangle(2 + s.cursorCol() * m_cell.x, cy, m_cell.x, 2);
    }
}

void CTerminalView::onKeyDown(wxKeyEvent& e) {
    using K = vq::TerminalScreen::Key;
    int code = e.GetKeyCode();
    // Escape closes the dialog; keys reach the line only while the terminal is active.
    if (code == WXK_ESCAPE || !m_control.TerminalActive) {
        e.Skip();
        return;
    }
    auto& s = m_control.screen();
    switch (code) {
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
            if (m_onEnter) m_onEnter();
            break;
        case WXK_UP: s.typeKey(K::Up); break;
        case WXK_DOWN: s.typeKey(K::Down); break;
        case WXK_LEFT: s.typeKey(K::Left); break;
        case WXK_RIGHT: s.typeKey(K::Right); break;
        case WXK_HOME: s.typeKey(K::Home); break;
        case WXK_END: s.typeKey(K::End); break;
        case WXK_PAGEUP: s.typeKey(K::PageUp); break;
        case WXK_PAGEDOWN: s.typeKey(K::PageDown); break;
        case WXK_INSERT: s.typeKey(K::Insert); break;
        case WXK_DELETE: s.typeKey(K::Delete); break;
        case WXK_BACK: s.typeKey(K::Backspace); break;
        case WXK_TAB: s.typeKey(K::Tab); break;
        case WXK_F1: s.typeKey(K::F1); break;
        case WXK_F2: s.typeKey(K::F2); break;
        case WXK_F3: s.typeKey(K::F3); break;
        case WXK_F4: s.typeKey(K::F4); break;
        default: e.Skip(); return;  // text comes as a character event
    }
    m_top = -1;
}

void CTerminalView::onChar(wxKeyEvent& e) {
    if (!m_control.TerminalActive) return;
    wxChar c = e.GetUnicodeKey();
    if (c == WXK_NONE) c = static_cast<wxChar>(e.GetKeyCode());
    if (c == WXK_ESCAPE || c == WXK_RETURN || c <= 0 || c > 255) {
        e.Skip();
        return;
    }
    m_control.screen().typeChar(static_cast<unsigned>(c));
    m_top = -1;
}

void CTerminalView::onWheel(wxMouseEvent& e) {
    const auto& s = m_control.screen();
    int bottom = s.lineCount() - vq::TerminalScreen::kRows;
    int top = m_top < 0 ? bottom : m_top;
    top = std::clamp(top - e.GetWheelRotation() / std::max(1, e.GetWheelDelta()) * 3, 0, bottom);
    m_top = top >= bottom ? -1 : top;
    updateScrollbar();
    Refresh(false);
}

void CTerminalView::onScroll(wxScrollWinEvent& e) {
    const auto& s = m_control.screen();
    int bottom = s.lineCount() - vq::TerminalScreen::kRows;
    int top = m_top < 0 ? bottom : m_top;
    wxEventType t = e.GetEventType();
    if (t == wxEVT_SCROLLWIN_TOP) top = 0;
    else if (t == wxEVT_SCROLLWIN_BOTTOM) top = bottom;
    else if (t == wxEVT_SCROLLWIN_LINEUP) --top;
    else if (t == wxEVT_SCROLLWIN_LINEDOWN) ++top;
    else if (t == wxEVT_SCROLLWIN_PAGEUP) top -= vq::TerminalScreen::kRows;
    else if (t == wxEVT_SCROLLWIN_PAGEDOWN) top += vq::TerminalScreen::kRows;
    else top = e.GetPosition();
    top = std::clamp(top, 0, bottom);
    m_top = top >= bottom ? -1 : top;
    updateScrollbar();
    Refresh(false);
}
