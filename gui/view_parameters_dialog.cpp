/*
 * Hands the text and a lone OK button, thus the default, to build.
 */
#include "gui/view_parameters_dialog.h"

#include "app/resource_ids.h"

CAboutVarnoquiste::CAboutVarnoquiste(wxWindow* parent, const wxString& text)
    : CShellDialog(parent, IDD_ABOUT_VARNOQUISTE, "Varnoquiste - View Current Parameters") {
    build(text, {{wxID_OK, "OK"}});
}
