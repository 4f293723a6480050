// The text of the parameters in force, and OK.
#pragma once

#include "gui/window_helpers.h"

// "Varnoquiste - View Current Parameters": a text and OK.
class CAboutVarnoquiste : public CShellDialog {
public:
    CAboutVarnoquiste(wxWindow* parent, const wxString& text);
};
