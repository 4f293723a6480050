// The shell's question before a run: Yes to process, Cancel to stop.
#pragma once

#include "gui/window_helpers.h"

// "Varnoquiste - Process Confirmation": Yes or Cancel.
class CProcessConfirmation : public CShellDialog {
public:
    CProcessConfirmation(wxWindow* parent, const wxString& message);
};
