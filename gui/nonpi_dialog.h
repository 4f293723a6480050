// The NoNPI grid: a thin wx view over its model of editors/. The model keeps the
// rows and their saving; the view shows them and forwards each control event.
#pragma once

#include <wx/dialog.h>

#include <string>

#include "editors/nonpi_form.h"

class wxGrid;
class wxStaticText;
class CVarnoquisteApp;

// "EditNoNPI": the rows of the no_npi table in a grid; every cell can be
// edited, rows are added, never deleted, and written on Apply or OK.
class CEditNoNPIDlg : public wxDialog {
public:
    CEditNoNPIDlg(wxWindow* parent, Varnoquiste::EditNoNPI& model);
    wxGrid* grid() const { return m_grid; }
    void cellTyped(int row, int col, const wxString& text);
    void reload();
    bool apply();
    void ok();
    void cancel();
    void showModel();
    // The two messages of a load that could not connect.
    void showLoadFailure();

private:
    Varnoquiste::EditNoNPI& m_model;
    wxGrid* m_grid = nullptr;
    wxStaticText* m_message = nullptr;
};

// "Edit NoNPI Table": the NoNPI grid over the configuration database.
void EditNoNPITable(CVarnoquisteApp& app, wxWindow* parent);
