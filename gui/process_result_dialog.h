// The shell's result of a run: OK to go on, Cancel to stop.
#pragma once

#include "gui/window_helpers.h"

// "Varnoquiste - Process Result": OK or Cancel.
class CProcessResult : public CShellDialog {
public:
    CProcessResult(wxWindow* parent, const wxString& message);
};
