/*
 * Opens a child window titled with the file's name and filled with its whole text.
 */
#include "gui/child_frame.h"

#include <wx/textctrl.h>

#include <fstream>
#include <sstream>

#include "gui/window_helpers.h"

namespace {

// A file that can't be opened gives an empty string, so the window then opens empty.
std::string readWhole(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

CChildFrame::CChildFrame(wxMDIParentFrame* parent, const std::string& file)
    : wxMDIChildFrame(parent, wxID_ANY, toWx(file)), m_file(file) {
    // Read-only and word-wrapped: long X12 lines wrap instead of scrolling.
    m_text = new wxTextCtrl(this, wxID_ANY, toWx(readWhole(file)), wxDefaultPosition, wxDefaultSize,
                            wxTE_MULTILINE | wxTE_READONLY | wxTE_WORDWRAP);
    // A fixed-width font keeps characters at equal positions lined up.
    m_text->SetFont(wxFont(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE)));
    m_text->SetInsertionPoint(0);
    m_text->ShowPosition(0);
}

bool CChildFrame::isReadOnly() const { return !m_text->IsEditable(); }
