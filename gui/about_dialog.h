// The program's version, and OK.
#pragma once

#include "gui/window_helpers.h"

// "About Varnoquiste": the version text and OK.
class CAboutDlg : public CShellDialog {
public:
    CAboutDlg(wxWindow* parent, const wxString& version);
};
