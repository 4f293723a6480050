/*
 * Puts the caller's message and the Yes and Cancel buttons into the common shell dialog.
 */
#include "gui/process_confirmation_dialog.h"

#include "app/resource_ids.h"

CProcessConfirmation::CProcessConfirmation(wxWindow* parent, const wxString& message)
    : CShellDialog(parent, IDD_PROCESS_CONFIRMATION, "Varnoquiste - Process Confirmation") {
    build(message, {{wxID_YES, "Yes"}, {wxID_CANCEL, "Cancel"}});
}
