// The text window of the main frame.
#pragma once

#include <wx/mdi.h>

#include <string>

// The text window: a read-only, word-wrapped view of a file.
class CChildFrame : public wxMDIChildFrame {
public:
    CChildFrame(wxMDIParentFrame* parent, const std::string& file);
    const std::string& file() const { return m_file; }
    bool isReadOnly() const;

private:
    std::string m_file;
    class wxTextCtrl* m_text = nullptr;
};
