/*
 * Puts the caller's message, OK and Cancel into the common shell dialog.
 */
#include "gui/process_result_dialog.h"

#include "app/resource_ids.h"

CProcessResult::CProcessResult(wxWindow* parent, const wxString& message)
    : CShellDialog(parent, IDD_PROCESS_RESULT, "Varnoquiste - Process Result") {
    build(message, {{wxID_OK, "OK"}, {wxID_CANCEL, "Cancel"}});
}
