/*
 * Shows the version text above a single OK button through CShellDialog.
 */
#include "gui/about_dialog.h"

#include "app/resource_ids.h"

CAboutDlg::CAboutDlg(wxWindow* parent, const wxString& version)
    : CShellDialog(parent, IDD_ABOUTBOX, "About Varnoquiste") {
    build(version, {{wxID_OK, "OK"}});
}
