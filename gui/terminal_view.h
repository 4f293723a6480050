// The terminal of the transmission dialog.
#pragma once

#include <wx/window.h>

#include <functional>

#include "platform/commctl.h"

// The terminal window: 80 columns by 24 rows of the control's screen, the
// scroll-back above, key-by-key input to the line.
class CTerminalView : public wxWindow {
public:
    CTerminalView(wxWindow* parent, vq::CommControl& control, std::function<void()> onEnter);
    // Repaints when the screen changed.
    void refresh();
    // The size of one character place, and where row 0, column 0 is drawn
    // (client coordinates).
    wxSize cellSize() const { return m_cell; }
    static wxPoint origin() { return wxPoint(2, 2); }

private:
    void onPaint(wxPaintEvent&);
    void onKeyDown(wxKeyEvent&);
    void onChar(wxKeyEvent&);
    void onScroll(wxScrollWinEvent&);
    void onWheel(wxMouseEvent&);
    void updateScrollbar();

    vq::CommControl& m_control;
    std::function<void()> m_onEnter;
    wxSize m_cell;
    int m_top = -1;  // first line shown; -1 follows the screen
    unsigned long m_seen = 0;
};
